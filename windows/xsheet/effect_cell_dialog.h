// The effect cell dialog of the x-sheet window: the level groups dialog opened on one effect or
// mover cell, whose parameters compose a new cell code that is shown in "Item:" and written over
// the cell's run as the user changes them, each change replacing the previous one in one undo
// step. Cancel leaves the scene as the dialog found it: the run, the change history and, when
// nothing else changed the scene meanwhile, its unmodified state.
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
  bool applied;           // the code written last is the newest step: undo takes it back
  ColumnEntry* level;     // the cell's level; none when nothing may be written
  ExposureColumn* column; // the cell's exposure column, written through
  uint32_t frame;         // the run's first frame to write from
  uint32_t length;        // frames written
  char saved_item[500];   // "Item:" before the dialog
  // What the scene was when the cell was opened, and whether anything but the dialog changed it
  // since: the dialog's last step stays the newest one only while the history holds on where that
  // step left it.
  uint32_t start_raw;      // the run's code as the cell was opened (a table index stays one)
  bool was_modified;       // the scene was modified when the cell was opened
  bool others_changed;     // a change not the dialog's came after the opening
  bool stranded;           // a write stands in the cell that undo can no longer take back
  uint64_t change_mark;    // the scene's change count after the dialog's last step
  const void* mark_block;  // the history's last block, next step and steps held after it
  uint32_t mark_index;
  uint64_t mark_steps;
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
// back first while it is still the scene's newest change; nothing without an edited cell or past
// the column's end.
void effect_cell_write(XsheetWindow* window, uint32_t code);
// Cancel: the dialog's last write is taken back (or, when other changes came after it, the run's
// code from the opening is written again) and the pending changes committed; a scene that was
// not modified before and that nothing else changed is marked not modified again.
void effect_cell_take_back(XsheetWindow* window);
// The window lets the dialog go (closing it when open).
void effect_cell_dialog_close(XsheetWindow* window);
