// The exposure-sheet pane of a level window: one x-sheet table in single-level form with its
// vertical scroll bar, beside the level window's content. It shows the level and row of the
// x-sheet window's cursor and pushes its own cursor row back to that window.
#pragma once
#include <cstdint>

#include "gui/button.h"
#include "gui/gadget_value.h"
#include "gui/scroller.h"
#include "gui/text_input.h"
#include "windows/xsheet/table/xsheet_table.h"

struct LevelWindow;

constexpr uint32_t kSheetPaneTableCode = 70, kSheetPaneScrollCode = 71;

// Control codes of sheet_pane_control: push the pane's row to the x-sheet window, an item
// changed, forget an item's sound cache, follow the x-sheet window, the busy query, the cell
// information tip, the frame rate check and revealing the cursor cell's item.
constexpr int32_t kSheetPanePushRow = 0, kSheetPaneItemChanged = 1, kSheetPaneSoundForget = 2, kSheetPaneFollow = 3,
                  kSheetPaneBusy = 4, kSheetPaneCellInfo = 5, kSheetPaneRateCheck = 6, kSheetPaneReveal = 7;
// Answer of a control that changed something (or of the busy query: the pane is busy).
constexpr int32_t kSheetPaneChanged = 41487;
// pane_table_follow's answers without a pane table and when only the row moved.
constexpr int32_t kSheetPaneNoTable = 10, kSheetPaneRowMoved = 10;
// The busy query's answer while the x-sheet window is busy.
constexpr int32_t kSheetPaneOwnerBusy = 9;
constexpr uint32_t kSheetPaneEditorCode = 72;

struct SheetPane {
  XsheetTable table;
  ScrollerGadget scroll;
  RangeValue scroll_value;
  CellInfo info;
  // The in-place cell editor, inactive until an entry opens it.
  InputGadget editor;
  TextValue editor_value;
  char editor_text[500];
  // The level-head and cell menus; the table rewrites their later entries at each opening.
  const char* level_menu_texts[8];
  const char* cell_menu_texts[16];
  MenuList level_menu, cell_menu;
  // The menus' popup, bound to the level window while it has none of its own.
  ButtonGadget popup;
  GadgetValue popup_value;
  bool popup_bound;
  int32_t row_highlight;
  int32_t frame_rate;  // frames per second x 256 of the shown x-sheet
};

// Makes (or, with rebuild, makes again) the pane's gadgets after *link; answers the table's
// gadget, or the given link when the record cannot be had.
GadgetRecord* sheet_pane_create(LevelWindow* level, GadgetRecord* link, int rebuild);
// Places the table and scroll bar in the rectangle, chained before the following gadget; answers
// the chain's head.
GadgetRecord* sheet_pane_layout(LevelWindow* level, const Rect* rect, GadgetRecord* following);
void sheet_pane_show(LevelWindow* level);
void sheet_pane_hide(LevelWindow* level);
// Mode non-zero releases the scroll bar only (before a rebuild); 0 frees the whole pane.
void sheet_pane_destroy(LevelWindow* level, int32_t mode);
int32_t sheet_pane_control(LevelWindow* level, int32_t argument, int32_t code);
// The level window's pane shows the level of the x-sheet table's cursor column at its cursor
// row, laid out again for a new level; the level window is told the row. Without a pane only
// the level window is told.
void sheet_pane_follow_table(LevelWindow* level, XsheetTable* table);
// The pane table shows the level of the table's cursor column at its cursor row: 0 when it
// already does (or there is nothing to follow), kSheetPaneRowMoved when only its row moved,
// kSheetPaneChanged when it took the level as its one column (with activate, a pane table that
// had no column is made active first), 1000 without memory, kSheetPaneNoTable without a pane table.
int32_t pane_table_follow(XsheetTable* pane, XsheetTable* table, int activate);
// Destroy callback of the pane's column: the column goes, and the level window's idle pass
// follows the x-sheet cursor again.
void level_pane_on_destroy(LevelWatcher* watcher);
