// The rows of the level properties dialog's level-type and pegs menus on richer themes: a level
// type shows its symbol (on its kind's colour on the richest themes) and its key letter before
// its name; a shared pegbar shows a filled box when some level uses it and an outline when it is
// only defined.
#pragma once
#include <cstdint>

#include "gui/button.h"
#include "scene/scene_record.h"

// What the pegs menu marks: bit n for entry n (2 the group pegbar, 3 to 15 pegbars 1 to 13).
struct PegbarMarks {
  uint16_t defined, used;
};
// The marks for the level's pegs menu: pegbars defined in the scene, those some level of the
// scene has as its pegs, and the group pegbar in use when the x-sheet has one for the level's
// group.
PegbarMarks pegbar_marks(const ColumnEntry* level);

// Gives the dialog's level-type or pegs choice its row drawer when its theme is rich enough (else
// none); the drawer's record is kept by the caller.
void level_choice_rows_install(ButtonGadget* choice, FaceDrawer* drawer);
