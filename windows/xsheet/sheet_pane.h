// The exposure-sheet pane of a level window: one x-sheet table in single-level form with its
// vertical scroll bar, beside the level window's content. It shows the level and row of the
// x-sheet window's cursor and pushes its own cursor row back to that window.
#pragma once
#include <cstdint>

#include "gui/gadget_value.h"
#include "gui/scroller.h"
#include "windows/xsheet/table/xsheet_table.h"

struct LevelWindow;

constexpr uint32_t kSheetPaneTableCode = 70, kSheetPaneScrollCode = 71;

// Control codes of sheet_pane_control.
constexpr int32_t kSheetPanePushRow = 0, kSheetPaneFollow = 3;
// Answer of a control that changed something.
constexpr int32_t kSheetPaneChanged = 41487;

struct SheetPane {
  XsheetTable table;
  ScrollerGadget scroll;
  RangeValue scroll_value;
  CellInfo info;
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
// The pane's table shows the level of the x-sheet table's cursor column at its cursor row.
void sheet_pane_follow(LevelWindow* level, XsheetTable* table);
