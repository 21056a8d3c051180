// What a level window asks of the x-sheet window that opened it: its pane kept on the active
// table's level, cursor moves to a given row or by runs and frames, a cell entered at the
// cursor, the current level and row, and typed cell references ("name+2/ B 13") resolved on the
// x-sheet; and the playlist moving the tables of the open x-sheet windows to the frame played.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/scene_record.h"

struct LevelWindow;
struct XsheetTable;

// The request bits of the flags byte.
constexpr uint8_t kLinkPane = 0x90;     // with both bits: a pane request, by the low three bits
constexpr uint8_t kLinkPlace = 0x80;    // a move to a given place (values: from row or -1, to row)
constexpr uint8_t kLinkEnter = 0x40;    // with kLinkPlace: enter the first value's code or item
constexpr uint8_t kLinkRuns = 0x20;     // a relative move by runs
constexpr uint8_t kLinkBack = 0x40;     // a relative move backwards
// The pane requests.
constexpr uint8_t kLinkPaneFollow = 0, kLinkPaneMeasure = 1, kLinkPaneRedraw = 2, kLinkPaneMeasureAlways = 3,
                  kLinkPaneCommand = 4, kLinkPaneScroll = 5;
// Bits a typed reference's letters set in the first value.
constexpr uint32_t kLinkKeyPairMask = 0x300, kLinkNoKey = 0x400, kLinkRepeat = 0x800;

// The level window's requests (the level window carries its x-sheet window as owner). level
// in/out, text or null, values (two words) in/out, flags in/out. 0; 41487 when nothing was done.
Status level_link_hook(LevelWindow* link, ColumnEntry** level, const char* text, int32_t* values, uint8_t* flags);
// Recomputes the pane's horizontal scroll from its column and redraws it.
void level_pane_redraw(LevelWindow* level);
// The playlist plays the level (or none) at the frame: the table's cursor goes to that level's
// column, or to the frame in its current column, and its window follows; with mode below 0 the
// window then reveals the cursor cell. Nothing for a hidden table, one without a cursor column,
// one the pointer is dragging in, or while the window's level window edits in its pane.
void xsheet_table_follow(XsheetTable* table, const ColumnEntry* level, uint32_t frame, int32_t mode);
