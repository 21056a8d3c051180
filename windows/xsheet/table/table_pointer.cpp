// The pointer over the table: which part of a head or which cell or run boundary lies under
// it, timing a run by dragging its boundary (one change step, taken back and made again at
// every move, with the other levels kept by the entry mode), and the level width set by
// dragging a head's sizer.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "display/draw_target.h"
#include "gui/rect_ops.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"
#include "gui/window_paint.h"
#include "scene/attribute_chain.h"
#include "scene/change_history.h"
#include "scene/column_edits.h"
#include "scene/run_blocks.h"
#include "scene/scene_change.h"
#include "scene/scene_notify.h"
#include "windows/xsheet/level_structure_undo.h"
#include "windows/xsheet/table/table_input.h"

namespace {

// A null column gives null, so callers can test the result once instead of testing the column
// first.
ExposureColumn* exposure_of(const TableColumn* c) { return c ? column_level(c)->column : nullptr; }

// Puts an empty run of n frames at frame 0 (an empty first run is lengthened instead).
uint32_t empty_head_insert(ExposureColumn* e, uint32_t n) {
  // Two empty runs never end up side by side at the head: an empty run already there (code 0)
  // grows by n, and a new run goes in before any other. The return value is the number of frames
  // really added, 0 when a store call fails, and the drag uses it as the new boundary row.
  ColumnCursor cursor;
  if (column_cursor_init(&cursor, e, 0) != STATUS_OK) return 0;
  const ExposureRun* first = column_cursor_run(&cursor);
  if (first && first->code == 0) {
    if (column_run_extend(&cursor, n) != STATUS_OK) return 0;
  } else {
    const ExposureRun run = {n, 0};
    if (column_insert_runs(&cursor, &run, 1) != STATUS_OK) return 0;
  }
  return n;
}

// Lengthens the run that holds the frame, which moves everything after it down by n. A frame at or
// past the end of the column changes nothing and gives 0.
uint32_t extend_at(ExposureColumn* e, uint32_t frame, uint32_t n) {
  ColumnCursor cursor;
  if (frame >= e->total_length || column_cursor_init(&cursor, e, frame) != STATUS_OK) return 0;
  return column_run_extend(&cursor, n) == STATUS_OK ? n : 0;
}

// Returns how many frames really went, measured from the column's total before and after, since
// the request is cut off at the column's end. The check on frame comes first and keeps before -
// frame from wrapping.
uint32_t delete_at(ExposureColumn* e, uint32_t frame, uint32_t n) {
  ColumnCursor cursor;
  if (frame >= e->total_length || column_cursor_init(&cursor, e, frame) != STATUS_OK) return 0;
  const uint32_t before = e->total_length;
  column_delete_frames(&cursor, std::min(n, before - frame));
  return before - e->total_length;
}

// Shortens the run after the one that holds a frame by up to n frames, keeping one. The frame
// lies in the run a drag has just grown, which may start at that frame.
void next_run_shorten(ExposureColumn* e, uint32_t frame, uint32_t n) {
  ColumnCursor cursor;
  if (frame >= e->total_length || column_cursor_init(&cursor, e, frame) != STATUS_OK) return;
  const ExposureRun* run = column_cursor_run(&cursor);
  if (!run) return;
  // Frame less its offset is the run's start, and adding the length gives the start of the next
  // run. For frame 6 in a run of 6 frames starting at 4, the offset is 2 and next is 10.
  const uint32_t next = frame - cursor.offset + run->length;
  if (next >= e->total_length || column_cursor_init(&cursor, e, next) != STATUS_OK) return;
  run = column_cursor_run(&cursor);
  // The zero test keeps length - 1 from wrapping on an unsigned zero. A next run of one frame
  // gives nothing up.
  const uint32_t cut = run ? std::min(n, run->length > 0 ? run->length - 1 : 0) : 0;
  if (cut) column_delete_frames(&cursor, cut);
}

}  // namespace

int32_t xsheet_table_strip_x(const XsheetTable* t, int32_t x) {
  const Rect in = xsheet_table_inner(t);
  // Mirrored, the last pixel of the cell area shows strip position scroll_x.
  if (t->flags & kTableRightToLeft) return t->scroll_x + (in.x2 - 1 - x);
  return t->scroll_x + (x - in.x1);
}

// An offset of 0 means that a run starts at this frame. The row just past the last frame also
// gives 0, so the end of a column counts as a boundary; rows further down give their distance from
// the end.
uint32_t column_run_offset(ExposureColumn* e, uint32_t frame) {
  if (!e) return 0;
  if (frame >= e->total_length) return frame - e->total_length;
  ColumnCursor cursor;
  if (column_cursor_init(&cursor, e, frame) != STATUS_OK) return 0;
  return cursor.offset;
}

// With tracking set, a pointer over the heads is still turned into a row, so a drag can go on
// above the first visible row. A position over no column leaves the column null and the part 0.
TableHit xsheet_table_hit(const XsheetTable* t, int32_t x, int32_t y, bool tracking) {
  const int32_t sx = xsheet_table_strip_x(t, x);
  const Rect in = xsheet_table_inner(t);
  TableHit hit = {nullptr, 0, 0, 0, sx, false};
  for (TableColumn* c = t->columns; c; c = c->next) {
    if (sx >= c->x_start && sx < c->x_end) {
      hit.column = c;
      hit.offset = sx - c->x_start;
      break;
    }
  }
  const int32_t cells_top = in.y1 + t->header_height;
  if (y < cells_top && !tracking) {
    hit.in_head = true;
    if (!hit.column) return hit;
    const TableColumn* c = hit.column;
    const int32_t d = hit.offset, w = c->x_end - c->x_start;
    // The order of the tests decides overlaps: in a column too narrow for both sizers the left one
    // wins, and both win over the box and the names.
    if (d < t->sizer_width) hit.part = kPartLeftSizer;
    else if (d >= w - t->sizer_width) hit.part = kPartRightSizer;
    else if (d < t->column_width) hit.part = kPartEnableBox;
    else if (d < c->id_end) hit.part = kPartIdentifier;
    else hit.part = kPartName;
    return hit;
  }
  if (!hit.column || t->row_height <= 0) return hit;
  const int32_t rh = t->row_height;
  const int32_t yy = y - cells_top + t->first_row_offset;
  uint32_t f;
  if (yy < 0) {
    // Rows above the visible area count back from first_row and stop at 0. With rows 16 high,
    // first_row 10 and yy -40, up is 2 and the frame is 8.
    const uint32_t up = uint32_t(-yy / rh);
    f = up > t->first_row ? 0 : t->first_row - up;
  } else {
    f = t->first_row + uint32_t(yy / rh);
  }
  hit.frame = f;
  hit.part = kPartCell;
  ExposureColumn* e = exposure_of(hit.column);
  if (yy >= 0 && f < t->last_row && e && f <= e->total_length) {
    const int32_t r = yy % rh;
    // A band at the top of the row means the boundary above it, a thinner one at the bottom the
    // boundary below it. With rows 16 high, r from 0 to 2 gives f and r of 15 gives f + 1; below
    // 16 high, rh >> 4 is 0 and the bottom band vanishes.
    int64_t b = -1;
    if (r <= (rh >> 3)) b = f;
    else if (r >= rh - (rh >> 4)) b = int64_t(f) + 1;
    if (b >= 0) {
      // The first row of a selection can be grabbed even in the middle of a run, which lets the
      // selected block be dragged as a whole.
      const bool selection_edge = t->selection_column == hit.column && t->selection_first == uint32_t(b);
      if (selection_edge || (uint32_t(b) <= e->total_length && column_run_offset(e, uint32_t(b)) == 0)) {
        hit.part = kPartCell | kPartBoundary;
        hit.frame = uint32_t(b);
      }
    }
  }
  return hit;
}

// Called after the dragged column has changed by b frames; a is the row to work from. Overwriting
// makes up for the change further down the same column, while the sync modes repeat it in the
// other columns. Any other mode leaves the rest as it is.
void xsheet_table_boundary_ripple(XsheetTable* t, ColumnEntry* level, uint32_t column_flags,
                                  uint32_t a, uint32_t b, int shortening) {
  if (b == 0 || !t->entry_mode) return;
  ExposureColumn* e = level->column;
  if (!e) return;
  const bool selected = (column_flags & kColumnSelected) != 0;
  const uint32_t span = selected ? t->selection_last - t->selection_first : 0;
  const uint32_t mode = t->entry_mode->choice;
  if (mode == kEntryOverwrite) {
    if (shortening) {
      // The frames taken out are given back to the run at a, or to the one holding the last
      // selected row, so what follows keeps its place.
      extend_at(e, a + span, b);
    } else if (!selected) {
      next_run_shorten(e, a, b);
    } else {
      delete_at(e, a + b + span + 2, b);
    }
    return;
  }
  if (mode != kEntrySyncAll && mode != kEntrySyncActives) return;
  // The mark keeps the dragged column out of the walk and lets an exposure column shown by several
  // table columns change once. It must be cleared on all of them afterwards, or the next walk
  // would skip them.
  e->flags |= kExposureWalkMark;
  for (TableColumn* c = t->columns; c; c = c->next) {
    ExposureColumn* other = exposure_of(c);
    if (!other || (other->flags & kExposureWalkMark)) continue;
    if (mode == kEntrySyncActives && !(c->flags & kColumnEnabled)) continue;
    other->flags |= kExposureWalkMark;
    if (shortening) delete_at(other, a, b);
    else if (t->boundary_row == 0 && !selected) {
      if (other->total_length) empty_head_insert(other, b);
    } else {
      extend_at(other, a, b);
    }
  }
  for (TableColumn* c = t->columns; c; c = c->next)
    if (ExposureColumn* other = exposure_of(c)) other->flags &= ~kExposureWalkMark;
  e->flags &= ~kExposureWalkMark;
}

// The boundary's starting row B stays fixed for the whole drag, and every move is worked out
// afresh from it. selection_anchor holds the row where the last step left the boundary, or
// kNoAnchor when there is no step to take back.
void xsheet_table_boundary_drag(XsheetTable* t, uint32_t f) {
  TableColumn* c = t->boundary_column;
  ExposureColumn* e = exposure_of(c);
  SceneRecord* scene = t->xsheet ? t->xsheet->scene : nullptr;
  if (!c || !e || !scene || f == t->selection_anchor) return;
  const bool selected = t->selection_column == c;
  const uint32_t B = t->boundary_row;
  ColumnEntry* level = column_level(c);
  // The step of the previous move is taken back first.
  const bool undone = t->selection_anchor != kNoAnchor;
  if (undone) {
    // The selection travelled with the boundary, so it goes back by the same distance before the
    // new step is made.
    const int64_t shift = int64_t(t->selection_anchor) - int64_t(B);
    xsheet_undo(scene, nullptr, nullptr);
    t->selection_anchor = kNoAnchor;
    if (selected) {
      t->selection_first = uint32_t(int64_t(t->selection_first) - shift);
      t->selection_last = uint32_t(int64_t(t->selection_last) - shift);
    }
  } else if (selected && t->selection_first != B) {
    xsheet_table_selection_clear(t);
  }
  // Tested again because the selection may just have been cleared.
  const bool holds = t->selection_column == c;
  uint32_t present = B;
  uint32_t moved = 0;  // frames this move added or deleted
  if (B == 0) {
    if (f > 0) moved = empty_head_insert(e, f);
    present = moved;
    xsheet_table_boundary_ripple(t, level, c->flags, 0, moved, 0);
  } else {
    ColumnCursor cursor;
    // B - 1 is the last frame above the boundary, so the cursor stands in the run whose end is
    // being dragged.
    if (column_cursor_init(&cursor, e, B - 1) == STATUS_OK) {
      if (f >= B) {
        const uint32_t n = f - B;
        if (n && column_run_extend(&cursor, n) == STATUS_OK) moved = n;
        present = B + moved;
        xsheet_table_boundary_ripple(t, level, c->flags, B - 1, moved, 0);
      } else {
        uint32_t n = B - f;
        if (!holds) {
          const ExposureRun* run = column_cursor_run(&cursor);
          const uint32_t run_start = (B - 1) - cursor.offset;
          const uint32_t length = run ? run->length : 0;
          const bool empty_head = run && run_start == 0 && run->code == 0;
          // Without a selection the run keeps one frame, but an empty run at the head may vanish
          // altogether. A run on frames 6 to 9 with B 10 and f 3 asks for 7, gets 3, and the
          // boundary stops at 7. With a selection the cut may reach through several runs.
          n = std::min(n, empty_head ? length : (length ? length - 1 : 0));
        }
        if (n) moved = delete_at(e, B - n, n);
        present = B - moved;
        xsheet_table_boundary_ripple(t, level, c->flags, present, moved, 1);
      }
    }
  }
  if (!moved) {
    // Back at the boundary's own row, or the run can give no more: this move made no step, so
    // the next one takes none back (taking back the newest step would undo earlier work).
    scene_commit_pending(scene);
    if (undone) xsheet_table_repaint(t, nullptr);
    return;
  }
  // This is the row actually reached, which can differ from f when the run was too short.
  t->selection_anchor = present;
  if (t->selection_column == c) {
    const int64_t shift = int64_t(present) - int64_t(B);
    t->selection_first = uint32_t(int64_t(t->selection_first) + shift);
    t->selection_last = uint32_t(int64_t(t->selection_last) + shift);
    t->flags |= kTableSelectionChanged;
  }
  scene->history.edit_frame = int32_t(B);
  // The flag is up just for the length of this commit.
  c->flags |= kColumnOwnCommit;
  scene_commit_pending(scene);
  c->flags &= ~kColumnOwnCommit;
  xsheet_table_repaint(t, nullptr);
}

// Without a message the pointer position stored by the last call is used again, so the indicator
// can follow the pointer first and the width be set later.
void xsheet_table_resize_apply(XsheetTable* t, MessageRecord* m) {
  TableColumn* c = t->hover_column ? t->hover_column : t->cursor_column;
  if (!c || !(t->hover_part & (kPartLeftSizer | kPartRightSizer)) || t->column_width <= 0) return;
  ColumnEntry* level = column_level(c);
  if (m) {
    t->drag_pointer_x = xsheet_table_strip_x(t, m->x) - t->drag_anchor_x;
  }
  // The width bytes as they would be: a level without a width of its own gets the attribute
  // only once the press changes it.
  auto* data = static_cast<uint8_t*>(level_attribute_find(level, 'A', 1));
  uint8_t width[4] = {32, 0, 0, 0};
  if (data) std::memcpy(width, data, sizeof width);
  // Widths are stored in 32nds of column_width and held to 0 to 255 to fit a byte. With a
  // column_width of 20, 30 pixels become 48.
  auto to_32nds = [t](int32_t v) { return v <= 0 ? 0 : std::min(255, v * 32 / t->column_width); };
  bool changed = false;
  if (t->hover_part & kPartLeftSizer) {
    const int32_t previous_end = c->previous ? c->previous->x_end : 0;
    const int32_t v = to_32nds(t->drag_pointer_x - previous_end - t->column_gap);
    changed = width[1] != v;
    width[1] = uint8_t(v);
  } else {
    int32_t v = to_32nds(t->drag_pointer_x + t->sizer_width - c->x_start - 2 * t->column_width);
    const int32_t old = width[0];
    // The width sticks at 32, one whole column_width. With a sizer of 4, a width of 32 stays put
    // for values from 29 to 35, and a move across 32 from either side, such as 40 to 20, stops
    // there first.
    const int32_t low = 32 - t->sizer_width, high = 31 + t->sizer_width;
    if (old == 32 && v > low && v <= high) v = 32;
    else if (old > 32 && v < 32) v = 32;
    else if (old < 32 && v > 32) v = 32;
    changed = old != v;
    width[0] = uint8_t(v);
  }
  if (!changed) return;
  if (!(t->flags & kTableWidthRecorded)) {
    // One undo step for the press: the width it started from.
    level_width_record(level, data, level_undo_cursor_of(t));
    t->flags |= kTableWidthRecorded;
  }
  if (!data) data = static_cast<uint8_t*>(level_attribute_add(level, 4, 'A', 1));
  if (!data) return;
  std::memcpy(data, width, sizeof width);
  t->flags |= kTableRevealResized;
  scene_notify(t->xsheet->scene, 3, level, 'A', 1);
  // The store tells only the scene's watchers: the table and its partner measure the widths.
  for (XsheetTable* table : {t, t->partner}) {
    if (!table) continue;
    xsheet_table_measure_columns(table->columns, 0);
    if (table->gadget.flags & GADGET_ACTIVE) xsheet_table_relayout(table);
  }
}

// The level must already be linked, since its back_link is followed at once. A back_link is the
// address of the pointer that leads to an entry, so the head of the list needs no special case.
TableColumn* xsheet_table_move_level(XsheetRecord* xsheet, TableColumn** columns, ColumnEntry* level,
                                     ColumnEntry* after) {
  if (!xsheet || !level || level == after) return nullptr;
  // Unlinked from the level list and linked again after the level given (first when none).
  *level->back_link = level->next;
  if (level->next) level->next->back_link = level->back_link;
  // Taken after the unlinking, so that it points into the list without the level.
  ColumnEntry** link = after ? &after->next : &xsheet->levels;
  level->next = *link;
  level->previous = after;
  level->back_link = link;
  if (level->next) {
    level->next->previous = level;
    level->next->back_link = &level->next;
  }
  *link = level;
  xsheet_notify_levels(xsheet, nullptr);
  scene_begin_change(xsheet->scene);
  // The columns are read through the pointer after the notification, so a list rebuilt by it is
  // the one searched. Null means that no column shows the level.
  for (TableColumn* c = *columns; c; c = c->next)
    if (column_level(c) == level) return c;
  return nullptr;
}

void xsheet_table_resize_indicator(XsheetTable* t, MessageRecord* m) {
  WindowRecord* window = t->gadget.window;
  if (!window || !m) return;
  t->drag_pointer_x = xsheet_table_strip_x(t, m->x) - t->drag_anchor_x;
  const Rect in = xsheet_table_inner(t);
  window->overlay_painter = xsheet_table_resize_show;
  window->overlay_data = t;
  // The bar is centred on the pointer in window coordinates, while drag_pointer_x is kept in strip
  // coordinates, which scrolling and mirroring affect.
  const Rect bar = {m->x - t->sizer_width / 2, in.y1, m->x - t->sizer_width / 2 + t->sizer_width,
                    std::min(in.y2, in.y1 + t->header_height)};
  window_overlay_set(window, &bar);
}

int xsheet_table_resize_show(WindowRecord* window) {
  auto* t = static_cast<XsheetTable*>(window->overlay_data);
  if (!t) return 0;
  const Rect& r = window->overlay_rect;
  DrawStackEntry entry;
  draw_push(&entry, &window->target);
  if (theme_complexity(t->code_list) > 0) {
    const int32_t f = theme_frame(t->code_list), fv = theme_frame_scaled(t->code_list);
    Rect inner = {r.x1 + f, r.y1 + fv, r.x2 - f, r.y2 - fv};
    // A bar too thin for its frame gets an empty inner box at its corner instead of one with
    // crossed edges.
    if (rect_empty(inner)) inner = {r.x1, r.y1, r.x1, r.y1};
    box_fill_framed(&r, &inner, t->code_list | THEME_PLANE_SELECT, theme_style(t->code_list), t->code_list);
  } else {
    draw_set_colour(t->code_list | 3);
    draw_fill_rect(&r);
  }
  draw_pop();
  return 0;
}
