// The items page of the x-sheet window's side list: one folder of the shown scene at a time, kept
// up to date with the scene, stepped into and out of, with a selection range between two anchor
// rows and the selected item's path in the "Item:" input.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/object_store.h"

struct XsheetWindow;
struct MessageRecord;

// A newly shown x-sheet: the list starts at its scene's root with nothing selected, the item
// buttons following (called once the window's gadgets are made).
void side_list_start(XsheetWindow* window);
// The scene shown goes: the list lets go of its entries (the scene's own name list) before the
// scene may be freed, so that nothing draws them afterwards.
void side_list_forget(XsheetWindow* window);
// The window's scene watcher keeps the list on the scene: an object removed, an object or a
// folder's contents changed.
void side_list_watch(XsheetWindow* window);
// Brings the browse state up to date with the scene: 0 nothing changed, 41487 the folder, its
// entries or the selection changed, 10 only the path's spelling changed.
Status side_list_refresh(XsheetWindow* window);
// The list gadget shows the browse state's entries and selected row (after its gadget is made
// again or the state changed).
void side_list_attach(XsheetWindow* window);
// The refresh followed by the redraws of the list, the "Path:" input and the item buttons.
void side_list_reload(XsheetWindow* window);
// The shown folder's entries read again from the path, then the reload.
void side_list_reread(XsheetWindow* window);
// Shows the folder of an item (an object id) and selects it; the bell for a bad id.
void side_list_reveal_item(XsheetWindow* window, ObjectId id);
// Shows what a cell holds: an item (a negative code) in its folder on the items page, an effect
// on the effects page; the bell for a cell of neither.
void side_list_reveal_cell(XsheetWindow* window, uint32_t cell_code);
// A press, click or activation on the side list (its change notice).
void side_list_pressed(XsheetWindow* window, MessageRecord* message);
// The list was set anew (its entries rebuilt): after an item was loaded, the selected entry, when
// an item, becomes the current item with its path in "Item:" as a click makes it. Nothing while a
// range is selected or effects are shown.
void side_list_value_echo(XsheetWindow* window);
// The list's step into the selected folder (true), or false when the selected entry is no folder.
bool side_list_enter_folder(XsheetWindow* window);
// The entry of a row of the shown folder (none past its end), its object id, whether a folder.
NameNode* side_list_entry(const XsheetWindow* window, uint32_t row);
ObjectId side_entry_id(NameNode* entry);
bool side_entry_is_folder(NameNode* entry);
// A row becomes the selected and shown one.
void side_list_row_select(XsheetWindow* window, uint32_t row);
// The selected entry, when an item, becomes the current item with its path in "Item:".
void side_list_item_take(XsheetWindow* window);
// The list shows the folder last browsed for a level (by default the active table's cursor
// level); nothing while that level is the one followed already. A folder that went or is no
// folder any more is forgotten and the root shown.
void side_list_follow_level(XsheetWindow* window, ColumnEntry* level);
// Parent: the folder above the shown one, with the folder left selected.
void side_list_parent(XsheetWindow* window);
