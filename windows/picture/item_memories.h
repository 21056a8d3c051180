// The picture window's memories beside its state: the remembered view (zoom and scroll) of every
// picture item shown, so that coming back to an item restores it; the side-panel settings an
// item keeps for each of the six drawing-state slots (attribute 113); and the menu entries of
// the six drawing-state preset buttons, which save and load drawing-state files and link the
// slots to pictures.
#pragma once
#include <cstdint>

#include "capture/capture_settings_files.h"
#include "foundation/file_request.h"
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
// Writes the six bytes into an attribute-113 payload of size bytes for the slot: true when any
// byte changed. A payload shorter than 2 bytes, a record size below 6 or a payload too short for
// the slot is left untouched (false).
bool panel_settings_write(uint8_t* payload, uint32_t size, int32_t slot, const uint8_t bytes[kPanelSettingBytes]);
// Reads the slot's six bytes: false when the payload does not hold them (the slot's bit clear or
// the payload too short).
bool panel_settings_read(const uint8_t* payload, uint32_t size, int32_t slot, uint8_t bytes[kPanelSettingBytes]);

// The kind bits of a preset button that its drawing shows.
constexpr uint32_t kPresetConnected = 0x20, kPresetNotConnected = 0x40, kPresetKindBits = 0xE0;
// The item attribute holding the side-panel settings per slot.
constexpr uint8_t kItemSettingsAttribute = 113;

// The side panel's drawing-state controls as the item memories see them: the six panel bytes an
// item keeps per slot, the preset buttons' kind bits and chosen menu entries, the drawing states
// the buttons save and load, and the file request they use.
struct DrawingStateControls {
  uint8_t bytes[kPanelSettingBytes];
  uint32_t preset_kind[kDrawingStateSlots];
  int32_t preset_entry[kDrawingStateSlots];
  DrawingStatesOwner states;
  FileRequest request;
};

// Stores the panel's six bytes into the current slot's record of the item's attribute 113, when
// the slot's preset button shows it connected; a change drops the picture's full data for a new
// proxy and tells the scene.
void item_panel_settings_store(PictureWindow* window, int32_t id);
// Sets the preset buttons' kind bits for the item (0 none) and, with mode 0 or above, takes over
// the current slot's bytes. Answers bit 1 for any change and bits 2 .. 64 for
// the paint mode, colour source, pen mode, tolerance, edge and coupling bytes.
uint32_t item_panel_settings_load(PictureWindow* window, int32_t item, int32_t mode);
// Carries out the menu entry chosen on the slot's preset button; a slot above 5 and entry 0 do
// nothing.
void drawing_state_action(PictureWindow* window, int32_t slot);
