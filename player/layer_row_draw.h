// The row drawing of the layer lists (player, camera window, scene dialogs): a group row or a
// level row in colours chosen by the row's state and, in a coloured list, by the level's kind;
// the texts, the band of the row kind, a level's picture at its current cell as a thumbnail
// (coloured by the level's kind) or the list's symbol, the row's state mark and its note.
#pragma once
#include <cstdint>

#include "compositor/list_rows.h"

// Level kinds whose rows show the list's symbol instead of a thumbnail.
bool layer_kind_without_thumbnail(int32_t kind);

// Turns a run-coded thumbnail of the level kind into its look in the list: colours kept (lifted
// by the complement of the tint when it is not white) and flattened by the kind, or the shapes
// alone in black or white. checker_cell: the checkerboard's cell when the colours are shown over
// it, else 0; background: the colour flattened onto otherwise (0 none).
void layer_thumbnail_colour(uint32_t* picture, int32_t width, int32_t height, int32_t kind,
                            uint32_t tint, int32_t checker_cell, uint32_t background);

// The drawer of layer rows that layer_list_rows_attach installs. Answers 0.
int32_t layer_row_draw(LayerRowAttachment* attachment, ListRow* row, const LayerRowItem* item);
