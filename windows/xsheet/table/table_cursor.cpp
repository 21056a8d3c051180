// The table's cell cursor, its block selection, the focus passed between the tables of one
// window, the pointer state over the heads and cells, and vertical scrolling that blits what
// stays visible and repaints only the uncovered strips.
#include <algorithm>
#include <cstdlib>

#include "display/draw_target.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/rect_ops.h"
#include "gui/scroller.h"
#include "gui/window_paint.h"
#include "scene/cell_clipboard.h"
#include "scene/scene_notify.h"
#include "windows/xsheet/table/xsheet_table.h"

namespace {

constexpr uint64_t kTableFocusFlags = 0x380;
constexpr uint32_t kColumnFocusMarks = kColumnFocusA | kColumnFocusB;

// Repaints frames [first, last] of a column, within the visible rows.
void repaint_range(XsheetTable* t, TableColumn* c, uint32_t first, uint32_t last) {
  // The count is unsigned: frames 5 to 4 would give a count of 0, which xsheet_table_repaint_rows
  // takes as "down to the bottom".
  if (!c || last < first) return;
  xsheet_table_repaint_rows(t, c, first, last - first + 1);
}

// The part of set_cursor after the focus step: change kind, extension, reveal and repaint.
void cursor_place(XsheetTable* t, TableColumn* column, uint32_t row) {
  // form goes to xsheet_table_repaint_cursor: 0 repaints the old cell, or the old row's band where
  // there is a row highlight; 2 keeps to the cell, because a move within one row leaves the
  // highlighted row where it is.
  int32_t form = 0;
  if (column != t->cursor_column) {
    t->flags |= kTableCursorColumnChanged;
    if (t->cursor_column) t->cursor_column->flags &= ~kColumnCursor;
    form = 2;
    if (row != t->cursor_row) {
      form = 0;
      t->flags |= kTableCursorRowChanged;
    }
  } else {
    if (row == t->cursor_row) return;
    t->flags |= kTableCursorRowChanged;
  }
  if (t->flags & kTableSelecting) {
    // The ends are put in order since xsheet_table_select takes its first row argument as the top.
    // Anchor 10 and row 6 give 6 to 10; unsorted they would select row 10 alone.
    const uint32_t a = t->selection_anchor;
    xsheet_table_select(t, column, std::min(a, row), std::max(a, row));
  }
  if (!(t->flags & kTableCursorShown)) {
    t->cursor_column = column;
    t->cursor_row = row;
    return;
  }
  TableColumn* old_column = t->cursor_column;
  const uint32_t old_row = t->cursor_row;
  // The new position is stored before the old cell is repainted, since cell painting compares with
  // cursor_column and cursor_row and would draw the old cell as the cursor again.
  t->cursor_column = column;
  t->cursor_row = row;
  xsheet_table_repaint_cursor(t, old_column, old_row, form);
  column->flags |= kColumnCursor;
  const int32_t old_x = t->scroll_x, old_offset = t->first_row_offset;
  const uint32_t old_first = t->first_row;
  // STATUS_OK means nothing scrolled, so the new cell is repainted here; after a scroll
  // xsheet_table_scroll_repaint brings it up to date together with the moved pixels.
  if (xsheet_table_reveal_cursor(t) == STATUS_OK) {
    xsheet_table_scrollbars_update(t);
    xsheet_table_rulers_follow(t);
    xsheet_table_repaint_cursor(t, column, row, 0);
    return;
  }
  if (t->scroll_x != old_x && t->on_hscroll) t->on_hscroll(t, old_x);
  xsheet_table_scroll_repaint(t, old_x, old_offset, old_first, 3);
  xsheet_table_partner_follow(t, 0);
}

// Hides the cursor (no column): the set_cursor step without a column.
void cursor_hide(XsheetTable* t, uint32_t row) {
  if (t->flags & kTableSelecting) xsheet_table_selection_clear(t);
  t->flags &= ~kTableCursorShown;
  // Flag and column are cleared ahead of the repaint so that the cell comes out plain. cursor_row
  // changes only afterwards, because the repaint needs the old row.
  if (TableColumn* c = t->cursor_column) {
    c->flags &= ~kColumnCursor;
    t->cursor_column = nullptr;
    xsheet_table_repaint_cursor(t, c, t->cursor_row, 0);
  }
  if (row != t->cursor_row) {
    t->flags |= kTableCursorRowChanged;
    t->cursor_row = row;
  }
}

// The focus step of set_cursor: the table takes the window's focus slot.
void focus_take(XsheetTable* t, TableColumn* column) {
  if ((column->flags & kColumnFocusA) || !t->focus_slot) return;
  // Within the focused table only the column marks move. cursor_column must still be the old
  // column here, which is why set_cursor runs this step before cursor_place.
  if (t->flags & kTableFocused) {
    t->flags |= 0x300;
    if (t->cursor_column) t->cursor_column->flags &= ~kColumnFocusMarks;
  } else {
    // focus_slot points to one pointer shared between tables. The table that had it loses its
    // flags and column marks but keeps its selected block.
    if (XsheetTable* had = *t->focus_slot) {
      had->flags &= ~kTableFocusFlags;
      if (had->cursor_column) had->cursor_column->flags &= ~kColumnFocusMarks;
      if (had->selection_column) t->flags |= kTableSelectionChanged;
    }
    *t->focus_slot = t;
    if (!(t->flags & kTableActive)) {
      t->flags |= kTableActive | kTableFocusFlags;
      if (XsheetTable* p = t->partner) {
        p->flags &= ~kTableActive;
        // The highlighted row is that of the active table's cursor, so the rows of both cursors
        // are repainted when the active side changes.
        if ((p->flags & kTableCursorShown) && t->row_highlight && p->cursor_row != t->cursor_row) {
          xsheet_table_repaint_cursor(t, nullptr, p->cursor_row, 1);
          xsheet_table_repaint_cursor(p, nullptr, t->cursor_row, 1);
        }
      }
      xsheet_table_take_bars(t);
      xsheet_table_scrollbars_update(t);
    } else {
      t->flags |= kTableFocusFlags;
    }
  }
  column->flags |= kColumnFocusA;
}

}  // namespace

void xsheet_table_partner_follow(XsheetTable* t, uint32_t what) {
  XsheetTable* p = t->partner;
  if (!p) return;
  const int32_t old_offset = p->first_row_offset;
  const uint32_t old_first = p->first_row;
  // Only the vertical position is shared. The partner keeps its own scroll_x, so the repaint below
  // sees no sideways movement.
  p->first_row = t->first_row;
  p->first_row_offset = t->first_row_offset;
  p->last_row = t->last_row;
  p->last_row_cut = t->last_row_cut;
  xsheet_table_scroll_repaint(p, p->scroll_x, old_offset, old_first, what);
}

void xsheet_table_set_cursor(XsheetTable* t, TableColumn* column, uint32_t row) {
  xsheet_table_set_hover(t, 0);
  if (!column) {
    // No column with row 0xFFFFFFFF moves nothing and repaints the cursor's row across the table
    // and its partner; with another row the cursor is hidden and that row is stored.
    if (row == 0xFFFFFFFFu) {
      xsheet_table_repaint_cursor(t, t->cursor_column, t->cursor_row, 1);
      return;
    }
    cursor_hide(t, row);
    return;
  }
  focus_take(t, column);
  cursor_place(t, column, row);
}

void xsheet_table_move_cursor(XsheetTable* t, TableColumn* column, uint32_t row) {
  xsheet_table_set_hover(t, 0);
  if (!column) {
    if (row != 0xFFFFFFFFu) cursor_hide(t, row);
    return;
  }
  // Unlike focus_take, this step leaves the focus slot alone: the marks follow the cursor if the
  // table has the focus already, and otherwise the cursor moves without them.
  if (!(column->flags & kColumnFocusA) && (t->flags & kTableFocused)) {
    t->flags |= 0x300;
    if (t->cursor_column) t->cursor_column->flags &= ~kColumnFocusMarks;
    column->flags |= kColumnFocusA;
  }
  cursor_place(t, column, row);
}

void xsheet_table_set_hover(XsheetTable* t, uint32_t part) {
  const uint32_t before = t->hover_part;
  if (before == part) return;
  t->hover_part = part;
  // Only parts that went on or off count: 0x02 to 0x08 gives 0x0A. hover_column and hover_row are
  // read here and not written.
  const uint32_t changed = before ^ part;
  TableColumn* c = t->hover_column;
  WindowRecord* window = t->gadget.window;
  if ((changed & 0x1F) && c) {
    // The head zones whose bits changed, measured from the column's start side.
    const int32_t w = c->x_end - c->x_start;
    // Entry i belongs to bit i. With w 100, sizer_width 4, column_width 20 and id_end 50, bit 0
    // covers 20 to 50 and bit 3 covers 0 to 4; both changing repaints 0 to 50, the zone between
    // included.
    const int32_t zones[5][2] = {{t->column_width, c->id_end},
                                 {t->sizer_width, t->column_width},
                                 {c->id_end, w - t->sizer_width},
                                 {0, t->sizer_width},
                                 {w - t->sizer_width, w}};
    int32_t lo = w, hi = 0;
    for (int i = 0; i < 5; ++i) {
      if (!(changed & (1u << i))) continue;
      lo = std::min(lo, zones[i][0]);
      hi = std::max(hi, zones[i][1]);
    }
    int32_t a = xsheet_table_window_x(t, c->x_start + lo), b = xsheet_table_window_x(t, c->x_start + hi);
    if (a > b) std::swap(a, b);
    const Rect in = xsheet_table_inner(t);
    Rect strip = {std::max(a, in.x1), in.y1, std::min(b, in.x2), std::min(in.y2, in.y1 + t->header_height)};
    if (!rect_empty(strip)) xsheet_table_repaint(t, &strip);
  }
  if (changed & (kPartCell | kPartBoundary)) {
    if (changed & kPartCursorShown) {
      // The bit is dropped first because xsheet_table_set_cursor calls back here with 0; the inner
      // call then sees no change in this bit and cannot come this way again.
      t->hover_part &= ~kPartCursorShown;
      if (c && (c != t->cursor_column || t->hover_row != t->cursor_row))
        xsheet_table_set_cursor(t, c, t->hover_row);
      return;
    }
    if (c) repaint_range(t, c, t->hover_row, t->hover_row);
    const char* note = nullptr;
    if ((part & kPartCell) && c && column_level(c)->column)
      note = level_row_note(column_level(c)->column, t->hover_row);
    // Another cell, or none, takes the tip of the last one away (a sound cell's tip ends the
    // preview it plays with it).
    if (note && window) {
      show_tip(window, nullptr, note, nullptr, 0, t->press_x + t->margin_x, t->margin_y + t->press_y);
    } else if (window && (window->flags & WINDOW_OPEN)) {
      window_overlay_remove(window);
    }
    return;
  }
  if ((changed & 0x1F) && !(part & kPartCell) && window && (window->flags & WINDOW_OPEN))
    window_overlay_remove(window);
}

void xsheet_table_scroll_rows(XsheetTable* t, uint32_t a, int32_t b) {
  if (a == t->first_row && b == t->first_row_offset) return;
  const uint32_t old_first = t->first_row, old_last = t->last_row, old_row = t->cursor_row;
  const int32_t old_offset = t->first_row_offset, old_cut = t->last_row_cut, old_x = t->scroll_x;
  t->first_row = a;
  t->first_row_offset = b;
  // The cursor keeps its place on the screen by moving as many rows as the view. Signed 64-bit
  // arithmetic lets the result go below zero before the clamp: a view going from 10 to 2 with the
  // cursor on 5 gives -3, so row 0.
  int64_t row = int64_t(t->cursor_row) + int64_t(a) - int64_t(old_first);
  t->cursor_row = uint32_t(std::max<int64_t>(0, row));
  xsheet_table_rows_fit(t);
  const int32_t chosen_offset = t->first_row_offset;
  // The reveal serves as a measurement. With the view going to row 20, the cursor on 20 and a
  // margin of 2, it sets first_row to 18; moved is then 2, and the cursor goes to 22 with the view
  // back at 20.
  xsheet_table_reveal_cursor(t);
  // The reveal moved the rows to the cursor; vertical scrolling moves the cursor instead.
  const int64_t moved = int64_t(a) - int64_t(t->first_row);
  t->first_row = a;
  t->cursor_row = uint32_t(std::max<int64_t>(0, int64_t(t->cursor_row) + moved));
  t->last_row = uint32_t(std::max<int64_t>(0, int64_t(t->last_row) + moved));
  // A changed offset means the view also moved by part of a row, which the whole-row shift above
  // misses. The cursor goes one row further, but not beyond the rows wholly in view.
  if (t->first_row_offset != chosen_offset) {
    if (t->first_row_offset < chosen_offset) {
      const uint32_t whole = t->last_row_cut ? t->last_row - 1 : t->last_row;
      if (t->cursor_row < whole) ++t->cursor_row;
    } else {
      const uint32_t top = t->first_row_offset ? a + 1 : a;
      if (t->cursor_row > top) --t->cursor_row;
    }
    t->first_row_offset = b;
  }
  xsheet_table_rows_fit(t);
  t->scroll_x = old_x;
  if ((t->flags & kTableCursorShown) && t->cursor_row != old_row) {
    // The old cursor cell is repainted as it stood on the old screen.
    const uint32_t now_first = t->first_row, now_last = t->last_row, now_row = t->cursor_row;
    const int32_t now_offset = t->first_row_offset, now_cut = t->last_row_cut;
    // xsheet_table_repaint_cursor derives the cell's y from these fields, and the pixels have not
    // moved yet. cursor_row stays the new one, so the old cell is drawn without the cursor before
    // the blit carries it along.
    t->first_row = old_first;
    t->first_row_offset = old_offset;
    t->last_row = old_last;
    t->last_row_cut = old_cut;
    t->cursor_row = now_row;
    xsheet_table_repaint_cursor(t, t->cursor_column, old_row, 0);
    t->first_row = now_first;
    t->first_row_offset = now_offset;
    t->last_row = now_last;
    t->last_row_cut = now_cut;
    t->flags |= kTableCursorRowChanged;
  }
  xsheet_table_scroll_repaint(t, old_x, old_offset, old_first, 3);
  xsheet_table_partner_follow(t, 0);
}

void xsheet_table_scroll_repaint(XsheetTable* t, int32_t old_x, int32_t old_offset,
                                 uint32_t old_first, uint32_t what) {
  WindowRecord* w = t->gadget.window;
  const bool shown = w && (w->flags & WINDOW_OPEN) && (t->gadget.flags & GADGET_ACTIVE) &&
                     t->row_height > 0;
  if (shown) {
    const Rect in = xsheet_table_inner(t);
    const int64_t rows = std::llabs(int64_t(t->first_row) - int64_t(old_first));
    const int32_t dx = t->scroll_x - old_x;
    const int64_t half_rows = (int64_t(t->last_row) - int64_t(t->first_row)) / 2;
    // With rows 10 to 30 in view, 10 rows of scrolling still blit and 11 repaint. An overlay rules
    // the blit out too, since its pixels would move with the table's.
    if (rows > half_rows || std::abs(dx) * 2 > in.x2 - in.x1 || (w->flags & WINDOW_OVERLAY)) {
      Rect r = in;
      if (dx == 0) r.y1 = std::min(in.y2, in.y1 + t->header_height);
      xsheet_table_repaint(t, &r);
    } else {
      const int32_t sx = (t->flags & kTableRightToLeft) ? dx : -dx;
      const int32_t head_bottom = std::min(in.y2, in.y1 + t->header_height);
      DrawStackEntry entry;
      draw_push(&entry, &w->target);
      if (dx != 0) {
        Rect head = {in.x1, in.y1, in.x2, head_bottom};
        draw_scroll_area(w, &head, sx, 0);
      }
      if (head_bottom < in.y2) {
        // Old top minus new top in pixels: at 16 a row, going from row 10 offset 4 to row 12
        // offset 0 gives 4 - 32 - 0 = -28, a move up by 28.
        const int64_t dy = int64_t(old_offset) + (int64_t(old_first) - int64_t(t->first_row)) * t->row_height -
                           t->first_row_offset;
        Rect cells = {in.x1, head_bottom, in.x2, in.y2};
        draw_scroll_area(w, &cells, sx, int32_t(dy));
      }
      draw_pop();
      if ((t->flags & kTableCursorShown) && t->cursor_column)
        xsheet_table_repaint_rows(t, t->cursor_column, t->cursor_row, 1);
    }
  }
  if (!(t->flags & kTableActive)) return;
  if (what & 1) xsheet_table_scrollbars_update(t);
  if (what & 2) xsheet_table_rulers_follow(t);
}

void xsheet_table_selection_clear(XsheetTable* t) {
  TableColumn* c = t->selection_column;
  if (!c) return;
  t->flags |= kTableSelectionChanged;
  // Cleared before the repaint, since cell painting picks the selection band by kColumnSelected.
  // The row fields stay as they are and give the range to repaint.
  c->flags &= ~kColumnSelected;
  t->selection_column = nullptr;
  repaint_range(t, c, t->selection_first, t->selection_last);
}

void xsheet_table_select(XsheetTable* t, TableColumn* column, uint32_t a, uint32_t b) {
  if (!column) {
    xsheet_table_selection_clear(t);
    return;
  }
  const uint32_t first = a, last = std::max(a, b);
  if (t->selection_column == column) {
    const uint32_t of = t->selection_first, ol = t->selection_last;
    if (of == first && ol == last) return;
    t->flags |= kTableSelectionChanged;
    t->selection_first = first;
    t->selection_last = last;
    if (last < of || first > ol) {
      repaint_range(t, column, of, ol);
      repaint_range(t, column, first, last);
    } else {
      // Only the rows between an old and a new end are repainted: 5 to 10 growing to 5 to 14
      // repaints 10 to 14.
      if (of != first) repaint_range(t, column, std::min(of, first), std::max(of, first));
      if (ol != last) repaint_range(t, column, std::min(ol, last), std::max(ol, last));
    }
    return;
  }
  xsheet_table_selection_clear(t);
  t->selection_column = column;
  column->flags |= kColumnSelected;
  t->selection_first = first;
  t->selection_last = last;
  t->flags |= kTableSelectionChanged;
  repaint_range(t, column, first, last);
}

void xsheet_table_select_copy(XsheetTable* t, TableColumn* column, uint32_t a, uint32_t b) {
  if (!column) {
    xsheet_table_selection_clear(t);
    t->flags &= ~kTableSelecting;
    return;
  }
  SceneRecord* scene = t->xsheet ? t->xsheet->scene : nullptr;
  const bool same = t->selection_column == column && t->selection_first == a && t->selection_last == b &&
                    !(t->flags & kTableSelecting);
  t->flags &= ~kTableSelecting;
  if (!same) xsheet_table_select(t, column, a, b);
  ExposureColumn* e = column_level(column)->column;
  // Only the first row is tested: a block that starts within the column and runs past its end is
  // still copied, with its full row count.
  const bool inside = scene && e && t->selection_first < e->total_length;
  ColumnCursor cursor;
  if (!same && inside && column_cursor_init(&cursor, e, t->selection_first) == STATUS_OK)
    clipboard_fill(scene, &cursor, t->selection_last - t->selection_first + 1);
  if (scene) scene_notify(scene, kNotifyRangeSelected, t->xsheet, 0, inside ? kRangeSelectedCopied : 0);
}

Status xsheet_table_column_box(XsheetTable* t, TableColumn* c, Rect* out) {
  const Rect in = xsheet_table_inner(t);
  const int32_t width = in.x2 - in.x1;
  // A column scrolled out of view leaves out untouched. With the box from 0 to 204, margin 2,
  // width 200 and scroll_x 100, a column from 80 to 180 gives 2 to 82, or 122 to 202 when
  // mirrored.
  const int32_t left = std::max(c->x_start, t->scroll_x), right = std::min(c->x_end, t->scroll_x + width);
  if (left >= right) return STATUS_NONE;
  const Rect& g = t->gadget.box.rect;
  if (t->flags & kTableRightToLeft) {
    out->x2 = g.x2 - t->margin_x + t->scroll_x - left;
    out->x1 = g.x2 - t->margin_x + t->scroll_x - right;
  } else {
    out->x1 = g.x1 + t->margin_x + left - t->scroll_x;
    out->x2 = g.x1 + t->margin_x + right - t->scroll_x;
  }
  out->y1 = g.y1 + t->margin_y;
  out->y2 = g.y2 - t->margin_y;
  return STATUS_OK;
}

void xsheet_table_sound_cache_forget(XsheetTable* t, uint32_t id) {
  for (WaveCacheSlot& s : t->wave_cache) {
    // Id 0 empties every slot. Otherwise the low twelve bits do not count: id 0x12345000 also
    // clears a slot holding 0x12345007.
    if (id != 0 && ((s.cell_code ^ id) & ~0xFFFu) != 0) continue;
    s.cell_code = 0;
    s.marker_frame = 0;
  }
}

void xsheet_table_take_bars(XsheetTable* t) {
  XsheetTable* p = t->partner;
  if (!p) return;
  // Taken only where t has none, and the partner's pointers are cleared so that the two tables do
  // not both hold them. The rulers go as a pair.
  if (!t->vscrollbar) {
    t->vscrollbar = p->vscrollbar;
    p->vscrollbar = nullptr;
  }
  if (!t->ruler_a && !t->ruler_b) {
    t->ruler_a = p->ruler_a;
    t->ruler_b = p->ruler_b;
    p->ruler_a = p->ruler_b = nullptr;
  }
}
