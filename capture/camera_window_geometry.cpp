// Storing and restoring the field-view printing dialog's size and print values.
#include "capture/camera_window_geometry.h"

#include <algorithm>

#include "camera/cam_module.h"
#include "display/display_state.h"
#include "display/top_window.h"
#include "display/window_record.h"

namespace {

// Moves a print dialog's size and print values between its record and the module's saved state.
// Both directions share one function: a store returns early, a restore falls through to the lower
// half. Field width and option share one word, whose top three bits belong to others and are
// preserved.
constexpr uint32_t kFieldWidthBits = 0x0FFFFFFF;
constexpr uint32_t kOptionBit = 0x10000000;
constexpr uint32_t kOtherBits = 0xE0000000;
constexpr uint32_t kDefaultFieldWidth = 1024;
constexpr uint32_t kDefaultResolution = 150;
constexpr int32_t kMinimumSize = 20;

void print_defaults(FieldViewPrintValues* values) {
  values->field_width = kDefaultFieldWidth;
  values->resolution = kDefaultResolution;
  values->option = false;
}

}  // namespace

void camera_window_geometry_exchange(FieldViewPrintValues* values, int32_t mode) {
  CameraState* s = camera_state();
  if (!s) return;
  WindowRecord* w = values->window;
  // Any nonzero mode stores the size, provided neither side is zero.
  if (mode != kGeometryRestore) {
    if (w) {
      if (w->flags & WINDOW_OPEN) x11_window_position_get(w);
      if (w->width != 0 && w->height != 0) {
        // Capped because the state keeps 16-bit sizes.
        s->window_width = int16_t(std::min(w->width, 32767));
        s->window_height = int16_t(std::min(w->height, 32767));
      }
    }
    if (mode == kGeometryStoreAll) {
      // Width 1024 with the option set packs to 0x10000400.
      s->print_word = (values->field_width & kFieldWidthBits) | (s->print_word & kOtherBits) |
                      (values->option ? kOptionBit : 0);
      s->print_value2 = values->resolution;
    }
    return;
  }
  // No stored size: a 1920 by 1080 display gives 672 by 270.
  if (s->window_width <= 0) {
    s->window_width = -1;
    DisplayGeometry d{};
    display_geometry_get(&d);
    if (w) {
      w->width = std::clamp(70 * d.width / 200, std::min(kMinimumSize, d.width), d.width);
      w->height = std::clamp(70 * d.height / 280, std::min(kMinimumSize, d.height), d.height);
    }
    print_defaults(values);
    return;
  }
  if (w) {
    w->width = s->window_width;
    w->height = s->window_height;
  }
  // Zero means that no print values were stored, only a size.
  if (s->print_value2 == 0) {
    print_defaults(values);
    return;
  }
  values->field_width = s->print_word & kFieldWidthBits;
  values->option = (s->print_word & kOptionBit) != 0;
  values->resolution = s->print_value2;
}
