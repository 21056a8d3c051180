// The picture window's memories beside its state: the remembered view (zoom and scroll) of every
// picture item shown, so that coming back to an item restores it; the side-panel settings an
// item keeps for each of the six drawing-state slots (attribute 113).
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct PictureWindow;

// One remembered view: item id, the view centre (scroll position plus half the visible extent)
// and the canvas's total extent at the time.
struct ItemViewEntry {
  int32_t id;
  int32_t centre_x, centre_y;
  int32_t total_width, total_height;
};
constexpr int32_t kItemViewBlockEntries = 200;
struct ItemViewBlock {
  ItemViewBlock* next;
  int32_t smallest, largest;  // the id range of the block's entries
  ItemViewEntry entries[kItemViewBlockEntries];
};
// The window's memory: the newest block first and the entries used in it (0: full).
struct ItemViewMemory {
  ItemViewBlock* head;
  int32_t used;
};

// After the current item changed from previous_id: stores the present view under previous_id (an
// object id) and restores the current item's remembered view. 9 when previous_id is the current
// item or the current item is no object; 0 when the view changed; 8 when nothing changed or no
// view was remembered; 1000 when no block could be allocated (the memory stays as it was).
Status item_view_memory(PictureWindow* window, int32_t previous_id);
// Forgets an item's remembered view.
void item_view_forget(PictureWindow* window, int32_t id);
// Frees every block (with the window).
void item_view_memory_free(PictureWindow* window);

// The six side-panel bytes of a slot's settings: paint mode, colour source, pen mode, fill
// tolerance, edge, coupling.
constexpr int32_t kPanelSettingBytes = 6;
constexpr int32_t kDrawingStateSlots = 6;
// Writes the six bytes into an attribute-113 payload of size bytes for the slot: true when any
// byte changed. A payload shorter than 2 bytes, a record size below 6 or a payload too short for
// the slot is left untouched (false).
bool panel_settings_write(uint8_t* payload, uint32_t size, int32_t slot, const uint8_t bytes[kPanelSettingBytes]);
// Reads the slot's six bytes: false when the payload does not hold them (the slot's bit clear or
// the payload too short).
bool panel_settings_read(const uint8_t* payload, uint32_t size, int32_t slot, uint8_t bytes[kPanelSettingBytes]);
