// The picture-display settings the fx module keeps between runs (its 'FBFX' chunk in the
// window-layout file): where the scene player's settings window stands and the player's options,
// the picture window's crop panel and display options, the sizes and per-entry bytes of the
// picture window's sub-windows, the rows remembered by the scene list and the file selector.
// Also the module's state record with the compositor's colour-page buffers and the time-lapse
// trigger address.
#pragma once
#include <cstdint>

// Option bits of `display_options`.
constexpr uint32_t kDisplayBorderWidth = 0x3F;      // crop border width 0-63
constexpr uint32_t kDisplayKeepAspect = 0x40;       // "Keep field aspect ratio"
constexpr uint32_t kDisplayNoStandalone = 0x80;     // "Leave out standalone pixels"
constexpr uint32_t kDisplayCropEnabled = 0x100;     // "Crop enabled"
constexpr uint32_t kDisplayActiveCrop = 0x200;      // "Active cropping"
constexpr uint32_t kDisplayManualCrop = 0x400;      // "Manual crop and capture"
constexpr uint32_t kDisplayKeptBit = 0x800;         // kept unchanged by both accessors
constexpr uint32_t kDisplayFlag12 = 0x1000;
constexpr uint32_t kDisplayFlag13 = 0x2000;
constexpr uint32_t kDisplayFlag14 = 0x4000;
constexpr uint32_t kDisplayFlag15 = 0x8000;         // a crop flag of the crop panel, and a display flag
// The bits the crop panel's short form carries, and those its full form adds.
constexpr uint32_t kCropShortBits = kDisplayBorderWidth | kDisplayKeepAspect | kDisplayNoStandalone;
constexpr uint32_t kCropFullBits =
    kCropShortBits | kDisplayCropEnabled | kDisplayActiveCrop | kDisplayManualCrop | kDisplayFlag15;

constexpr int32_t kCropFull = 0x4000;  // crop values are in 1/16384 of the picture's size
constexpr uint8_t kStereoModeLast = 13;
constexpr uint8_t kPlayerRenderModeLast = 4;
constexpr uint32_t kPlayerOptionsDefault = 0x3707FE02;
constexpr uint32_t kPlayerOptionRenderMode = 0x400000;  // bit 22: an old chunk's render mode 1

struct FxSettings {
  int32_t player_split;
  uint32_t player_options;
  int32_t player_panel_x, player_panel_y;
  int32_t player_panel_width, player_panel_height;  // width below 0: none remembered
  int32_t crop_window_x, crop_window_y;             // x below 0: none remembered
  uint32_t display_options;                          // 16 bits
  int32_t crop_left, crop_top, crop_right, crop_bottom;
  uint8_t stereo_mode;
  uint8_t player_render_mode;
  int32_t capture_width, capture_height;  // width below 0: none remembered
  uint8_t capture_option_a, capture_option_b;
  uint8_t window_flags;
  int32_t colour_width, colour_height;    // width below 0: none remembered
  uint8_t kind_settings[4][8];            // 0xFF: unset
  uint8_t scene_list_rows[4];
  uint8_t file_selector_rows[4];
  uint8_t display_byte_a;  // three 2-bit fields, stored inverted
  uint8_t display_byte_b;  // stored XOR 3
};

constexpr int kTriggerTextMax = 50;  // bytes of one trigger text, terminator included
