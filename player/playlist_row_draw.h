// The playlist list's row drawer: selected rows highlighted, the transition column and the
// scene and x-sheet names.
#pragma once
#include <cstdint>

#include "gui/list_view.h"

struct PlaylistWindow;

// Gives the window's list the playlist's row drawer.
void playlist_row_style_set(PlaylistWindow* window);
int32_t playlist_row_measure(ListRowDrawer* drawer);
int32_t playlist_row_draw(ListRowDrawer* drawer);
