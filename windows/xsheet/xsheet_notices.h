// What reaches an x-sheet window besides its commands: the tip of the cell under the resting
// pointer, the idle pass that rebuilds the side list and lays the window out again, and the
// observers of the shown scene's movie and of the view colours, which redraw the thumbnails and
// follow the frame rate. Watchers only mark work and ask for the idle pass.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct XsheetTable;
struct XsheetWindow;
struct SceneWatcher;
struct MovieRecord;

// Shows the tip of the cell the active table put into the window's cell information: an item's
// tip (a picture's size and preview, a sound, a folder) or an effect's values at that frame.
void xsheet_cell_tip(XsheetWindow* window);
// The tables' cell-tip hook: the cell tip of the table's window.
void xsheet_table_cell_tip(XsheetTable* table);
// The idle pass: the window leaves the polled list; a requested side-list rebuild and layout
// are done.
void xsheet_window_poll(XsheetWindow* window);
// Asks for the idle pass with the state bits set.
void xsheet_window_poll_request(XsheetWindow* window, uint32_t state);
// Installs and removes the movie watcher and the colour listener of a window showing an x-sheet.
void xsheet_notices_install(XsheetWindow* window);
void xsheet_notices_remove(XsheetWindow* window);
// The scene watcher's numbered messages: the freed exposure column of the cell the effect cell
// dialog edits closes the dialog; a block put into the cell clipboard puts "/" into "Item:" and
// closes an open paste question; level, width and group-name changes measure the tables'
// columns again and lay the window out at the next idle pass; a format change re-marks the
// rulers, follows the frame rate and remakes the title; a palette change drops the thumbnails'
// palette tables and has the side list rebuilt at the next idle pass.
Status xsheet_window_on_scene_message(SceneWatcher* watcher, int32_t number, void* object,
                                      uint8_t tag, uint8_t subtag);
