// One pane of an x-sheet window: two x-sheet tables side by side on the shown x-sheet (the
// second is the one the vertical scroll bar drives), a horizontal scroll bar under each, the
// frame-number rulers at both sides, and the sizers that resize the pane, split it between its
// tables and make or remove panes. The panes of a window form a list from the top down.
#pragma once
#include <cstdint>

#include "gui/gadget_value.h"
#include "gui/scroller.h"
#include "gui/sizer.h"
#include "windows/xsheet/table/frame_ruler.h"
#include "windows/xsheet/table/xsheet_table.h"

struct XsheetPane {
  XsheetPane* next;
  XsheetPane* previous;
  XsheetPane** link;
  XsheetTable tables[2];  // A, B
  ScrollerGadget hscroll[2];
  RangeValue hscroll_value[2];
  ScrollerGadget vscroll;
  RangeValue vscroll_value;
  FrameRuler rulers[2];  // left, right
  RulerValue ruler_value[2];
  SizerGadget corner;   // bottom-right corner, between the scroll bars
  SizerGadget divider;  // along the bottom edge while another pane follows
  SizerGadget split;    // between the two tables
  SizerValue corner_value, divider_value, split_value;
  // The pane's box in the table area.
  int32_t top, bottom;
  int32_t min_height;
  int32_t share;   // its part of the table area's height
  int32_t height;  // what the last layout gave it
  int32_t split_width;    // width of table A; 0 until first laid out
  int32_t ruler_width[2]; // 0 until first laid out
  int32_t margin_x, margin_y;  // table B's
};

// Value codes of a pane's gadgets.
constexpr uint32_t kPaneHScroll = 102, kPaneVScroll = 103, kPaneRulerLeft = 104,
                   kPaneRulerRight = 105, kPaneCorner = 106, kPaneDivider = 153, kPaneSplit = 154;
// Options of pane_create.
constexpr uint32_t kPaneRightToLeft = 0x8, kPaneEnabledOnly = 0x20;

// Makes a pane at the link, after the previous pane, on the window's x-sheet: 0, 1000 without
// memory. With the rebuild flag the gadgets of the pane at the link are made again in place
// (14 without a pane or a window).
// The rulers' marked range from the x-sheet's format: first frame less 1 to last frame less 1
// (-1 when open, never before the first), or 0 to the last frame less 1.
void pane_ruler_range(XsheetRecord* xsheet, uint32_t* first, uint32_t* last);
Status pane_create(XsheetPane** link, XsheetPane* previous, WindowRecord* window,
                   XsheetRecord* xsheet, uint32_t options, int rebuild);
// Releases every gadget of the pane; the caller unlinks and frees the record.
void pane_release(XsheetPane* pane);
// Unlinks, releases and frees a pane.
void pane_free(XsheetPane* pane);
// A scroll bar or ruler change of one of the window's panes, handed to the table it drives;
// true when the message was a pane's.
bool pane_value_route(XsheetPane* panes, MessageRecord* message);
