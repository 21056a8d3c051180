// The state the GUI carries from one run to the next: 32 GUI option bytes and the remembered
// placements of windows by key, both travelling in the graphics module's settings chunk 'GRAF'
// of the window-layout file. Also small accessors the GUI uses: help texts, keyword tables and
// settings of the user configuration.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "foundation/tag.h"

// A class's settings-chunk callback. With no chunk it builds one (tag room in bytes 0-3, the
// length byte L at 4, then L + 1 data bytes) and answers it; with a stored chunk it reads it
// back (sx, sy: 8 x present / saved screen width and height) and answers it.
using SettingsChunkHandler = uint8_t* (*)(uint8_t* chunk, int32_t sx, int32_t sy);

constexpr int32_t kGuiOptionBytes = 32;
constexpr uint8_t kGuiOptionTips = 0x1;  // byte 2
// Byte 8, bits 2 and 3: the thumbnail size the item lists' Thumbnails controls share (1 "s",
// 2 "m", 3 "l", 0 none), stored inverted so that the bytes' start value of all ones means none.
constexpr int32_t kGuiOptionThumbnailSize = 8;
constexpr int32_t kGrafMaxPlacements = 18;

struct WindowPlacement {
  WindowPlacement* next;
  int16_t key;
  uint16_t state;
  int32_t x, y;
  int32_t width;  // -1: no placement stored
  int32_t height;
};

uint8_t* gui_options();
// The placement of a key; a new empty one goes in front of the list when there is none. None
// when memory runs out.
WindowPlacement* window_placement_get(int16_t key);
// Frees every placement (graphics end and start).
void window_placements_free();

uint8_t* graf_chunk(uint8_t* chunk, int32_t sx, int32_t sy);

// The settings of the user configuration the GUI reads. The configuration loader fills them.
struct GuiConfigSettings {
  uint32_t pegbar;        // PEGBAR, 2 bits
  uint32_t xsheet_order;  // XSHORDER, 1 bit
  bool cache_given;       // a CACHE line was read
  uint32_t cache_limits[2];
  bool cache_folder_set;  // the CACHE line set the 'TEMP' folder
};
GuiConfigSettings* gui_config_settings();

uint32_t pegbar_setting();
uint32_t xsheet_order_setting();
void cache_limit_clear();

// A text of the help set 'HELP' (tip texts, numbers with bit 0x10000000).
const char* gui_text_by_id(uint32_t id, Tag* set_out);

// A {name, value} table entry (16 bytes, as the theme's word tables); tables end with a null
// name.
struct KeywordEntry {
  const char* name;
  uint32_t value;
};
// The first entry whose name begins the text; none when no entry does.
const KeywordEntry* keyword_lookup(const char* text, const KeywordEntry* table);

// 0 when the path names the directory (which may carry one more trailing '/' or '\'); else
// 41487. Without a directory the cache folder is taken when the CACHE setting set one.
Status path_equals_dir(const char* path, const char* directory);
