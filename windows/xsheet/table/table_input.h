// What the table's message handler shares with its key, menu and pointer parts: the hit test
// of the pointer against heads and cells, the run boundary drag, and the key, menu and tip
// handling.
#pragma once
#include <cstdint>

#include "windows/xsheet/table/xsheet_table.h"

// The part of the table at a point.
struct TableHit {
  TableColumn* column;  // none before, between or after the columns
  uint32_t part;        // kPart* bits
  uint32_t frame;       // the cell's frame, or the boundary's
  int32_t offset;       // strip pixels from the column's start side
  int32_t strip_x;      // the pointer's strip position
  bool in_head;
};

// selection_anchor while no block is being extended, and while no step of a boundary drag stands.
constexpr uint32_t kNoAnchor = 0xFFFFFFFFu;

// The strip position of a window x (mirrored in right-to-left tables).
int32_t xsheet_table_strip_x(const XsheetTable* table, int32_t x);
// The part at a window point; while a press is tracked the head band counts as rows above
// the first visible one.
TableHit xsheet_table_hit(const XsheetTable* table, int32_t x, int32_t y, bool tracking);
// One step of a run boundary drag to the pointer's frame.
void xsheet_table_boundary_drag(XsheetTable* table, uint32_t frame);
// Keys and key actions.
void xsheet_table_key(XsheetTable* table, MessageRecord* message);
// A key for the open in-place editor; marks the table when the key changed the editor's text.
void xsheet_table_editor_key(XsheetTable* table, MessageRecord* message);
// While a popup menu of the table is open: answers true when the message was the menu's.
bool xsheet_table_menu_filter(XsheetTable* table, MessageRecord* message);
void xsheet_table_tip(XsheetTable* table, MessageRecord* message);
