// The column header: the title row above a multi-column list, with a sort mark on the sorted
// column, edges between the columns that the user drags to resize them, hover highlighting and
// per-column tips. A click on a title sorts by that column, or reverses the order when it
// already is the sorted one.
#pragma once
#include <cstdint>

#include "display/polygon.h"
#include "gui/gadget.h"
#include "gui/gadget_value.h"

struct ColumnHeader {
  GadgetRecord gadget;
  uint32_t title_code, sizer_code;
  int32_t* edges;          // owner's right edges of the columns, from the header's left; or none
  PolygonPoint* mark_points;  // owner's buffer of 7 points for the sort mark and its inset, or none
  uint32_t mark_count;
  const uint32_t* tips;    // owner's tip text ids, one per column, or none
  int32_t title_x, title_y;
  int32_t mark_width;
  int32_t total_width;
  uint32_t count;
  int32_t need_width, need_height;
  uint32_t header_flags;
  int32_t hover_column;
  int32_t drag_edge;
  int32_t drag_offset;
  int32_t rubber_x;
};

constexpr uint32_t HEADER_REVERSED = 0x1, HEADER_AT_EDGE = 0x2, HEADER_HOVER = 0x4,
                   HEADER_DRAGGING = 0x8, HEADER_PUSH = 0x10;

ColumnHeader* header_init(ColumnHeader* header, GadgetValue* value, WindowRecord* window);
int header_update(ColumnHeader* header);
int header_handler(MessageRecord* message, GadgetRecord* gadget);
void header_release(ColumnHeader* header);
void header_disable(ColumnHeader* header);
void header_redraw_column(ColumnHeader* header, uint32_t column);
// The column under a window x, and the edge near it (-1 none).
int32_t header_column_at(ColumnHeader* header, int32_t x);
int32_t header_edge_at(ColumnHeader* header, int32_t x);
