// The picture content's link to the exposure sheet that opened its level window: the column and
// frame of the x-sheet cursor, which exposure sheet mode follows (the canvas shows the cell's
// drawing, the onion skin the cells around it in that column), and the item strip taking the
// cell's drawing as if the user had picked it there.
#pragma once

struct PictureWindowHooks;

// Puts the link's calls into the window's hook table.
void sheet_link_hooks_fill(PictureWindowHooks* hooks);
