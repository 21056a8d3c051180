// The link between an x-sheet window and the level window it opened: the level window follows the
// row of the x-sheet window's cursor, asks it for the item under that cursor, and an item chosen
// in the level window goes into the cursor cell.
#pragma once
#include <cstdint>

struct XsheetWindow;
struct XsheetTable;

// Tells the open level window the cursor row of the table (its picture content follows it).
void level_window_pane_follow(XsheetWindow* window, XsheetTable* table);
// Reads and clears the active table's cursor-change flags; the level window and the player view
// follow a change.
void level_window_follow_cursor(XsheetWindow* window);
// Fills the picture content's queries with the x-sheet window's answers.
void level_window_link_install();
