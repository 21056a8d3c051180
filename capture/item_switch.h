// Following the item a picture window edits: which item is current, keeping one picture swapped
// in for the window, rebuilding the sublayer list and reloading the canvas when the item changed.
// Also the window's fill pattern, taken from the selected sublayer or a reference picture
// registered to the canvas, and the list of picture handles.
#pragma once
#include <cstdint>

#include "paint/picture_window_state.h"

// Sources of reference_picture_load.
constexpr int32_t kPatternFromSublayer = 0;
constexpr int32_t kPatternFromOver = 1;
constexpr int32_t kPatternFromUnder = 2;

// What the level window and the panel do for the item switch and the pattern; any field may be
// null (no cell, no cursor object, nothing shown).
struct ItemSwitchHooks {
  uint32_t (*cell_object)(PictureWindowState* state);    // the window's current cell object
  uint32_t (*cursor_object)(PictureWindowState* state);  // the object under the x-sheet cursor
  void (*strip_redraw)(PictureWindowState* state);
  void (*name_field_set)(PictureWindowState* state, const char* path);
  // Tells the panel the item changed; answers whether the view should be refitted.
  bool (*item_changed)(PictureWindowState* state, uint32_t previous, uint32_t current);
  void (*poll_stop)(PictureWindowState* state);
  // Shows the numbered text once through the window's message list; a name, when given, is
  // the text's argument.
  void (*message_once)(PictureWindowState* state, uint32_t text_id, const char* name);
  void (*bell)(PictureWindowState* state);
  void (*pattern_gadgets_reset)(PictureWindowState* state);
};
ItemSwitchHooks* item_switch_hooks();

void picture_item_switch(PictureWindowState* state, int32_t mode);
// The window shows no item: the picture it held swapped in is given back, the list shows the
// owners only.
void picture_item_let_go(PictureWindowState* state);
void reference_picture_load(PictureWindowState* state, int32_t source);
void fill_pattern_free(PictureWindowState* state);
void picture_handle_list_free(PictureWindowState* state);
