// The graphics option bytes the configuration load owns: the picture cache flags, the x-sheet
// column order and the pegbar position (each the value in effect beside the GUI configuration's
// default), and the four cache sizes. Published to the GUI's settings, where pegbar_setting and
// xsheet_order_setting read them.
#pragma once
#include <cstdint>

constexpr uint8_t kCacheFolderDiffers = 0x01;  // the cache folder in use is not the temporary one
constexpr uint8_t kCacheOn = 0x04;
constexpr uint8_t kCacheUserFolder = 0x08;     // the user configuration named a cache folder
constexpr uint8_t kCacheUserMode2 = 0x10;
constexpr uint8_t kCacheOwnFolder = 0x40;      // an own cache folder was accepted
constexpr uint8_t kCacheUserMode1 = 0x80;

struct GraphicsOptionBytes {
  uint8_t cache_flags;
  uint8_t xsheet_order;  // bit 0 in effect, bit 1 default
  uint8_t pegbar;        // bits 0-1 in effect, bits 4-5 default
  uint32_t gui_sizes[2];     // cache sizes of the GUI configuration
  uint32_t sizes_in_effect[2];
};

GraphicsOptionBytes& graphics_options();
// Hands the values in effect to the GUI's settings.
void graphics_options_publish();
