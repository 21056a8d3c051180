// The table's binding to its x-sheet: one column a level, the row and head metrics from the
// fonts, the column extents from the levels' width attributes, the row notes of a level, and
// the observers through which the table follows added, removed and changed levels.
#include <algorithm>
#include <cstring>

#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "foundation/byte_order.h"
#include "gui/gadget_measure.h"
#include "gui/scroller.h"
#include "gui/theme.h"
#include "scene/attribute_chain.h"
#include "scene/scene_list.h"
#include "windows/xsheet/table/frame_ruler.h"
#include "windows/xsheet/table/xsheet_table.h"

namespace {

// Keeps a table's list of columns in step with the levels of its x-sheet and works out the sizes
// that rows, heads, scroll bars and rulers are placed by. xsheet_table_relayout is the centre: it
// builds missing columns, measures them, settles the cursor, fits the visible rows, then passes
// the result to the bars and rulers and repaints. A change in the set of levels throws the columns
// away and lays the table out again, while a change to one level, or its going, is handled on its
// own column. The table's cursor, hover, selection, edit and boundary pointers point into that
// list, so they must be cleared whenever columns are freed.
constexpr uint32_t kKeepCursor = 0x80;  // level flag: the rebuilt table puts its cursor here

// The word is set when the column is made and zeroed when the column goes, so both callbacks test
// it for null.
TableColumn* column_of(LevelWatcher* w) { return reinterpret_cast<TableColumn*>(w->words[0]); }

void gone_callback(LevelWatcher* w) {
  if (TableColumn* c = column_of(w)) xsheet_table_column_gone(c);
}

void changed_callback(LevelWatcher* w) {
  if (TableColumn* c = column_of(w)) xsheet_table_column_changed(c);
}

// The extent of a text in the font of a theme code, measured on the table's window.
Rect text_size(const XsheetTable* t, uint32_t code, const char* text) {
  Rect e = {0, 0, 0, 0};
  if (!text || !*text) return e;
  DrawStackEntry entry;
  const bool pushed = t->gadget.window != nullptr;
  if (pushed) draw_push(&entry, &t->gadget.window->target);
  draw_set_font(code);
  if (text_extent(text, uint32_t(std::strlen(text)), &e) != STATUS_OK) e = {0, 0, 0, 0};
  if (pushed) draw_pop();
  return e;
}

// Frees each column with its watcher but leaves the table's other pointers into the list alone;
// the caller has to clear those.
void columns_free(XsheetTable* t) {
  while (TableColumn* c = t->columns) {
    t->columns = c->next;
    level_watcher_free(c->watcher);
    delete c;
  }
}

// Writes to the selected column, so it has to run while that column still exists. The change flag
// is raised only when there was a selection to drop.
void selection_drop(XsheetTable* t) {
  if (t->selection_column) {
    t->selection_column->flags &= ~kColumnSelected;
    t->selection_column = nullptr;
    t->flags |= kTableSelectionChanged;
  }
}

bool level_enabled(const ColumnEntry* level) { return (level->groups[0] & 1) != 0; }

// A hidden column is stored with equal start and end, so its extent alone tells whether it is
// shown.
bool column_shown(const TableColumn* c) { return c->x_end > c->x_start; }

// The next column to the right that takes room, else the nearest one to the left; null when
// no other column is shown.
TableColumn* shown_neighbour(TableColumn* c) {
  for (TableColumn* n = c->next; n; n = n->next)
    if (column_shown(n)) return n;
  for (TableColumn* p = c->previous; p; p = p->previous)
    if (column_shown(p)) return p;
  return nullptr;
}

// A column hidden as a disabled level holds neither the cursor nor the block: the cursor goes
// on as when the column's level goes, so that typing, deleting or pasting never reaches a level
// the animator cannot see. With no column shown the cursor rests on none.
void hidden_column_leave(XsheetTable* t) {
  if (t->selection_column && !column_shown(t->selection_column)) selection_drop(t);
  TableColumn* c = t->cursor_column;
  if (!c || column_shown(c)) return;
  if (TableColumn* to = shown_neighbour(c)) {
    xsheet_table_move_cursor(t, to, t->cursor_row);
  } else {
    c->flags &= ~kColumnCursor;
    t->cursor_column = nullptr;
  }
}

// Builds one column a level in list order; 1000 (and no columns) when a watcher cannot be had.
Status columns_build(XsheetTable* t) {
  TableColumn** tail = &t->columns;
  TableColumn* previous = nullptr;
  for (ColumnEntry* level = t->xsheet->levels; level; level = level->next) {
    TableColumn* c = xsheet_table_column_new(t, level, gone_callback, changed_callback);
    if (!c) {
      columns_free(t);
      t->cursor_column = t->hover_column = nullptr;
      selection_drop(t);
      return STATUS_NO_MEMORY;
    }
    c->previous = previous;
    // The link is the address of the pointer that leads to this column, either the table's list
    // head or the previous column's next. With it a column can be unlinked without searching the
    // list.
    c->link = tail;
    *tail = c;
    tail = &c->next;
    previous = c;
  }
  return STATUS_OK;
}

uint32_t longest_column(const XsheetTable* t) {
  uint32_t n = 0;
  for (const TableColumn* c = t->columns; c; c = c->next) {
    // A level without an exposure column counts as empty, and a table without columns has 0 rows.
    const ExposureColumn* e = column_level(c)->column;
    if (e) n = std::max(n, e->total_length);
  }
  return n;
}

void vertical_bar_values(XsheetTable* t, bool tell);

// Writes the position only into the rulers' value records. The rulers take it up in their next
// relayout, so this has to come before ruler_fit.
void rulers_take(XsheetTable* t) {
  for (FrameRuler* r : {t->ruler_a, t->ruler_b}) {
    if (!r) continue;
    auto* v = static_cast<RulerValue*>(r->gadget.value);
    if (v) {
      v->first_frame = t->first_row;
      v->offset = t->first_row_offset;
    }
  }
}

// A ruler placed beside the table: its spacing, room and lead follow the table's rows.
void ruler_fit(XsheetTable* t, FrameRuler* r) {
  const Rect in = xsheet_table_inner(t);
  r->spacing = t->row_height;
  // There must be height for the header and two rows: with a header of 30 and rows of 20, at least
  // 70 pixels. The flag stops drags on the ruler but not its drawing.
  const bool no_room = (in.y2 - in.y1) - 2 * t->row_height - t->header_height < 0 || !t->xsheet;
  if (no_room) r->ruler_flags |= kRulerNoRoom;
  else r->ruler_flags &= ~kRulerNoRoom;
  if (r->ruler_flags & kRulerAlongX) {
    r->lead = t->header_height + t->gadget.hit_x0 + t->gadget.box.rect.x1 - r->gadget.box.rect.x1 -
              r->frame;
  } else {
    // Makes the first slot line up with the table's first row. Table and ruler both at 100, hit_y0
    // 4, a header of 30 and a ruler frame of 2 give a lead of 32; the slots then begin at 100 + 2
    // + 32 = 134, where the rows begin.
    r->lead = t->header_height + t->gadget.hit_y0 + t->gadget.box.rect.y1 - r->gadget.box.rect.y1 -
              r->frame_scaled;
  }
  if (r->gadget.flags & GADGET_ACTIVE) frame_ruler_relayout(r);
}

}  // namespace

TableColumn* xsheet_table_column_new(XsheetTable* t, ColumnEntry* level, void (*destroy)(LevelWatcher*),
                                     void (*change)(LevelWatcher*)) {
  // Either both the watcher and the column are made or null is returned with neither left over.
  // The new column is not yet in the table's list; the caller sets its links.
  LevelWatcher* w = level_watcher_new(level);
  TableColumn* c = w ? new (std::nothrow) TableColumn{} : nullptr;
  if (!c) {
    if (w) level_watcher_free(w);
    return nullptr;
  }
  c->watcher = w;
  w->words[0] = reinterpret_cast<uintptr_t>(c);
  w->destroy = destroy;
  w->change = change;
  c->table = t;
  // The enabled state and the mode are copies of the level's, kept so that
  // xsheet_table_column_changed can tell whether they differ from before.
  c->flags = level_enabled(level) ? kColumnEnabled : 0;
  c->mode = level->settings[6];
  level_flag_string(level, c->flag_text);
  return c;
}

void xsheet_table_measure_rows(XsheetTable* t) {
  const Rect cell = text_size(t, t->code_cell_text, "  ");
  const Rect name = text_size(t, t->code_head_text, "  ");
  const Rect id = text_size(t, t->code_head_hilight, "  ");
  // The minimum of 5 keeps rows from collapsing when the extent comes back empty. A cell text 12
  // high with a padding of 1 gives rows of 14.
  t->row_height = std::max(5, cell.y2 - cell.y1) + 2 * t->cell_pad_y;
  const int32_t head_font = std::max({name.y2 - name.y1, id.y2 - id.y1, 8});
  const int32_t frame_term = std::max(4, theme_frame_scaled(t->code_head_tag) + 3);
  t->header_height = head_font + 2 * t->head_pad + frame_term;
  t->sizer_width = 3 * t->column_gap + 2;
  // This is the unit in which the levels' width attributes are scaled, so columns grow with the
  // head font.
  t->column_width = gui_unscale(t->header_height) + t->sizer_width;
}

// With n = 0 it places every column from first to the end of the list and measures their heads;
// with n above 0 it measures the heads of that many columns and leaves all positions alone.
// Placing starts at the end of the column before first, whose extent must therefore be valid.
void xsheet_table_measure_columns(TableColumn* first, int32_t n) {
  if (!first) return;
  XsheetTable* t = first->table;
  const int32_t U = t->column_width;
  int32_t previous_end = first->previous ? first->previous->x_end : 0;
  int32_t count = 0;
  for (TableColumn* c = first; c && (n == 0 || count < n); c = c->next, ++count) {
    ColumnEntry* level = column_level(c);
    if (n == 0) {
      // Defaults for a level without the attribute: w is the width and s the space before the
      // column, both in 32nds of the unit. With a unit of 40, w = 32 gives 40 + 80 = 120 pixels,
      // and s = 8 adds 10 to the gap.
      int32_t w = 32, s = 0;
      if (auto* a = static_cast<uint8_t*>(level_attribute_find(level, 'A', 1));
          a && attribute_header(a)->size >= 2) {
        w = a[0];
        s = a[1];
      }
      const int32_t width = ((w * U) >> 5) + 2 * U;
      if ((t->flags & kTableHideDisabled) && !(c->flags & kColumnEnabled)) {
        // A hidden column gets no width and no gap, so the next one follows as if it were not
        // there.
        c->x_start = c->x_end = previous_end;
      } else {
        c->x_start = previous_end + ((s * U) >> 5) + t->column_gap;
        c->x_end = c->x_start + width;
      }
      previous_end = c->x_end;
    }
    // The head texts: the content width and head height grow to hold them.
    char label[5] = {};
    // The name is copied as four bytes that need not be terminated; the fifth byte of the label
    // stays zero and ends it.
    if (level->column) std::memcpy(label, level->column->content_name, 4);
    const Rect id = text_size(t, t->code_head_hilight, label);
    const Rect name = text_size(t, t->code_head_text, level->name ? level->name : "");
    const Rect flags = text_size(t, t->code_head_text, c->flag_text);
    const int32_t pad = std::max(2, t->column_gap + 1);
    c->id_x = t->column_width + pad;
    c->id_end = c->id_x + (id.x2 - id.x1) + pad;
    c->name_x = c->id_end + pad;
    const int32_t text_height = std::max(id.y2 - id.y1, name.y2 - name.y1);
    // Taking off the top of the extent turns the wanted upper edge into a drawing position: with
    // head_pad 2 and a top of -9, the text is drawn at 3 + 9 = 12.
    c->id_y = t->head_pad + 1 - id.y1;
    c->name_y = t->head_pad + 1 - name.y1;
    const int32_t need = std::max(c->name_x + (name.x2 - name.x1), flags.x2 - flags.x1) + pad +
                         t->sizer_width;
    // May exceed the column's own extent when the head texts need more room; x_end does not grow
    // with it.
    c->content_width = std::max(c->x_end - c->x_start, need);
    const int32_t tag_height = c->flag_text[0] ? (flags.y2 - flags.y1) : 0;
    c->head_height = std::max(t->header_height, text_height + tag_height + 2 * t->head_pad + 4);
  }
}

// Finds the note of one frame in the attribute's data: a big-endian count, that many big-endian
// frame numbers, then as many zero-terminated texts in the same order. Null means no note or data
// that does not hold together. The result points into the attribute itself, so it is good only as
// long as that data stays.
const char* level_row_note(ExposureColumn* column, uint32_t frame) {
  if (!column) return nullptr;
  auto* data = static_cast<uint8_t*>(column_attribute_find(column, 'A', 2));
  if (!data) return nullptr;
  const uint32_t size = attribute_header(data)->size;
  if (size < 4) return nullptr;
  const uint32_t n = be32_read(data);
  // Dividing the size, rather than multiplying the count, keeps a huge count from overflowing.
  // With a size of 20 at most 4 frame numbers fit.
  if (n > (size - 4) / 4) return nullptr;
  const uint8_t* texts = data + 4 + 4 * uint64_t(n);
  const uint8_t* end = data + size;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t f = be32_read(data + 4 + 4 * i);
    // The frame numbers are taken as ascending, so the first larger one ends the search.
    if (f > frame) return nullptr;
    // A text has to end inside the data before it is returned or stepped over.
    const uint8_t* z = static_cast<const uint8_t*>(std::memchr(texts, 0, size_t(end - texts)));
    if (!z) return nullptr;
    if (f == frame) return reinterpret_cast<const char*>(texts);
    texts = z + 1;
  }
  return nullptr;
}

// Sets last_row to the last row that is at least partly visible and last_row_cut to the pixels of
// it below the edge. With rows of 20, an offset of 5 and a height of 100, 105 pixels are covered
// by 6 rows: last_row is first_row + 5 and 15 pixels are cut.
void xsheet_table_rows_fit(XsheetTable* t) {
  const Rect in = xsheet_table_inner(t);
  const int32_t h = in.y2 - in.y1 - t->header_height;
  if (t->row_height <= 0 || h <= 0) {
    t->last_row = t->first_row;
    t->last_row_cut = t->row_height - t->first_row_offset;
    return;
  }
  const int32_t covered = t->first_row_offset + h;
  const int32_t rows = (covered + t->row_height - 1) / t->row_height;
  t->last_row = t->first_row + uint32_t(rows - 1);
  t->last_row_cut = rows * t->row_height - covered;
}

Status xsheet_table_relayout(XsheetTable* t) {
  Status status = STATUS_OK;
  t->flags &= ~kTableEditRectPending;
  const int32_t w = t->gadget.box.rect.x2 - t->gadget.box.rect.x1;
  const int32_t h = t->gadget.box.rect.y2 - t->gadget.box.rect.y1;
  t->gadget.hit_x0 = t->margin_x;
  t->gadget.hit_y0 = t->margin_y;
  t->gadget.hit_x1 = w - t->margin_x;
  t->gadget.hit_y1 = h - t->margin_y;
  // Without columns the rows are measured afresh; with columns the earlier row metrics are kept
  // unless there are none. A single-level table that has no columns ends here, before any watcher,
  // bar or ruler is touched.
  if (!t->columns) {
    xsheet_table_measure_rows(t);
    if (t->flags & kTableSingleLevel) return STATUS_OK;
  } else if (t->row_height == 0) {
    xsheet_table_measure_rows(t);
  }
  const int32_t k = gui_unscale(t->row_height - 4 * t->cell_pad_y);
  if (theme_complexity(t->code_cell_text) > 1 && k > 3) {
    t->cell_text_x = k + 4 * t->cell_pad_x;
    t->flags |= kTableKindMarks;
  } else {
    t->cell_text_x = 2 * t->cell_pad_x;
    t->flags &= ~kTableKindMarks;
  }
  t->cell_text_y = t->cell_pad_y;
  if (theme_complexity(t->code_sheet | 8) > 1) t->flags |= kTableGraphicCells;
  else t->flags &= ~kTableGraphicCells;

  if (t->xsheet) {
    // Relayout runs many times, and watcher_owner keeps the table from being added to the
    // x-sheet's watchers twice.
    if (!t->watcher_owner) {
      xsheet_watcher_add(&t->xsheet_watcher, t->xsheet);
      t->xsheet_watcher.change = xsheet_table_levels_changed;
      t->xsheet_watcher.flags = kXsheetWatchLevels;
      t->watcher_owner = t;
    }
    if (!t->columns) {
      t->hover_column = t->cursor_column = nullptr;
      selection_drop(t);
      status = columns_build(t);
      if (status == STATUS_OK) xsheet_table_measure_columns(t->columns, 0);
    }
    t->row_count = longest_column(t);
    // A fresh list has no cursor. It goes to the column whose level carries the keep flag, set by
    // xsheet_table_levels_changed around its call, or else to the first column.
    if (!t->cursor_column && t->columns) {
      TableColumn* pick = t->columns;
      for (TableColumn* c = t->columns; c; c = c->next) {
        if (column_level(c)->flags & kKeepCursor) {
          pick = c;
          break;
        }
      }
      t->cursor_column = pick;
      pick->flags |= kColumnCursor;
      t->flags |= kTableCursorColumnChanged | kTableCursorRowChanged;
    }
    // Follows the choice above, which may have fallen on a hidden column.
    hidden_column_leave(t);
    // Rows may have become lower since the offset was set; it has to stay below one row height for
    // xsheet_table_rows_fit.
    if (t->row_height > 0 && t->first_row_offset >= t->row_height) t->first_row_offset = t->row_height - 1;
    xsheet_table_rows_fit(t);
    if (t->cursor_column && (t->flags & kTableCursorShown)) {
      // Revealing the cursor may scroll sideways; the callback runs only when scroll_x really
      // changed, and gets the old value.
      const int32_t old = t->scroll_x;
      xsheet_table_reveal_cursor(t);
      if (t->scroll_x != old && t->on_hscroll) t->on_hscroll(t, old);
    }
    // The partner shows the same rows as the active table.
    if ((t->flags & kTableActive) && t->partner) {
      XsheetTable* p = t->partner;
      p->first_row = t->first_row;
      p->first_row_offset = t->first_row_offset;
      p->last_row = t->last_row;
      p->last_row_cut = t->last_row_cut;
    }
  } else {
    selection_drop(t);
    columns_free(t);
    // With no x-sheet nothing may point at a column any more, and the row range is reset to a
    // plain starting state.
    t->cursor_column = t->hover_column = t->edit_column = t->boundary_column = nullptr;
    t->first_row = 0;
    t->last_row = 1;
    t->first_row_offset = 0;
    t->last_row_cut = 0;
  }
  if (t->hscrollbar) {
    xsheet_table_scrollbars_update(t);
    if (5 * t->margin_x + 4 < t->gadget.hit_x1) t->hscrollbar->gadget.flags &= ~uint64_t(0x40000);
    else t->hscrollbar->gadget.flags |= 0x40000;
    scroller_update(t->hscrollbar);
  }
  // Only the active table writes the bar and the rulers' position, so a partner that is laid out
  // does not overwrite them. The bar is activated right after its values are set, which is why
  // they are set without a separate notice.
  if (t->flags & kTableActive) {
    if (t->vscrollbar) {
      vertical_bar_values(t, false);
      notify_activate(&t->vscrollbar->gadget);
    }
    rulers_take(t);
  }
  // Comes after rulers_take, because the ruler's relayout reads the value record filled there.
  for (FrameRuler* r : {t->ruler_a, t->ruler_b})
    if (r) ruler_fit(t, r);
  xsheet_table_repaint(t, nullptr);
  return status;
}

namespace {

// The vertical bar's values; the bar is told only when one changed (and `tell` is set).
void vertical_bar_values(XsheetTable* t, bool tell) {
  if (!t->vscrollbar || t->row_height == 0) return;
  auto* v = static_cast<RangeValue*>(t->vscrollbar->gadget.value);
  if (!v) return;
  const uint32_t rows = std::max<uint32_t>(1, t->last_row - t->first_row);
  uint32_t position, total, visible;
  // The bar counts in pixels while the whole length stays under about ten million of them, and in
  // rows beyond that. With rows of 20 the change comes at 500000 rows. kTableBarPixels records
  // which unit the stored values are in.
  if (t->cursor_column && uint64_t(t->row_count) < uint64_t(10000000 / t->row_height)) {
    t->flags |= kTableBarPixels;
    position = t->first_row * uint32_t(t->row_height) + uint32_t(t->first_row_offset);
    total = t->row_count * uint32_t(t->row_height);
    const Rect in = xsheet_table_inner(t);
    visible = uint32_t(std::max(1, in.y2 - in.y1 - t->header_height));
  } else if (t->cursor_column) {
    t->flags &= ~kTableBarPixels;
    position = t->first_row;
    total = t->row_count;
    visible = rows;
  } else {
    // With no cursor column the visible part equals the total, so there is nothing to scroll.
    position = 0;
    total = visible = rows;
  }
  // Unchanged values send no notice.
  if (v->position == position && v->total == total && v->visible == visible) return;
  v->position = position;
  v->total = total;
  v->visible = visible;
  if (tell) notify_value(&t->vscrollbar->gadget);
}

}  // namespace

void xsheet_table_vertical_bar(XsheetTable* t) { vertical_bar_values(t, true); }

void xsheet_table_levels_changed(XsheetWatcher* watcher, ColumnEntry* level, const uint32_t*) {
  // The watcher is a member of the table, so stepping back by its offset gives the table.
  XsheetTable* t = reinterpret_cast<XsheetTable*>(reinterpret_cast<char*>(watcher) -
                                                  offsetof(XsheetTable, xsheet_watcher));
  // The cursor's place is remembered on the level, because the columns are about to be freed and
  // made anew. While the table itself is adding levels the new level gets the cursor, otherwise
  // the level that had it. The flag lives only for the relayout below.
  ColumnEntry* keep = nullptr;
  if (level && (t->flags & kTableAddingLevels)) keep = level;
  else if (t->cursor_column) keep = column_level(t->cursor_column);
  if (keep) keep->flags |= kKeepCursor;
  if (!t->columns) t->flags |= kTableCursorShown;
  // The selection's column is dropped before the columns are freed.
  selection_drop(t);
  columns_free(t);
  t->hover_column = t->cursor_column = t->edit_column = t->boundary_column = nullptr;
  // An inactive table is left without columns; the next relayout builds them.
  if (t->gadget.flags & GADGET_ACTIVE) xsheet_table_relayout(t);
  if (keep) keep->flags &= ~kKeepCursor;
}

void xsheet_table_column_gone(TableColumn* c) {
  XsheetTable* t = c->table;
  if (!t) return;
  if (c->flags & kColumnHover) {
    c->flags &= ~kColumnHover;
    t->hover_column = nullptr;
    t->hover_part = 0;
  }
  if (t->edit_column == c) t->edit_column = nullptr;
  if (t->selection_column == c) selection_drop(t);
  if (t->boundary_column == c) t->boundary_column = nullptr;
  if (c->flags & kColumnCursor) {
    // The neighbour is looked up while this column is still linked, and the cursor pointer is
    // cleared before the move so that it no longer leads to the column that is going. With no
    // column shown the move is given null.
    c->flags &= ~kColumnCursor;
    TableColumn* to = shown_neighbour(c);
    t->cursor_column = nullptr;
    xsheet_table_move_cursor(t, to, t->cursor_row);
    // When the cursor has moved on, the focus stays with the table and the block below is skipped;
    // it empties the focus slot only if no neighbour was found.
    if (to) c->flags &= ~kColumnFocusA;
  }
  if ((c->flags & kColumnFocusA) && (t->flags & kTableFocused)) {
    if (t->focus_slot) *t->focus_slot = nullptr;
    t->flags &= ~uint64_t(0x380);
  }
  // Unlink; the strip the column held is painted over the whole inner height.
  *c->link = c->next;
  if (c->next) {
    c->next->previous = c->previous;
    c->next->link = c->link;
  }
  // The strip is worked out from the column's extent, so it has to be taken before the delete. The
  // remaining columns keep their places until they are measured again.
  const Rect in = xsheet_table_inner(t);
  int32_t a = xsheet_table_window_x(t, c->x_start), b = xsheet_table_window_x(t, c->x_end);
  if (a > b) std::swap(a, b);
  Rect strip = {std::max(a, in.x1), in.y1, std::min(b, in.x2), in.y2};
  c->table = nullptr;
  // The watcher is not freed here. With its word at zero, its callbacks find no column and do
  // nothing.
  c->watcher->words[0] = 0;
  delete c;
  if (strip.x1 < strip.x2) xsheet_table_repaint(t, &strip);
}

void xsheet_table_column_changed(TableColumn* c) {
  XsheetTable* t = c->table;
  if (!t) return;
  ColumnEntry* level = column_level(c);
  ExposureColumn* e = level->column;
  // The low four bits of the level's flags tell what changed. Head changes are handled first, then
  // the mode, then the contents of the rows.
  const uint32_t change = level->flags & 0xF;
  const bool head_update = e && (e->flags & kColumnGroupsChanged);
  auto head_repaint = [t, c] {
    const Rect in = xsheet_table_inner(t);
    int32_t a = xsheet_table_window_x(t, c->x_start), b = xsheet_table_window_x(t, c->x_end);
    if (a > b) std::swap(a, b);
    Rect head = {std::max(a, in.x1), in.y1, std::min(b, in.x2),
                 std::min(in.y2, in.y1 + t->header_height)};
    if (head.x1 < head.x2) xsheet_table_repaint(t, &head);
  };
  // Answers true when the table was laid out again (nothing more to do here).
  auto enable_sync = [t, c, level]() -> int {
    // Gives 0 when the enabled state is as before, 1 when it flipped but the columns keep their
    // places, and 2 when disabled levels are hidden, so that every column was placed again and the
    // table updated.
    const bool on = level_enabled(level);
    if (on == ((c->flags & kColumnEnabled) != 0)) return 0;
    c->flags ^= kColumnEnabled;
    if (t->flags & kTableHideDisabled) {
      xsheet_table_measure_columns(t->columns, 0);
      xsheet_table_update(t);
      return 2;
    }
    return 1;
  };
  if (change || head_update) {
    // When bits 0x2 and 0x4 are the only ones set, the head texts need no new measuring, and the
    // head is repainted only if its state or flag text calls for it.
    if (!head_update && !(change & ~0x6u)) {
      if (change & 0x2) {
        const int r = enable_sync();
        if (r == 2) return;
        if (r == 1) head_repaint();
      } else if ((level->flags & kLevelFromTemplate) &&
                 level_flag_string(level, c->flag_text) == STATUS_OK) {
        head_repaint();
      }
    } else {
      if (enable_sync() == 2) return;
      // One column is measured for its head only, so neither its own position nor its neighbours'
      // change.
      xsheet_table_measure_columns(c, 1);
      head_repaint();
    }
  }
  if (level->settings[6] != c->mode && (t->flags & kTableFancy)) {
    c->mode = level->settings[6];
    xsheet_table_repaint_rows(t, c, t->first_row, 0);
  }
  // Replaced contents make the change window useless; the column is repainted from the first
  // visible row.
  if (level->flags & kLevelContentsReplaced) {
    xsheet_table_repaint_rows(t, c, t->first_row, 0);
    return;
  }
  if (!e || !(e->flags & kColumnWindowSet)) return;
  const uint32_t d = e->window.start;
  const bool length_changed = e->window.inserted != e->window.deleted || (e->flags & kColumnRunsJoined);
  if (length_changed) {
    // Example with start 10, 5 frames deleted and 2 inserted, so delta is -3: a selection of
    // 12..20 becomes 10..17, its first frame held at the start of the change. A selection of
    // 11..12 would end at 9, before the change, and is dropped. The arithmetic is signed and 64
    // bits wide, so going below zero does not wrap.
    const int64_t delta = int64_t(e->window.inserted) - int64_t(e->window.deleted);
    // A frame after the change moves with it; one that falls before d was deleted with it.
    auto moved = [delta](uint32_t v) { return int64_t(v) + delta; };
    // A change flagged as the column's own commit leaves the selection where it is.
    if ((c->flags & kColumnSelected) && !(c->flags & kColumnOwnCommit)) {
      if ((t->flags & kTableSelecting) && t->selection_anchor != 0xFFFFFFFFu && t->selection_anchor > d)
        t->selection_anchor = uint32_t(std::max<int64_t>(d, moved(t->selection_anchor)));
      bool gone = false;
      if (t->selection_last >= d) {
        gone = moved(t->selection_last) < int64_t(d);
        t->selection_last = uint32_t(std::max<int64_t>(d, moved(t->selection_last)));
        t->flags |= kTableSelectionChanged;
      }
      if (t->selection_first > d) {
        t->selection_first = uint32_t(std::max<int64_t>(d, moved(t->selection_first)));
        t->flags |= kTableSelectionChanged;
      }
      if (gone || t->selection_last < t->selection_first) selection_drop(t);
    }
    const uint32_t before = t->row_count;
    // The longest column is searched again because another one may now decide the row count; the
    // bar hears of it only if the count changed.
    t->row_count = longest_column(t);
    if (t->row_count != before) vertical_bar_values(t, true);
  }
  const uint32_t from = d > 0 ? d - 1 : 0;
  // Set only around the repaint calls below and cleared after them.
  t->flags |= kTableWholeRuns;
  // After a change of length all later rows have moved, so the call passes 0 instead of a row
  // count; graphic cells are treated the same way.
  if (length_changed || (t->flags & kTableGraphicCells)) {
    xsheet_table_repaint_rows(t, c, from, 0);
  } else {
    // The changed rows and one on either side: start 10 and length 4 give 6 rows from 9 to 14. At
    // start 0 there is no row before, so one fewer is counted.
    xsheet_table_repaint_rows(t, c, from, e->window.length + (d > 0 ? 1 : 0) + 1);
  }
  t->flags &= ~kTableWholeRuns;
}
