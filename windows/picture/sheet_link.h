// The picture content's link to the exposure sheet that opened its level window: the column and
// frame of the x-sheet cursor, which exposure sheet mode follows (the canvas shows the cell's
// drawing, the onion skin the cells around it in that column).
#pragma once
#include "foundation/status.h"

struct PictureWindow;
struct PictureWindowHooks;

// Puts the link's calls into the window's hook table.
void sheet_link_hooks_fill(PictureWindowHooks* hooks);

// With exposure sheet mode on: when the x-sheet cursor's cell holds a picture other than the one
// on the canvas, the item strip takes it as if the user had picked it there, so that the canvas,
// the Item field and the strip show it together. STATUS_NONE when it switched, else 0.
Status xsheet_cursor_follow(PictureWindow* window);
