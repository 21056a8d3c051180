// The column header kind: measurement, columns and edges, sorting clicks, edge drags, drawing.
#include "gui/column_header.h"

#include <algorithm>
#include <cstring>

#include "display/theme_fonts.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/rect_ops.h"
#include "gui/sizer.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"
#include "gui/widget_support.h"
#include "gui/window_paint.h"

namespace {

// Lays out, draws and runs a row of column titles whose texts, count and sorted column come from
// the gadget's value. header_init measures a minimum size and picks the codes; header_update must
// follow once the rectangle is set, because it fixes the total width and column count that the
// column, edge and drawing code rely on. Messages enter through header_handler, which serves
// drawing, updates and tips first, then an edge drag under way, then new grabs, clicks and hover.
// The edge, mark and tip arrays belong to the owner and may be null.
GadgetValue* value_of(ColumnHeader* h) { return static_cast<GadgetValue*>(h->gadget.value); }
int32_t width_of(const ColumnHeader* h) { return widget_width(&h->gadget); }

// The left and right of column i, relative to the header's left.
int32_t column_left(const ColumnHeader* h, uint32_t i) {
  if (i == 0 || h->count == 0) return 0;
  // Edge i - 1 is the left of column i, so count columns use count - 1 edges. The clamp keeps
  // edges set for a wider header inside the present one.
  if (h->edges) return std::clamp(h->edges[i - 1], 0, h->total_width);
  // Without edges the width is shared evenly: 3 columns over 100 start at 0, 33 and 66. The
  // product is taken in 64 bits so that it cannot overflow.
  return int32_t(int64_t(i) * h->total_width / h->count);
}

int32_t column_right(const ColumnHeader* h, uint32_t i) {
  // The last column has no edge of its own and ends at the total width, so it takes up the
  // rounding remainder: 66 to 100 in the case of three columns over 100.
  if (i + 1 >= h->count) return h->total_width;
  return column_left(h, i + 1);
}

// Writes the outer triangle to points 0 to 2 and lets polygon_offset put the inset one from point
// 3 on. It must run again after a change of height or of HEADER_REVERSED, since the direction
// lives in the points alone. A height of 24 gives a triangle from 6 to 18, with its tip up when
// reversed and down otherwise.
void layout_mark(ColumnHeader* h) {
  if (!h->mark_points) return;
  uint32_t look = widget_look(&h->gadget);
  int32_t height = widget_height(&h->gadget);
  int32_t top = height / 4, bottom = height - height / 4;
  int32_t w = std::max(2, h->mark_width - 4);
  PolygonPoint* p = h->mark_points;
  if (h->header_flags & HEADER_REVERSED) {
    p[0] = {w / 2, top};
    p[1] = {w, bottom};
    p[2] = {0, bottom};
  } else {
    p[0] = {0, top};
    p[1] = {w, top};
    p[2] = {w / 2, bottom};
  }
  int32_t inset = std::max(theme_frame(look), theme_frame(theme_role(look, 3)));
  int32_t inset_v = std::max(theme_frame_scaled(look), theme_frame_scaled(theme_role(look, 3)));
  h->mark_count = uint32_t(polygon_offset(p, p + 3, 3, inset, inset_v));
}

// Columns go left to right, and each lays its fill, then its title, then the sort mark, so a long
// title is covered by the mark and by the next column's fill.
void header_draw(ColumnHeader* h, const Rect* clip) {
  GadgetRecord* g = &h->gadget;
  GadgetDrawFrame f;
  if (!gadget_draw_begin(g, &g->box.rect, clip, &f)) return;
  uint32_t look = widget_look(g);
  int32_t fr = theme_frame(look), fv = theme_frame_scaled(look);
  uint32_t style = theme_style(look);
  const Rect& r = g->box.rect;
  GadgetValue* v = value_of(h);
  for (uint32_t i = 0; i < h->count; ++i) {
    Rect cell = {r.x1 + column_left(h, i), r.y1, r.x1 + column_right(h, i), r.y2};
    if (cell.x2 <= f.area.x1 || cell.x1 >= f.area.x2) continue;
    uint32_t code = look;
    // The hover column alone is not enough: the gadget must also be hovered or grabbed for the
    // highlight to show, and a grab turns it into the pressed look.
    if ((h->header_flags & HEADER_HOVER) && int32_t(i) == h->hover_column) {
      if (g->flags & (GADGET_GRAB | GADGET_HOVER)) code |= 8;
      if (g->flags & GADGET_GRAB) code = theme_code_on(code);
    }
    if (g->flags & GADGET_INACTIVE_LOOK) code = theme_code_inactive(code);
    // A column dragged narrower than its two side frames has no room for an inner rectangle, so it
    // gets a plain fill.
    if (cell.x2 - cell.x1 < 2 * fr) {
      widget_fill(&f, cell, code);
    } else {
      Rect o = widget_shift(&f, cell);
      Rect in = {o.x1 + fr, o.y1 + fv, o.x2 - fr, std::max(o.y1 + fv, o.y2 - fv)};
      box_fill_framed(&o, &in, code, style, code);
    }
    const char* text = v ? value_text(v, i) : nullptr;
    if (text && *text) {
      draw_set_font(h->title_code);
      draw_set_colour(theme_role(code, 2));
      Rect e;
      text_extent(text, uint32_t(std::strlen(text)), &e);
      // Subtracting e.y1 puts the top of the measured text, not its baseline, at title_y.
      draw_text(text, uint32_t(std::strlen(text)), cell.x1 + h->title_x - f.ox,
                cell.y1 + h->title_y - e.y1 - f.oy);
    }
    if (v && i == v->choice && h->mark_points && h->mark_count > 0) {
      int32_t mx = cell.x2 - h->mark_width - f.ox;
      // The mark is left out when it would reach the column's left side, so it cannot spill into
      // the neighbour.
      if (mx > cell.x1 - f.ox) {
        PolygonOrigin origin{mx, r.y1 - f.oy, gui_pixel_height(), gui_pixel_width()};
        PolygonPoint inner[3];
        // Where the inset yielded fewer than three points, the outer point stands in for the
        // lacking inner one, so the fill still gets three pairs.
        for (int k = 0; k < 3; ++k) inner[k] = uint32_t(k) < h->mark_count ? h->mark_points[3 + k] : h->mark_points[k];
        polygon_framed_fill(h->mark_points, inner, 3, &origin, theme_role(code, 3),
                            theme_style(theme_role(code, 3)), 0);
      }
    }
  }
  gadget_draw_end(&f);
}

int band_paint(WindowRecord* window) {
  auto* h = static_cast<ColumnHeader*>(window->overlay_data);
  if (!h || !(window->flags & WINDOW_OVERLAY)) return 0;
  DrawStackEntry entry;
  draw_push(&entry, &window->target);
  sizer_band_draw(&window->overlay_rect, (h->sizer_code & 0x10) | 0x560,
                  widget_background(&h->gadget));
  draw_pop();
  return 0;
}

void show_band(ColumnHeader* h, int32_t x) {
  WindowRecord* w = h->gadget.window;
  if (!w) return;
  // At least 1, so that a theme without a frame still gives a band two pixels wide, centred on the
  // edge.
  int32_t f = std::max(1, theme_frame(widget_look(&h->gadget)));
  int32_t left = h->gadget.box.rect.x1 + x - f;
  Rect band = {left, h->gadget.box.rect.y1, left + 2 * f, h->gadget.box.rect.y2};
  w->overlay_painter = band_paint;
  w->overlay_data = h;
  h->rubber_x = x;
  window_overlay_set(w, &band);
}

void redraw_pair(ColumnHeader* h, int32_t edge) {
  header_redraw_column(h, uint32_t(edge));
  header_redraw_column(h, uint32_t(edge + 1));
}

// Moves edge to x within its neighbours; in push mode collapsed edges at the same place travel
// with it.
void move_edge(ColumnHeader* h, int32_t x) {
  // With several edges at one place, the direction of the first real movement decides which of
  // them moves. For edges 40, 40, 90 with edge 0 held, a move right to 60 switches to edge 1 and
  // gives 40, 60, 90; edge 0 itself would be stuck, as its right neighbour is also at 40.
  if (!h->edges || h->drag_edge < 0) return;
  int32_t e = h->drag_edge;
  int32_t last = int32_t(h->count) - 1;
  x = std::clamp(x, 0, h->total_width);
  if (h->header_flags & HEADER_PUSH) {
    int32_t here = h->edges[e];
    if (x < here) {
      while (e > 0 && h->edges[e - 1] == here) --e;
    } else if (x > here) {
      while (e + 1 < last && h->edges[e + 1] == here) ++e;
    }
    // Push mode ends with the first movement, so the choice of edge is made once per drag and
    // drag_edge stays put afterwards.
    if (x != here) h->header_flags &= ~HEADER_PUSH;
    h->drag_edge = e;
  }
  int32_t low = e > 0 ? h->edges[e - 1] : 0;
  int32_t high = e + 1 < last ? h->edges[e + 1] : h->total_width;
  x = std::clamp(x, low, high);
  if (x == h->edges[e]) return;
  h->edges[e] = x;
}

}  // namespace

ColumnHeader* header_init(ColumnHeader* h, GadgetValue* value, WindowRecord* window) {
  uint32_t W = window ? window->style : 0;
  uint32_t dialog = W & 0x10;
  widget_init(&h->gadget, value, window, 450, header_handler, 0x440 | dialog);
  // Clears everything behind the embedded gadget record, which widget_init has just filled. The
  // owner must therefore set edges, mark_points and tips after this call, not before.
  std::memset(reinterpret_cast<char*>(h) + sizeof(GadgetRecord), 0, sizeof *h - sizeof(GadgetRecord));
  h->gadget.tip_text = 0xFFFFFFFFu;
  h->title_code = 0x442 | dialog;
  h->sizer_code = 0x520 | dialog;
  // -1 means none for both, since 0 is a valid column and edge.
  h->hover_column = -1;
  h->drag_edge = -1;
  uint32_t look = widget_look(&h->gadget);
  int32_t f = theme_frame(look), v = theme_frame_scaled(look);
  uint32_t style = theme_style(look);
  int32_t extra = ((style & STYLE_OUTLINE) ? 2 : 0) + ((style & STYLE_SHADOW) ? 1 : 0);
  h->title_x = 4 * f + 2 + ((style & STYLE_OUTLINE) ? 1 : 0);
  h->title_y = (value ? v + 3 : 2 * v + 2) + ((style & STYLE_OUTLINE) ? 1 : 0);
  if (value) {
    Rect e = {0, 0, 0, 0};
    // Text can only be measured with a drawing context; without one the extent stays empty and the
    // minimum size is just frames and padding.
    if (window && window->target.context) {
      DrawStackEntry entry;
      draw_push(&entry, &window->target);
      draw_set_font(h->title_code);
      value_texts_extent(value, &e);
      draw_pop();
    }
    h->gadget.box.min_width = e.x2 - e.x1 + 4 * f + 2 + extra;
    h->gadget.box.min_height = e.y2 - e.y1 + 2 * v + 5 + extra;
  } else {
    h->gadget.box.min_width = 8 * f + 8 + extra;
    h->gadget.box.min_height = 8 * v + 8 + extra;
  }
  // With a frame of 1 the mark is between 13 and 28 wide: at least 5 plus 8 frames, at most 12
  // plus 16 frames.
  h->mark_width = std::min(16 * f + 12, std::max(5, gui_unscale(h->gadget.box.min_height / 2)) + 8 * f);
  return h;
}

// Does not test whether x is inside the header: a place left of it gives column 0, one to the
// right the last column. Callers that care must check the rectangle themselves.
int32_t header_column_at(ColumnHeader* h, int32_t x) {
  if (h->count == 0) return -1;
  int32_t offset = x - h->gadget.box.rect.x1;
  if (h->edges) {
    // The first edge beyond the offset wins, so a collapsed column is never hit. With edges 40,
    // 40, 90, offset 39 is column 0 and offset 40 is column 2.
    for (uint32_t i = 0; i + 1 < h->count; ++i)
      if (h->edges[i] > offset) return int32_t(i);
    return int32_t(h->count) - 1;
  }
  if (h->total_width <= 0) return 0;
  return std::clamp(int32_t(int64_t(offset) * h->count / h->total_width), 0, int32_t(h->count) - 1);
}

// Edge i is the boundary between columns i and i + 1. The column's right side is tried before its
// left, within half of title_x: with title_x 6, up to 3 pixels away. Evenly divided columns have
// such boundaries too, so a result does not mean that the edge can be dragged.
int32_t header_edge_at(ColumnHeader* h, int32_t x) {
  int32_t column = header_column_at(h, x);
  if (column < 0) return -1;
  int32_t offset = x - h->gadget.box.rect.x1;
  int32_t reach = h->title_x / 2;
  if (uint32_t(column) + 1 < h->count && std::abs(column_right(h, uint32_t(column)) - offset) <= reach)
    return column;
  if (column > 0 && std::abs(column_left(h, uint32_t(column)) - offset) <= reach) return column - 1;
  return -1;
}

void header_redraw_column(ColumnHeader* h, uint32_t i) {
  GadgetRecord* g = &h->gadget;
  // An index past the last column draws nothing, so callers may pass an old choice or a neighbour
  // without checking it.
  if (!(g->flags & GADGET_ACTIVE) || (g->flags & GADGET_TOO_SMALL) || i >= h->count) return;
  Rect r = {g->box.rect.x1 + column_left(h, i), g->box.rect.y1, g->box.rect.x1 + column_right(h, i),
            g->box.rect.y2};
  header_draw(h, &r);
}

int header_update(ColumnHeader* h) {
  GadgetRecord* g = &h->gadget;
  if (!(g->flags & GADGET_ACTIVE)) return 0;
  widget_hit_whole(g);
  bool small = widget_width(g) < g->box.min_width || widget_height(g) < g->box.min_height;
  if (small) g->flags |= GADGET_TOO_SMALL;
  else g->flags &= ~GADGET_TOO_SMALL;
  // Width and count must be set before the loop below, because column_left uses both.
  h->total_width = width_of(h);
  GadgetValue* v = value_of(h);
  h->count = v ? value_choice_count(v, 0) : 0;
  // Only kinds of value that hold texts can supply titles; with another kind the header has no
  // columns.
  if (v && v->source_kind != VALUE_ENTRIES && v->source_kind != VALUE_ENTRIES_RAW &&
      v->source_kind != VALUE_ARRAY && v->source_kind != VALUE_ARRAY_RAW &&
      v->source_kind != VALUE_TEXT && v->source_kind != VALUE_TEXT_RAW &&
      v->source_kind != VALUE_TEXT_EXTERNAL)
    h->count = 0;
  h->need_width = h->need_height = 0;
  for (uint32_t i = 0; i < h->count; ++i) {
    const char* text = value_text(v, i);
    Rect e = {0, 0, 0, 0};
    if (text && g->window && g->window->target.context) {
      DrawStackEntry entry;
      draw_push(&entry, &g->window->target);
      draw_set_font(h->title_code);
      text_extent(text, uint32_t(std::strlen(text)), &e);
      draw_pop();
    }
    // The farthest right that a title reaches from its column's present left: a column at 100 with
    // a text of 40 and title_x 6 needs 146.
    h->need_width = std::max(h->need_width, column_left(h, i) + (e.x2 - e.x1) + h->title_x);
    h->need_height = std::max(h->need_height, (e.y2 - e.y1) + h->title_y);
  }
  layout_mark(h);
  gadget_draw(g);
  return 0;
}

int header_handler(MessageRecord* m, GadgetRecord* g) {
  auto* h = static_cast<ColumnHeader*>(g->owner);
  uint32_t code = m->code;
  // The code is taken out of the message, so the owner sees one only if a reply such as the change
  // notice below is made.
  m->code = 0;
  WindowRecord* w = g->window;
  switch (code) {
    case MSG_DRAW: {
      Rect clip;
      std::memcpy(&clip, m->payload, sizeof clip);
      header_draw(h, &clip);
      return 0;
    }
    case MSG_VALUE:
    case MSG_ACTIVATE:
      header_update(h);
      return 0;
    case MSG_TIP_REQUEST:
      if (h->tips && (h->header_flags & HEADER_HOVER) && h->hover_column >= 0 && w)
        show_tip_by_id(w, h->tips[h->hover_column], 0, m->x, m->y);
      return 0;
    default:
      break;
  }
  // A drag takes all remaining messages until the grab ends, so the release that ends it is not
  // also read as a sorting click.
  if (h->header_flags & HEADER_DRAGGING) {
    if (code == MSG_MOTION) {
      int32_t old = h->edges ? h->edges[h->drag_edge] : 0;
      move_edge(h, m->x - g->box.rect.x1 + h->drag_offset);
      // move_edge may have switched to another edge, but only to one at the same place, so the old
      // position still serves for the comparison.
      if (h->edges && h->edges[h->drag_edge] != old) {
        // Simple themes show just a band while dragging and redraw the two columns at the end;
        // others redraw them at each step. The edge array changes at once in both cases.
        if (theme_complexity(h->sizer_code) <= 1) show_band(h, h->edges[h->drag_edge]);
        else redraw_pair(h, h->drag_edge);
      }
    } else if (code == MSG_GRAB && !(g->flags & GADGET_GRAB)) {
      h->header_flags &= ~(HEADER_DRAGGING | HEADER_PUSH);
      if (theme_complexity(h->sizer_code) <= 1 && w) window_overlay_remove(w);
      if (h->drag_edge >= 0) redraw_pair(h, h->drag_edge);
      h->drag_edge = -1;
    }
    return 0;
  }
  int32_t edge = header_edge_at(h, m->x);
  if (code == MSG_CURSOR && edge >= 0 && h->edges) payload_put_u32(m, 6);
  if (code == MSG_GRAB && (g->flags & GADGET_GRAB)) {
    if (edge >= 0 && h->edges) {
      h->header_flags |= HEADER_DRAGGING | HEADER_PUSH;
      h->drag_edge = edge;
      // Keeps the distance between pointer and edge so that the edge does not jump on the first
      // motion: edge 100 grabbed at 103 stores -3, and a pointer at 120 then gives 117.
      h->drag_offset = h->edges[edge] - (m->x - g->box.rect.x1);
    }
    return 0;
  }
  if (code == MSG_GRAB && (m->flags & MESSAGE_RELEASE)) {
    bool inside = (g->flags & GADGET_HOVER) || (m->x >= g->box.rect.x1 && m->x < g->box.rect.x2 &&
                                                m->y >= g->box.rect.y1 && m->y < g->box.rect.y2);
    int32_t column = header_column_at(h, m->x);
    GadgetValue* v = value_of(h);
    // A release near a boundary does not sort, even where the columns have no edges to drag.
    if (inside && column >= 0 && edge < 0 && v) {
      if (uint32_t(column) == v->choice) {
        h->header_flags ^= HEADER_REVERSED;
      } else {
        uint32_t old = v->choice;
        v->choice = uint32_t(column);
        h->header_flags &= ~HEADER_REVERSED;
        // Drawn after the choice has changed, so the old column loses its mark.
        header_redraw_column(h, old);
      }
      // The points are rebuilt before the redraw because the direction may have turned, and the
      // notice goes last, when choice and direction are final.
      layout_mark(h);
      header_redraw_column(h, uint32_t(column));
      change_notice(m, g);
    }
    return 0;
  }
  if (code == MSG_HOVER || code == MSG_MOTION || code == MSG_CURSOR) {
    bool leaving = (m->flags & MESSAGE_RELEASE) || !(g->flags & GADGET_HOVER);
    int32_t column = leaving ? -1 : header_column_at(h, m->x);
    // Work is done only when the pointer enters another column or leaves; the tip timer then
    // starts anew for that column.
    if (column != h->hover_column) {
      int32_t old = h->hover_column;
      h->hover_column = column;
      if (column >= 0) h->header_flags |= HEADER_HOVER;
      else h->header_flags &= ~HEADER_HOVER;
      if (old >= 0) header_redraw_column(h, uint32_t(old));
      if (column >= 0) {
        header_redraw_column(h, uint32_t(column));
        tip_timer_start(drag_record(), g, m->x, m->y, 0);
      }
    }
  }
  return 0;
}

// The owner's arrays are not freed here.
void header_release(ColumnHeader* h) { gadget_forget(&h->gadget); }

// Later updates and column redraws return early; what is on the screen stays as it is.
void header_disable(ColumnHeader* h) { h->gadget.flags &= ~GADGET_ACTIVE; }
