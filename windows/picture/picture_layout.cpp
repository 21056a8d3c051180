// The content area of the picture window: the side area left of the canvas and the Record
// variant's capture panel with its info line.
#include "windows/picture/picture_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "capture/capture_parameters.h"
#include "capture/field_aspect_name.h"
#include "windows/level/level_sheet_pane.h"
#include "windows/level/level_window.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/picture_window.h"

namespace {

constexpr uint32_t kWorkTextBytes = 64;
constexpr int32_t kMaxCodes = 6;

void append(char* out, uint32_t size, uint32_t* at, const char* text) {
  for (; *text && *at + 1 < size; ++text) out[(*at)++] = *text;
  out[*at] = 0;
}

}  // namespace

int32_t paint_side_width(int32_t F, int32_t d, int32_t s, int32_t P, int32_t z) {
  if (F < d + s) return 0;
  return std::min(F - 10, d + s + std::max(P, d) + z);
}

int32_t capture_parameter_column(int32_t c, int32_t list_preferred) {
  int32_t F = c / 2;
  if (c > 300) F -= (c - 300) / 3;
  return F < list_preferred ? 0 : F;
}

void capture_info_format(const char* format, uint32_t length, int32_t width, int32_t height,
                         const char* aspect, char* out, uint32_t size) {
  if (!size) return;
  out[0] = 0;
  const uint32_t n = std::min(length, kWorkTextBytes - 1);
  uint32_t at = 0;
  int32_t codes = 0;
  char number[16];
  for (uint32_t i = 0; i < n && format[i]; ++i) {
    const char c = format[i];
    if (c != '%') {
      const char one[2] = {c, 0};
      append(out, size, &at, one);
      continue;
    }
    if (i + 1 >= n || !format[i + 1]) break;  // a % at the very end is dropped
    const char code = format[++i];
    const char lower = char(code | 0x20);
    if (codes < kMaxCodes && (lower == 'w' || lower == 'h' || lower == 'r')) {
      ++codes;
      if (lower == 'r') {
        append(out, size, &at, aspect ? aspect : "");
      } else {
        std::snprintf(number, sizeof number, "%d", lower == 'w' ? width : height);
        append(out, size, &at, number);
      }
    } else if (code == '%') {
      append(out, size, &at, "%");
    } else {
      const char pair[3] = {'%', code, 0};
      append(out, size, &at, pair);
    }
  }
}

void picture_side_area_place(PictureWindow* w, Rect* canvas) {
  LevelWindow* l = w->level;
  const int32_t d = l->gap;
  w->side_area = Rect{canvas->x1, canvas->y1, canvas->x1, canvas->y2};
  const bool full = (l->window.flags & kLevelFullWindow) != 0;
  int32_t L = 0;
  if (w->picture_window_variant == kVariantPaint) {
    const int32_t F = canvas->x2 - canvas->x1;
    const int32_t s = l->gap_scaled;
    const int32_t z = full ? 0 : 2 * (l->gap - 2) + 2;
    if (w->paint_panel_extent < 0) {
      const int32_t row = l->save_button.gadget.box.min_width + l->help_button.gadget.box.min_width +
                          l->close_button.gadget.box.min_width;
      w->paint_panel_extent = 9 * row / 8;
    }
    L = full ? 0 : paint_side_width(F, d, s, w->paint_panel_extent, z);
    if (L > 0) w->side_area.x2 = canvas->x1 + L - z;
  } else if ((w->top.sheet_mode_value.choice & 1) && !full) {
    const int32_t pane = std::max(l->pane_region.x2 - l->pane_region.x1, 0) / 3;
    L = std::min(pane + 2 * d, std::max(canvas->x2 - canvas->x1 - 10, 0));
    w->side_area.x2 = canvas->x1 + L;
  }
  canvas->x1 += L;
}

Status capture_panel_layout(LevelWindow* l) {
  PictureWindow* w = picture_window_of(l);
  if (!w) return STATUS_OK;
  // The exposure-sheet pane fills the side area left of the canvas, inset by the gaps.
  l->flags &= ~kLevelPaneShown;
  w->sheet_pane_placed = 0;
  const Rect& side = w->side_area;
  if ((w->top.sheet_mode_value.choice & 1) && side.x2 > side.x1) {
    const Rect r{side.x1 + l->gap, side.y1 + l->gap_scaled, std::max(side.x1 + l->gap, side.x2 - l->gap), side.y2};
    if (level_sheet_pane_layout(l, &r)) w->sheet_pane_placed = level_sheet_pane_min_width(l);
    l->flags |= kLevelPaneShown;
  }
  capture_info_update(l);
  return STATUS_OK;
}

void capture_info_update(LevelWindow* l) {
  PictureWindow* w = picture_window_of(l);
  if (!w) return;
  const int32_t rotate = w->capture.rotation;
  const bool live = !(w->state.flags & kDisplayItemSource);
  const uint32_t aspect = (rotate == 8 || rotate == 9) && live
                              ? uint32_t(w->canvas_view.device.aspect)
                              : uint32_t(w->capture.parameters.values[kCapFieldAspect] + 100);
  char name_room[kAspectNameSize];
  const char* name = field_aspect_name(aspect, name_room, nullptr);
  if (rotate == 4 || rotate == 5) {
    // The configured pegs decide the captured size: the field is shown beside the frame.
    const FbSize field = w->record.field_size;
    std::snprintf(w->status_text, sizeof w->status_text, "Resolution: %dx%d Field: %dx%d (%s)",
                  w->state.picture_width, w->state.picture_height, field.width, field.height, name);
  } else {
    std::snprintf(w->status_text, sizeof w->status_text, "Resolution: %dx%d (%s)", w->state.picture_width,
                  w->state.picture_height, name);
  }
}

void capture_panel_disable(PictureWindow* w) { record_panel_show(w, false); }
void capture_panel_update(PictureWindow* w) { record_panel_show(w, true); }

Status paint_panel_layout(LevelWindow* l) {
  if (l->window.flags & kLevelFullWindow) return STATUS_OK;
  return picture_panel_layout(l, 0);
}

void paint_panel_disable(PictureWindow* w) { panel_gadgets_disable(w, 0); }
void paint_panel_update(PictureWindow* w) { panel_gadgets_update(w, 0); }
