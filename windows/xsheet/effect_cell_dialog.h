// The effect cell dialog of the x-sheet window: the level groups dialog opened on one effect or
// mover cell, whose parameters compose a new cell code that is shown in "Item:" and written over
// the cell's run as the user changes them, each change replacing the previous one in one undo
// step.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "windows/level/level_groups_dialog.h"

struct XsheetWindow;
struct ExposureColumn;
struct ColumnEntry;

struct EffectCellEdit {
  LevelGroupsDialog dialog;
  uint32_t start_code;    // the cell code the dialog was opened on
  uint32_t applied_code;  // the code written last
  bool applied;           // a code was written since the opening
  ColumnEntry* level;     // the cell's level; none when nothing may be written
  ExposureColumn* column; // the cell's exposure column, written through
  uint32_t frame;         // the run's first frame to write from
  uint32_t length;        // frames written
  char saved_item[500];   // "Item:" before the dialog
};

// What the dialog's fields hold.
struct EffectCellFields {
  uint32_t group;       // 0-127
  uint8_t key_pair;     // mover cells: from-key << 4 | to-key
  uint32_t inbetween;   // mover cells: the in-between mode
  uint32_t choice;      // the parameter menu's choice, or the doubled switch of audio effects
  bool switches[4];
  uint32_t a, b;        // values at the run's start and end (0-255)
};

EffectCellFields effect_cell_fields(const LevelGroupsDialog* dialog);
// The cell code the fields make of the code c the dialog started from. Mover item cells in the
// long form come back without their object (the caller adds the column's slot).
uint32_t effect_cell_compose(uint32_t c, const EffectCellFields& fields);

// The code to write over the edited cell for the fields: a mover item's cell in the long form
// takes its column's slot of the item; 0 when the column has none.
uint32_t effect_cell_code_to_write(const EffectCellEdit& edit, const EffectCellFields& fields);

// Opens the dialog on a cell code of the active table's cell at frame of level (its run from
// there on, length frames). A refusal is answered with its status.
Status effect_cell_dialog_open(XsheetWindow* window, uint32_t cell_code, ColumnEntry* level,
                               uint32_t frame, uint32_t length);
// The cell under the active table's cursor (the block's first frame when one is selected): an
// effect cell or a mover item's cell opens the dialog. False for any other cell.
bool effect_cell_open_at_cursor(XsheetWindow* window);
// The composed code as a cell text in "Item:"; with restore the text from before the dialog.
void effect_cell_text_show(XsheetWindow* window);
void effect_cell_text_edit(XsheetWindow* window, bool restore);
// Writes the composed code over the cell's run (nothing when it equals the code written last).
void effect_cell_apply(XsheetWindow* window);
// Writes the code over the edited cell's run as one step, taking the dialog's previous write
// back first; nothing without an edited cell or past the column's end.
void effect_cell_write(XsheetWindow* window, uint32_t code);
// The window lets the dialog go (closing it when open).
void effect_cell_dialog_close(XsheetWindow* window);
