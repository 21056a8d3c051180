// One pane of an x-sheet window: two x-sheet tables side by side (the second follows the first's
// rows), their scroll bars and the frame-number rulers at both sides.
#pragma once
#include <cstdint>

#include "gui/gadget_value.h"
#include "gui/scroller.h"
#include "windows/xsheet/table/frame_ruler.h"
#include "windows/xsheet/table/xsheet_table.h"

struct XsheetPane {
  XsheetPane* next;
  XsheetTable tables[2];
  ScrollerGadget vscroll;
  ScrollerGadget hscroll[2];
  FrameRuler rulers[2];
  RangeValue vscroll_value;
  RangeValue hscroll_value[2];
  RulerValue ruler_value[2];
};

// Gadget codes of a pane's parts.
constexpr uint32_t kPaneTable = 160, kPaneVScroll = 162, kPaneHScroll = 163, kPaneRuler = 165;

// Makes the first pane of a window on the x-sheet: tables, bars and rulers (not yet placed).
XsheetPane* pane_create(WindowRecord* window, XsheetRecord* xsheet, int32_t order,
                        int32_t enabled_only);
void pane_free(XsheetPane* pane);
// Places the pane's parts in the rectangle and attaches them to the window.
void pane_place(XsheetPane* pane, WindowRecord* window, const Rect& area);
// The table and its partner follow a new first row and offset: rows, repaint, rulers and bars.
void pane_rows_moved(XsheetTable* table, uint32_t first, int32_t offset);
// Takes a scroll bar or ruler change of the pane; true when the message was the pane's.
bool pane_scroll(XsheetPane* pane, MessageRecord* message);
