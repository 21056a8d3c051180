// The row drawing of the layer lists (player, camera window, scene dialogs): a group row or a
// level row in colours chosen by the row's state and, in a coloured list, by the level's kind;
// the texts, the band of the row kind, a level's picture at its current cell as a thumbnail
// (coloured by the level's kind) or the list's symbol, the row's state mark and its note.
#pragma once
#include <cstdint>

#include "player/layer_rows.h"

// The drawer of layer rows that layer_list_rows_attach installs. Answers 0.
int32_t layer_row_draw(LayerRowAttachment* attachment, ListRow* row, const LayerRowItem* item);
