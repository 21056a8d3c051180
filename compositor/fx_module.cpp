// Start and end of the fx module, and the accessors of the picture-display settings.
#include "compositor/fx_module.h"

#include <cstdlib>
#include <cstring>

#include "compositor/compositor_context.h"
#include "compositor/display_views.h"
#include "compositor/palette_tables.h"
#include "display/top_window.h"
#include "display/window_record.h"
#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "foundation/tag.h"
#include "foundation/text_string.h"
#include "scene/framebuffer_module.h"
#include "vector/palette_hooks.h"

namespace {

// Keeps the program's one FxSettings record and the counted start and end of the module. The first
// init_fx brings up the framebuffer module, the state record, the display views and the class in
// that order; later calls only count, and the matching last exit_fx takes it all down. The
// accessors work directly on the shared record, mostly through a selector number, and reads of
// unset values fall back to what the caller passed or to 0. The initialiser goes by position, so
// its order must match the fields of FxSettings.
constexpr FxSettings kDefaults = {
    0, kPlayerOptionsDefault, 0, 0, -1, 0, -1, 0, kDisplayNoStandalone, 0, 0, kCropFull, kCropFull,
    0, 0, -1, 0, 1, 0, 0xFF, -1, 0,
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {0, 0, 0, 0xFF}, {0, 0, 0, 0xFF}, 0xFF, 0xFF};

int g_starts = 0;
int32_t g_playback_busy = 0;
FxSettings g_settings = kDefaults;
ClassRecord g_class;
const uint32_t kDescriptor = 0;

// Step 4 of the start: the remembered sizes and positions unset, the sub-window bytes and the
// crop settings back to their defaults. The player's own values stay.
void settings_reset(FxSettings& s) {
  // For the capture and colour sizes a negative width marks the whole pair as unset, so the
  // heights need no reset.
  s.player_panel_width = s.crop_window_x = s.capture_width = s.colour_width = -1;
  s.capture_option_a = 1;
  s.capture_option_b = 0;
  s.window_flags = 0xFF;
  // 0xFF marks a byte as not set; selectors 16 and 18 of fx_setting_access replace it with the
  // caller's default.
  std::memset(s.kind_settings, 0xFF, sizeof s.kind_settings);
  s.scene_list_rows[3] = s.file_selector_rows[3] = 0xFF;
  s.display_options = kDisplayNoStandalone;
  s.crop_left = s.crop_top = 0;
  s.crop_right = s.crop_bottom = kCropFull;
}

// Copies a text into a field of at most 50 bytes without cutting a character; true when cut.
bool trigger_text_copy(const char* source, char* destination) {
  uint32_t fit = text_fit_length(source, kTriggerTextMax);
  text_copy_chars(source, destination, kTriggerTextMax);
  return source && fit < text_length(source);
}

// The value packs the entry number above bit 8 and the new or default byte below it: 0x0203 means
// entry 2, byte 3. An entry of 4 or more gives null, which get_or and set_byte accept.
uint8_t* kind_byte(uint32_t value, int setting) {
  uint32_t entry = value >> 8;
  return entry < 4 ? &g_settings.kind_settings[entry][setting] : nullptr;
}

uint8_t* row_byte(uint8_t rows[4], uint32_t value) {
  uint32_t entry = value >> 8;
  return entry < 4 ? &rows[entry] : nullptr;
}

uint32_t get_or(uint8_t* byte, uint32_t fallback) { return byte ? *byte : fallback; }

// The cast drops the entry number packed in the upper bits. The answer is 0 whether or not
// anything was stored.
uint32_t set_byte(uint8_t* byte, uint32_t value) {
  if (byte) *byte = uint8_t(value);
  return 0;
}

void bit_set(uint32_t bit, bool on) {
  if (on)
    g_settings.display_options |= bit;
  else
    g_settings.display_options &= ~bit;
}

}  // namespace

FxSettings* fx_settings() { return &g_settings; }
int32_t* fx_playback_busy() { return &g_playback_busy; }

Status init_fx() {
  // Only the first start does the work. g_starts becomes 1 at the very end, so a failed start
  // leaves it at 0 and the next call tries again.
  if (g_starts > 0) {
    ++g_starts;
    return STATUS_OK;
  }
  log_remark("init_fx");
  Status status = init_fb();
  if (status != STATUS_OK) return status;
  g_playback_busy = 0;
  status = fx_state_create();
  if (status != STATUS_OK) {
    exit_fb();
    return status;
  }
  settings_reset(g_settings);
  display_views_init();
  g_class = ClassRecord{};
  g_class.tag = make_tag("FBFX");
  g_class.base = make_tag("BASE");
  g_class.handler = reinterpret_cast<ClassHandler>(fx_settings_chunk);
  g_class.descriptor = &kDescriptor;
  status = class_register(nullptr, &g_class);
  if (status != STATUS_OK) {
    fx_state_free();
    exit_fb();
    return status;
  }
  // Installed after the last step that can fail and removed first in exit_fx, so the hook is set
  // only while the module is started.
  vector_palette_hooks()->picture_tables = picture_palette_tables;
  log_remark("init_fx ended.");
  g_starts = 1;
  return STATUS_OK;
}

void exit_fx() {
  // A surplus exit is ignored, so the count cannot go below zero.
  if (g_starts == 0 || --g_starts > 0) return;
  vector_palette_hooks()->picture_tables = nullptr;
  display_views_close();
  fx_state_free();
  class_unregister(&g_class);
  exit_fb();
}

uint32_t fx_setting_access(uint32_t value, int32_t selector) {
  FxSettings& s = g_settings;
  switch (selector) {
    case 0: return s.capture_width < 0 ? value : uint32_t(s.capture_width);
    // Tests the width, not the height, because the width alone tells whether the pair was ever
    // stored.
    case 1: return s.capture_width < 0 ? value : uint32_t(s.capture_height);
    case 2: s.capture_width = int32_t(value); return 0;
    case 3: s.capture_height = int32_t(value); return 0;
    case 4: return s.capture_option_a;
    case 5: s.capture_option_a = uint8_t(value); return 0;
    case 6: return s.capture_option_b;
    case 7: s.capture_option_b = uint8_t(value); return 0;
    case 8: return s.window_flags;
    // Selector 9 adds the given bits and 10 removes them; neither replaces the whole byte.
    case 9: s.window_flags |= uint8_t(value); return 0;
    case 10: s.window_flags &= uint8_t(~value); return 0;
    case 12: return s.colour_width < 0 ? value : uint32_t(s.colour_width);
    case 13: return s.colour_width < 0 ? value : uint32_t(s.colour_height);
    case 14: s.colour_width = int32_t(value); return 0;
    case 15: s.colour_height = int32_t(value); return 0;
    case 16:
    case 18: {
      uint8_t* byte = kind_byte(value, (selector - 16) / 2);
      if (!byte) return 0;
      // An unset byte answers with the low byte of the value, so the caller passes its default
      // along with the entry number.
      return *byte == 0xFF ? (value & 0xFF) : *byte;
    }
    case 17:
    case 19: return set_byte(kind_byte(value, (selector - 17) / 2), value);
    case 32: return get_or(row_byte(s.scene_list_rows, value), 0);
    case 33: return set_byte(row_byte(s.scene_list_rows, value), value);
    case 34: return get_or(row_byte(s.file_selector_rows, value), 0);
    case 35: return set_byte(row_byte(s.file_selector_rows, value), value);
  }
  // Even selectors read and odd ones write settings 2 to 7 of an entry: 20 and 21 reach setting 2,
  // 30 and 31 setting 7. Unlike 16 and 18, a read here returns an unset 0xFF as it is.
  if (selector >= 20 && selector <= 31) {
    uint8_t* byte = kind_byte(value, 2 + (selector - 20) / 2);
    return (selector & 1) ? set_byte(byte, value) : get_or(byte, 0);
  }
  return 0;
}

// Host and port lie back to back in one buffer, the port right after the host's terminator: a host
// of 4 bytes puts the port at offset 5. When storing, the host must go first, since its new length
// decides where the port belongs.
Status timelapse_trigger_address(char* host, char* port, int32_t direction) {
  char* stored = fx_state() ? fx_state()->trigger_address : nullptr;
  if (!stored) return STATUS_FAILED;
  bool cut;
  if (direction != 0) {
    trigger_text_copy(stored, host);
    cut = trigger_text_copy(stored + text_length(stored) + 1, port);
  } else {
    trigger_text_copy(host, stored);
    cut = trigger_text_copy(port, stored + text_length(stored) + 1);
  }
  return cut ? STATUS_NONE : STATUS_OK;
}

void crop_settings_exchange(CropPanel* panel, int32_t direction) {
  FxSettings& s = g_settings;
  if (direction == 0) {
    WindowRecord* window = panel->window;
    if (window && (window->flags & WINDOW_OPEN)) {
      x11_window_position_get(window);
      // A position with either coordinate 0 is not taken over; the remembered one stays.
      if (window->x != 0 && window->y != 0) {
        s.crop_window_x = window->x;
        s.crop_window_y = window->y;
      }
    }
    // Only the bits the panel shows come from it; the other options are kept, cut to 16 bits.
    s.display_options = (panel->options & kCropFullBits) | (s.display_options & ~kCropFullBits & 0xFFFF);
    s.crop_left = panel->crop_left;
    s.crop_top = panel->crop_top;
    s.crop_right = panel->crop_right;
    s.crop_bottom = panel->crop_bottom;
    return;
  }
  panel->x = s.crop_window_x;
  panel->y = s.crop_window_y;
  const uint32_t bits = direction == 1 ? kCropFullBits : kCropShortBits;
  panel->options = (panel->options & ~bits) | (s.display_options & bits);
  // The short form ends here and leaves the panel's crop rectangle as it was.
  if (direction != 1) return;
  panel->crop_left = s.crop_left;
  panel->crop_top = s.crop_top;
  panel->crop_right = s.crop_right;
  panel->crop_bottom = s.crop_bottom;
}

int32_t display_flag_access(int32_t selector, int32_t value) {
  FxSettings& s = g_settings;
  const bool read = value < 0;
  switch (selector) {
    case 0:
      // Bit 0 is the flag and bits 1-2 are a number kept inverted in the top two bits of
      // display_byte_a. Writing 5 sets the flag and stores 2 as 01 there; reading inverts it back
      // to 2 and answers 5.
      if (read)
        return int32_t(((s.display_options >> 13) & 1) | (((~s.display_byte_a >> 6) & 3) << 1));
      bit_set(kDisplayFlag13, value & 1);
      s.display_byte_a = uint8_t((s.display_byte_a & 0x3F) | ((~(value >> 1) & 3) << 6));
      return 0;
    case 1:
      if (read) return int32_t(((s.display_options >> 14) & 1) | ((s.display_byte_b ^ 3u) << 1));
      bit_set(kDisplayFlag14, value & 1);
      // Here the inverted number takes the whole byte, not just two bits of it.
      s.display_byte_b = uint8_t((value >> 1) ^ 3);
      return 0;
    case 2:
    case 3:
    case 4: {
      const uint32_t bit = selector == 2 ? kDisplayFlag15 : selector == 3 ? kDisplayFlag12 : kDisplayFlag13;
      // Answers the bit in its own place, not 1, so callers should test for non-zero. Selector 4
      // uses the same flag as bit 0 of selector 0, so writing one changes the other.
      if (read) return int32_t(s.display_options & bit);
      bit_set(bit, value != 0);
      return 0;
    }
  }
  return 0;
}
