// The playlist list's row drawer: selected rows highlighted, the transition column and the
// scene and x-sheet names.
#pragma once
#include <cstdint>

#include "gui/list_view.h"

struct PlaylistWindow;

// The list's row height for a thumbnail mode (bit 0: thumbnails shown): 1 follows the list's
// width (10/32 of it in GUI scale: 2 text rows when that is under 4 rows, else that less 2 rows,
// at most 10 rows), 3, 5 and 7 are one, two and three text rows; an even mode is one text row.
int32_t playlist_thumbnail_row_height(uint32_t mode, int32_t list_width, int32_t text_row);
// Gives the window's list the playlist's row drawer and the row height of its thumbnail mode;
// the thumbnails flag follows the mode's bit 0.
void playlist_row_style_set(PlaylistWindow* window);
int32_t playlist_row_measure(ListRowDrawer* drawer);
int32_t playlist_row_draw(ListRowDrawer* drawer);
