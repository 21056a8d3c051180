// Moving an open x-sheet window's frame cursor from outside, as a playing playlist does: the
// cursor row goes to the frame and the tables scroll to show it.
#pragma once
#include <cstdint>

struct XsheetWindow;
struct XsheetRecord;
struct ColumnEntry;

// Moves the cursor of every pane of the window to the frame, onto the level's column when the
// window shows that level (else the cursor column stays), and scrolls the rows to show it.
void xsheet_window_show_frame(XsheetWindow* window, const ColumnEntry* level, uint32_t frame, int32_t phase);
// The same for every open x-sheet window that shows the x-sheet.
void xsheet_windows_show_frame(XsheetRecord* xsheet, const ColumnEntry* level, uint32_t frame, int32_t phase);
