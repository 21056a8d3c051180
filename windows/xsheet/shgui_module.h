// The x-sheet window module "shgui": what all x-sheet windows share. The save-format lists
// offered when items or frames are written to files, built from the registered file-format
// handlers; the module settings kept in the window-layout file as the chunk 'SHGU' (Advance,
// Step, entry mode, "Enabled levels only", the remembered window rectangle and side width, the
// chosen formats, the frame saver's path); and the module's start and end.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "foundation/path_buffer.h"
#include "foundation/status.h"
#include "foundation/tag.h"

// One save-format list: parallel arrays ending with a null name.
constexpr int32_t kShguiFormatSlots = 20;
struct ShguiFormatList {
  const char* names[kShguiFormatSlots];
  const char* extensions[kShguiFormatSlots];
  uint32_t capabilities[kShguiFormatSlots];
  const HandlerOptions* options[kShguiFormatSlots];
  const FileHandler* handlers[kShguiFormatSlots];
  Tag tags[kShguiFormatSlots];  // the handler's class tag, 0 for "By extension"
  int32_t count;
};

enum ShguiListIndex : int32_t {
  kShguiPictures = 0, kShguiSounds = 1, kShguiMovers = 2, kShguiMorphs = 3, kShguiItems = 4,
};
constexpr int32_t kShguiListCount = 5;
// The handlers each list offers after its "By extension" entry (the item list has none).
constexpr int32_t kShguiListLimits[kShguiListCount] = {18, 6, 4, 4, 3};
constexpr int32_t kShguiLoadExtensionsMax = 24;

// Module flags byte of the settings.
constexpr uint8_t kShguiAdvanceOn = 0x1, kShguiInsertHigh = 0x2, kShguiThumbnails = 0x4,
                  kShguiSaverOption8 = 0x8, kShguiSaverOption10 = 0x10,
                  kShguiEnabledOnly = 0x20, kShguiInsertLow = 0x40, kShguiKept = 0x80;

struct ShguiSettings {
  int32_t rect[4];  // left, top, width, height; width -1 when none is remembered
  int32_t side_width_plus1;
  int32_t advance;  // signed
  int32_t step;
  uint8_t flags;
  int32_t item_formats[4];  // index into the picture, sound, mover and morph lists
  int32_t saver_format;     // index into the picture list
  uint32_t saver_size;      // width << 16 | height
  uint32_t saver_options;
  int32_t props_size[2];    // the level properties dialog's size; width -1 none
  int32_t props_offset[2];  // its position relative to its x-sheet window
  int32_t memory[2][2];     // the two dialog-memory pairs; a negative first value is none
  char saver_path[256];
};

struct ShguiState {
  ShguiFormatList lists[kShguiListCount];
  const char* load_extensions[kShguiLoadExtensionsMax + 1];
  bool lists_built;
  ShguiSettings settings;
  // The folder of the last item file chosen, where the next item file selector opens, and the
  // name of the last list file of a multiple save, which the next multiple save offers (the
  // name of an item's file is never offered for another item).
  char item_folder[kPathSize];
  char item_list_name[kPathSize];
  // The file list's cursor row when that selector closed, where the next one starts.
  int32_t item_list_position;
  // What the item file requests keep between uses (not stored): by kind index the options and
  // size word of the last save; the size and aspect of the last picture offered (width 0: none)
  // and the rate of the last sound (0: none).
  uint32_t item_options[5];
  int32_t item_size_words[5];
  uint32_t picture_size[3];
  uint32_t sound_rate;
};

// The module's state; null while the module is not started.
ShguiState* shgui_state();
// Allocates the state with the settings of a first run and registers 'SHGU' on 'BASE'. The
// modules it needs (table class, paint, file) are started by the caller first.
Status shgui_state_start();
void shgui_state_end();

// The settings of a first run: nothing remembered, Step 1.
void shgui_settings_reset(ShguiSettings* settings);
// Builds the lists from the handlers registered on 'FHND', in registration order.
void format_menu_build();
// Builds the lists unless they are built.
void format_lists_ready();
// Forgets the cached texts: the lists are built again at their next use.
void shgui_texts_reload();
// The entry of a list carrying a handler tag; 0 ("By extension") for tag 0, -1 when none has it.
int32_t format_index_by_tag(const ShguiFormatList* list, Tag tag);

// The settings chunk handler of class 'SHGU': with a chunk (read through the layout file's
// zero-padded copy) it reads it, scaling positions by the factors in eighths; with null it
// writes one into the scratch buffer and answers it. The written length byte L counts the bytes
// after it up to the last field: 51 plus the stored path with its terminator.
uint8_t* shgui_settings_chunk(uint8_t* chunk, int32_t horizontal, int32_t vertical);
