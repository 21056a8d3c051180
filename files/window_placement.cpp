// Remembered placements and request settings (see window_placement.h).
#include "files/window_placement.h"

#include <algorithm>
#include <cstring>

#include "display/display_state.h"
#include "display/window_record.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "files/file_module.h"
#include "files/message_texts.h"
#include "gui/theme.h"

namespace {

// The dialog look's font, used both for measuring and so for the sizes derived from it.
constexpr uint32_t kDialogFont = 0x20 | THEME_LOOK_DIALOG;
// Placement.top tells two kinds of position apart: within this limit it is a screen position,
// beyond it an offset from the centred place with kPlaceCentreBias added. The bias must therefore
// be greater than this limit.
constexpr int32_t kAbsoluteLimit = 0x3FFF;
constexpr int32_t kMinimumSize = 20;

// The extent of one box that holds every text of the list, in the dialog font.
// Measuring needs no drawable: the window's own target measures (the display's measuring
// target stands in while the window has no drawing context).
Rect texts_extent(WindowRecord* window, const uint32_t* ids, int count) {
  Rect all{0, 0, 0, 0};
  DrawStackEntry entry;
  // The entry lives in this function's frame, so draw_pop has to run before the return.
  draw_push(&entry, &window->target);
  draw_set_font(kDialogFont);
  for (int i = 0; i < count; ++i) {
    const char* text = message_text_or_empty(ids[i]);
    Rect r{};
    text_extent(text, uint32_t(std::strlen(text)), &r);
    all.x2 = std::max(all.x2, r.x2 - r.x1);
    all.y2 = std::max(all.y2, r.y2 - r.y1);
  }
  draw_pop();
  return all;
}

void screen_size(int32_t* width, int32_t* height) {
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  *width = geometry.width;
  *height = geometry.height;
}

bool is_absolute(int32_t y) { return y >= -kAbsoluteLimit && y <= kAbsoluteLimit; }

// Undoes the bias dialog_place adds away from zero, so the sign of the offset survives.
int32_t unbias(int32_t y) { return y >= 0 ? y - kPlaceCentreBias : y + kPlaceCentreBias; }

}  // namespace

// Code 0 places a window that opens, and the answer plus 1 is the code to pass when it closes. Any
// higher code stores the window's placement and answers code - 1. Without file state or with a
// code out of range the window is left alone and the answer is 0.
int32_t dialog_place(WindowRecord* window, int32_t code) {
  FileModuleState* s = file_state();
  if (!s || code < 0 || code > kPlaceRemembered + 1) return 0;
  WindowRecord* parent = window->owner;
  int32_t sw, sh;
  screen_size(&sw, &sh);
  int32_t px = 0, py = 0, pw = sw, ph = sh;
  if (parent) {
    px = parent->x;
    py = parent->y;
    pw = parent->width;
    ph = parent->height;
  }
  Placement& d = s->dialog;
  if (code > 0) {
    // A window placed at the remembered placement took no slot (it closes with code 100); its
    // placement is remembered all the same, or a dialog moved or resized again would lose it.
    if (code <= kPlaceRemembered) s->dialog_slots &= ~(1u << ((code - 1) % 32));
    if (parent) {
      // Stored as the distance from the centred place, so the dialog follows its parent. With a
      // parent at 100, 800 wide, and a dialog at 250, 400 wide, left is 300 - 250 = 50; under a
      // parent moved to 500 it opens at 700 - 50 = 650.
      d.left = px + (pw - window->width) / 2 - window->x;
      int32_t offset = py + (ph - window->height) / 2 - window->y;
      d.top = offset >= 0 ? offset + kPlaceCentreBias : offset - kPlaceCentreBias;
    } else {
      d.left = window->x;
      // Clamped so that is_absolute recognises it later; a greater value would be taken for an
      // offset.
      d.top = std::clamp(window->y, -kAbsoluteLimit, kAbsoluteLimit);
    }
    d.width = window->width;
    d.height = window->height;
    return code - 1;
  }
  // A negative width means that no placement is remembered yet.
  if (d.width >= 0) {
    window->width = d.width;
    window->height = d.height;
    if (is_absolute(d.top)) {
      window->x = d.left;
      window->y = d.top;
    } else {
      window->x = px + (pw - d.width) / 2 - d.left;
      window->y = py + (ph - d.height) / 2 - unbias(d.top);
    }
    return kPlaceRemembered;
  }
  // Must be read before the next line takes the slot, or each window would find another one open.
  bool another_open = s->dialog_slots & 1;
  s->dialog_slots |= 1;
  int32_t width, height;
  if (parent) {
    static const uint32_t kTexts[] = {0x4109, 0x410B, 0x4107, 0x410D, 0x410F, 9};
    Rect r = texts_extent(parent, kTexts, 6);
    width = 7 * r.x2;
    height = 16 * r.y2;
  } else {
    // On a 1920 by 1080 screen this gives 790 by 420.
    width = 70 * sw / 170;
    height = 70 * sh / 180;
  }
  width = std::max(width, kMinimumSize);
  height = std::max(height, kMinimumSize);
  int32_t x, y, answer = 0;
  if (parent) {
    x = px + (pw - width) / 2;
    y = py + (ph - height) / 4;
    if (another_open) answer = 13;
  } else {
    x = (sw - width) / 2;
    y = (sh - height) / 4;
    if (another_open) {
      // Moves the second window off the first: on that screen from 565, 165 to 458, 161. With a
      // parent only the answer differs, not the place.
      x = x - width / 4 + 3 * (sw / 64);
      y = y - height / 8 + 3 * (sh / 64);
      answer = 3;
    }
  }
  window->x = std::max(x, 0);
  window->y = std::max(y, 0);
  window->width = width;
  window->height = height;
  return answer;
}

// Codes 0 and 1 fetch and store the window size and accept a null window; codes 2 to 10 read or
// write an option through byte, which must then not be null.
int32_t view_window_prefs(WindowRecord* window, uint8_t* byte, int32_t code) {
  FileModuleState* s = file_state();
  if (!s) return STATUS_NONE;
  uint8_t* options = s->view_options;
  switch (code) {
    case 0: {
      int32_t width, height;
      // A negative width means no size was stored, so one is worked out from the texts or the
      // screen.
      if (s->view_width >= 0) {
        width = s->view_width;
        height = s->view_height;
      } else {
        int32_t sw, sh;
        screen_size(&sw, &sh);
        if (window && window->owner) {
          static const uint32_t kTexts[] = {0x2723, 0x2725, 0x2727, 0x2729, 0x272B};
          Rect r = texts_extent(window->owner, kTexts, 5);
          width = std::min(sw / 2, 15 * r.x2 / 2);
          height = std::min(sh, 20 * r.y2);
        } else {
          width = 70 * sw / 200;
          height = 70 * sh / 120;
        }
      }
      if (window) {
        window->width = std::max(width, kMinimumSize);
        window->height = std::max(height, kMinimumSize);
      }
      return STATUS_OK;
    }
    case 1:
      if (window) {
        s->view_width = window->width;
        s->view_height = window->height;
      }
      return STATUS_OK;
    case 2: *byte = options[0]; return STATUS_OK;
    case 3: options[0] = *byte; return STATUS_OK;
    case 4: *byte = options[1]; return STATUS_OK;
    case 5: options[1] = *byte; return STATUS_OK;
    // Kept inverted, so a stored 0 is read as 0xFF; code 7 inverts again.
    case 6: *byte = uint8_t(~options[2]); return STATUS_OK;
    case 7: options[2] = uint8_t(~*byte); return STATUS_OK;
    case 8: *byte = options[3]; return STATUS_OK;
    // Codes 9 and 10 share one byte without disturbing each other: with 0xAD stored, code 9 and
    // the value 2 give 0xAA.
    case 9: options[3] = uint8_t((options[3] & ~0x07) | (*byte & 0x07)); return STATUS_OK;
    case 10: options[3] = uint8_t((options[3] & 0x07) | (*byte & ~0x07)); return STATUS_OK;
    default: return STATUS_NONE;
  }
}

// Copies the parts chosen by flags from the request when kListPrefsStore is set, otherwise into
// it.
void list_dialog_prefs(FileRequest* request, uint32_t flags) {
  FileModuleState* s = file_state();
  if (!s || !request) return;
  if (flags & kListPrefsStore) {
    if (flags & kListPrefsRange) {
      s->sequence_first = request->first_number;
      s->sequence_last = request->last_number;
    }
    if ((flags & kListPrefsPattern) && request->name_pattern) {
      std::strncpy(s->sequence_pattern, request->name_pattern, sizeof s->sequence_pattern - 1);
      // strncpy adds no ending zero when the pattern fills the space.
      s->sequence_pattern[sizeof s->sequence_pattern - 1] = 0;
    }
    if (flags & kListPrefsGamma) s->sequence_gamma = request->gamma_mode;
    return;
  }
  if (flags & kListPrefsRange) {
    request->first_number = s->sequence_first;
    request->last_number = s->sequence_last;
  }
  // The request's pattern buffer must be as large as sequence_pattern, since the copy is not
  // bounded.
  if ((flags & kListPrefsPattern) && request->name_pattern)
    std::strcpy(request->name_pattern, s->sequence_pattern);
  if (flags & kListPrefsGamma) {
    int32_t mode = s->sequence_gamma;
    // Modes 1 to 4 pass; any other stored value is given out as 8.
    request->gamma_mode = (mode <= 0 || mode > 4) ? 8 : mode;
  }
}

void file_texts_reload() {
  if (FileModuleState* s = file_state()) std::memset(s->cached_texts, 0, sizeof s->cached_texts);
}
