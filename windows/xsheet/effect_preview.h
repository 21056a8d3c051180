// The ending of the level groups dialog opened on a table cell: the cell takes the code of the
// chosen group, or the dialog's writes are taken back.
#pragma once
#include <cstdint>

struct LevelGroupsDialog;

// Without commit: the cell code the dialog's fields make with the group value is written over
// the edited cell's run (nothing when it is the code written last, or when a mover cell's
// column has no slot for its item), and the edited cell is forgotten, so that later calls do
// nothing until a cell is opened again. With commit: the dialog's writes are taken back
// (effect_cell_take_back). Nothing without an edited cell.
void effect_preview_apply(LevelGroupsDialog* dialog, uint32_t value, int commit);
