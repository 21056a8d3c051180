// The rows of the x-sheet window's side list and its Thumbnails control. On the items pages the
// rows are drawn as the item lists draw them (kind symbol, key mark, name, the selection range
// lit and numbered) and, with thumbnails on, in taller rows with each picture's thumbnail; on
// the effects page they show the effect names. The control's size ("s", "m", "l") is shared with
// the other item lists through a GUI option byte.
#pragma once
#include <cstdint>

struct XsheetWindow;

// Binds the row drawer to the side list (after its gadget is made) and applies the view mode.
void side_list_rows_install(XsheetWindow* window);
// The view mode of the list: the Thumbnails value while thumbnails are on and items are shown,
// else plain rows; the row height follows the list's width (called again after a layout).
uint32_t side_list_view_mode(const XsheetWindow* window);
void side_list_view_apply(XsheetWindow* window);
// The Thumbnails control's command: its value's bit 0 turns thumbnails on (not while effects
// are shown) or off; after a change the list shows its cursor row in the new rows.
void side_list_thumbnails_command(XsheetWindow* window);
// After a tab change: the effects page ends thumbnail mode; an items page takes it back when
// the control is on.
void side_list_thumbnails_follow_tab(XsheetWindow* window);
// The shared thumbnail size (0 none, 1 to 3) kept in the GUI option byte, and its storing.
uint32_t thumbnail_size_shared();
void thumbnail_size_share(uint32_t size);
