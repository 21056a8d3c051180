// The table's messages: drawing and activation, the pointer over heads and cells (the cursor,
// block selection by dragging from the cursor cell, timing a run by dragging its boundary, the
// enable box, renaming a level, grab scrolling), the lighting of its frame and the focus, the
// values of its own scroll bars and rulers, and the hand-over of keys and tips.
#include <algorithm>
#include <cstring>

#include "foundation/key_map.h"
#include "gui/gadget_draw_frame.h"
#include "gui/gadget_services.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/scroller.h"
#include "gui/text_input.h"
#include "gui/theme.h"
#include "gui/widget_support.h"
#include "gui/window_paint.h"
#include "scene/change_history.h"
#include "scene/column_edits.h"
#include "scene/scene_change.h"
#include "scene/scene_notify.h"
#include "windows/xsheet/level_property_undo.h"
#include "windows/xsheet/level_structure_undo.h"
#include "windows/xsheet/table/frame_ruler.h"
#include "windows/xsheet/table/table_input.h"
#include "windows/xsheet/table/xsheet_table.h"

namespace {

constexpr uint32_t kContextButtons = 0x100, kContextCells = 0x2000, kContextCheck = 0x4000;
constexpr uint32_t kContextSheet = 0x10000;
constexpr uint32_t kActionContextMenu = 0x109, kActionDrag = 0x1000, kActionDragOnly = 0x2001,
                   kActionForceHelp = 0x200E, kActionHalfOn = 0x4002, kActionNewLevel = 0x10022,
                   kActionNewLevelDup = 0x10023, kActionNewLevelGroup = 0x10024,
                   kActionSwapLevel = 0x10025;

// Hands a command to the owner window.
void to_owner_command(MessageRecord* m, uint32_t command) {
  m->code = MSG_CHANGED;
  std::memset(m->payload, 0, sizeof m->payload);
  std::memcpy(m->payload, &command, sizeof command);
  m->flags &= ~MF_NO_WINDOW;
}

bool pressed(const XsheetTable* t) { return (t->gadget.flags & GADGET_PRESS_GRAB) != 0; }

ExposureColumn* exposure_of(const TableColumn* c) { return c ? column_level(c)->column : nullptr; }

// Shift+click: a block from the cursor cell (from the first cell of the block the cursor
// started) to a cell of the cursor's column, copied as a finished block is.
void block_to(XsheetTable* t, TableColumn* c, uint32_t frame) {
  if (c != t->cursor_column) return;
  const uint32_t a = t->selection_column == c && t->selection_anchor != kNoAnchor ? t->selection_anchor : t->cursor_row;
  t->selection_anchor = a;
  xsheet_table_select_copy(t, c, std::min(a, frame), std::max(a, frame));
  t->selection_anchor = a;
}

// A grab scroll started on a cell and released without the sheet moving was a click: the
// button state that pans the sheet (Shift with the first button) is also the Shift+click.
void unmoved_grab_click(XsheetTable* t) {
  if (!(t->flags & kTableCellGrab)) return;
  t->flags &= ~kTableCellGrab;
  if (t->first_row != uint32_t(t->drag_first_row) || t->first_row_offset != t->drag_rows_offset ||
      t->scroll_x != t->drag_anchor_x)
    return;
  const TableHit pressed_at = xsheet_table_hit(t, t->drag_pointer_x, t->drag_pointer_y, false);
  const TableHit released_at = xsheet_table_hit(t, t->pointer_x, t->pointer_y, false);
  if (!pressed_at.column || pressed_at.in_head || pressed_at.column != released_at.column ||
      pressed_at.frame != released_at.frame)
    return;
  block_to(t, pressed_at.column, pressed_at.frame);
  if (t->selection_column) xsheet_table_set_cursor(t, pressed_at.column, pressed_at.frame);
}

// Ends the press state once the engine no longer reports the button held.
void press_end(XsheetTable* t) {
  if (t->flags & kTablePressTracked) {
    t->flags &= ~(kTablePressTracked | kTableInfoDrag | kTableMovingLevel);
    timer_stop(&t->press_timer);
    if (t->boundary_column) {
      t->boundary_column = nullptr;
    } else if (t->flags & kTableSelecting) {
      xsheet_table_select_copy(t, t->selection_column, t->selection_first, t->selection_last);
    }
  } else if (t->flags & kTableResizing) {
    t->flags &= ~(kTableResizing | kTableInfoDrag);
    if (WindowRecord* window = t->gadget.window) {
      if (window->overlay_painter == xsheet_table_resize_show) window_overlay_remove(window);
      window_redraw_rect(window, nullptr);
    }
    xsheet_table_resize_apply(t, nullptr);
    // The resized column was kept in view while it moved; the cursor's column is again.
    t->flags &= ~kTableRevealResized;
  } else if (t->flags & (kTableGrabScroll | kTableMovingLevel)) {
    if (t->flags & kTableGrabScroll) unmoved_grab_click(t);
    t->flags &= ~(kTableMovingLevel | kTableInfoDrag | kTableGrabScroll);
  } else {
    t->flags &= ~kTableInfoDrag;
  }
}

// Passes a message to the open in-place editor while the table holds the pointer; closes it
// when the editor lets go or asks to be closed. Answers true when the message ended there.
bool editor_route(XsheetTable* t, MessageRecord* m) {
  if (!(t->flags & kTableEditorOpen)) return false;
  auto* in = reinterpret_cast<InputGadget*>(t->edit_field);
  if (!in) return false;
  if (!(t->gadget.flags & GADGET_GRAB)) {
    xsheet_table_edit_close(t);
    return false;
  }
  // A press on the table off the editor takes the grab from it: the editor closes and the
  // press goes on to the cells. On the editor the press and its drag are the editor's.
  if (m->code == MSG_GRAB || ((m->code == MSG_MOTION || m->code == MSG_CURSOR) && pressed(t))) {
    const Rect& r = t->edit_rect;
    const bool over = m->x >= r.x1 && m->x < r.x2 && m->y >= r.y1 && m->y < r.y2;
    if (!over && m->code == MSG_GRAB) {
      in->gadget.flags &= ~GADGET_GRAB;
      xsheet_table_edit_close(t);
      return false;
    }
    if (!over) return false;
    input_handler(m, &in->gadget);
    m->code = 0;
    return true;
  }
  if (m->code != MSG_KEY) return false;
  in->input_flags &= ~(INPUT_ENDED | INPUT_CANCELLED);
  xsheet_table_editor_key(t, m);
  if (in->input_flags & INPUT_ENDED) {
    in->input_flags &= ~INPUT_ENDED;
    if (in->input_flags & INPUT_CANCELLED) {
      in->input_flags &= ~INPUT_CANCELLED;
      xsheet_table_edit_cancel(t);
    } else {
      t->flags |= kTableEntry;
      xsheet_table_edit_commit(t);
    }
    m->code = 0;
    return true;
  }
  // An editor that let go closes and enters what was typed.
  if (!(in->gadget.flags & GADGET_GRAB)) xsheet_table_edit_close(t);
  // A key the editor left alone (a cursor move) is the table's.
  if (m->code == MSG_KEY) return false;
  m->code = 0;
  return true;
}

void frame_lighting(XsheetTable* t, MessageRecord* m) {
  const bool fancy = theme_complexity(t->code_sheet) >= 2;
  if (m->code == MSG_HOVER) {
    if (!fancy) {
      t->gadget.flags &= ~GADGET_ASKS_CURSOR;
      return;
    }
    t->gadget.flags |= GADGET_ASKS_CURSOR;
  }
  const bool held = (t->gadget.flags & GADGET_GRAB) != 0;
  if (!held) {
    if (t->flags & kTableLit) {
      t->flags &= ~kTableLit;
      xsheet_table_repaint(t, nullptr);
    }
    return;
  }
  if (fancy && !(t->flags & kTableLit)) {
    t->flags |= kTableLit;
    xsheet_table_repaint(t, nullptr);
  }
  if (t->focus_slot && !(t->flags & kTableFocused) && t->cursor_column)
    xsheet_table_set_cursor(t, t->cursor_column, t->cursor_row);
}

void hover_clear(XsheetTable* t) {
  if (TableColumn* h = t->hover_column) h->flags &= ~kColumnHover;
  xsheet_table_set_hover(t, 0);
  t->hover_column = nullptr;
}

void grab_scroll(XsheetTable* t, int32_t x, int32_t y) {
  int64_t pixels = int64_t(t->drag_first_row) * t->row_height + t->drag_rows_offset - (y - t->drag_pointer_y);
  pixels = std::max<int64_t>(0, pixels);
  const uint32_t first = t->row_height > 0 ? uint32_t(pixels / t->row_height) : 0;
  const int32_t offset = t->row_height > 0 ? int32_t(pixels % t->row_height) : 0;
  int32_t sx = t->scroll_x;
  if (!(t->flags & kTableSingleLevel)) {
    const int32_t dx = x - t->drag_pointer_x;
    sx = std::max(0, t->drag_anchor_x + ((t->flags & kTableRightToLeft) ? dx : -dx));
  }
  if (first == t->first_row && offset == t->first_row_offset && sx == t->scroll_x) return;
  const int32_t old_x = t->scroll_x, old_offset = t->first_row_offset;
  const uint32_t old_first = t->first_row;
  t->first_row = first;
  t->first_row_offset = offset;
  t->scroll_x = sx;
  xsheet_table_rows_fit(t);
  xsheet_table_rulers_follow(t);
  if (sx != old_x && t->on_hscroll) t->on_hscroll(t, old_x);
  xsheet_table_scroll_repaint(t, old_x, old_offset, old_first, 3);
  xsheet_table_partner_follow(t, 3);
}

void grab_scroll_start(XsheetTable* t, const MessageRecord* m) {
  t->drag_rows_offset = t->first_row_offset;
  t->drag_first_row = int32_t(t->first_row);
  t->drag_anchor_x = t->scroll_x;
  t->drag_pointer_x = m->x;
  t->drag_pointer_y = m->y;
  t->flags |= kTableGrabScroll;
  if (theme_complexity(widget_look(&t->gadget)) >= 2) t->gadget.cursor = 5;
}

// A press on a head zone; answers true when the levels changed (the columns were made again).
bool head_press(XsheetTable* t, MessageRecord* m, const TableHit& hit) {
  TableColumn* c = hit.column;
  ColumnEntry* level = column_level(c);
  switch (hit.part) {
    case kPartEnableBox: {
      if (keymap_lookup_buttons(m->flags, kContextCheck) == kActionHalfOn) {
        if (t->level_action) t->level_action(&t->level_action, level, nullptr, m->x, m->y, 1);
        break;
      }
      const uint32_t mask[4] = {1, 0, 0, 0}, value[4] = {1, 0, 0, 0};
      // One undo step, as every change of a level's groups.
      const LevelUndoCursor cursor = level_undo_cursor_of(t);
      level_undo_begin(t->xsheet, cursor.level, cursor.row);
      level_set_groups(level, mask, (c->flags & kColumnEnabled) ? nullptr : value);
      xsheet_notify_group_changes(t->xsheet);
      level_undo_end();
      break;
    }
    case kPartIdentifier:
      if (keymap_lookup_buttons(m->flags, kContextButtons) == kActionContextMenu && m->code == MSG_GRAB) {
        xsheet_table_open_menu(t, c, hit.part, t->cursor_row, m->x, m->y);
      } else if (t->level_action) {
        const uint32_t a = keymap_lookup_buttons(m->flags, 0);
        t->level_action(&t->level_action, level, m->sender, m->x, m->y, (a == 25 || a == 26) ? 1 : 0);
      }
      break;
    case kPartName:
      if (keymap_lookup_buttons(m->flags, kContextButtons) == kActionContextMenu && m->code == MSG_GRAB) {
        xsheet_table_open_menu(t, c, hit.part, t->cursor_row, m->x, m->y);
      } else {
        t->edit_mode = kEditRenameColumn;
        t->edit_column = c;
        xsheet_table_edit_place(t);
      }
      break;
    case kPartLeftSizer:
    case kPartRightSizer: {
      if (keymap_lookup_buttons(m->flags, kContextButtons) == kActionContextMenu) {
        xsheet_table_open_menu(t, c, hit.part, t->cursor_row, m->x, m->y);
        break;
      }
      const bool left = hit.part == kPartLeftSizer;
      const uint32_t binding = keymap_lookup_buttons(m->flags, kContextSheet);
      if (binding == kActionSwapLevel && (t->flags & kTableSingleLevel)) {
        to_owner_command(m, left ? 16 : 15);
        break;
      }
      if (!(t->flags & kTableSingleLevel)) {
        ColumnEntry* before = c->previous ? column_level(c->previous) : nullptr;
        ColumnEntry* after = left ? before : level;
        if (binding == kActionNewLevelGroup) {
          xsheet_table_add_level(t, after, level, nullptr, left ? 3 : 5);
          return true;
        }
        if (binding == kActionNewLevel || binding == kActionNewLevelDup) {
          xsheet_table_add_level(t, after, nullptr,
                                 binding == kActionNewLevelDup ? level->column : nullptr, left ? 2 : 4);
          return true;
        }
        if (binding == kActionSwapLevel) {
          // Past the nearest neighbour of non-zero width on that side.
          TableColumn* n = left ? c->previous : c->next;
          while (n && n->x_end == n->x_start) n = left ? n->previous : n->next;
          if (!n) break;
          xsheet_table_set_cursor(t, c, t->cursor_row);
          ColumnEntry* to = left ? (n->previous ? column_level(n->previous) : nullptr) : column_level(n);
          // One undo step for the press, however far the level then follows the pointer.
          level_move_record(level, level_undo_cursor_of(t));
          TableColumn* moved = xsheet_table_move_level(t->xsheet, &t->columns, level, to);
          if (moved && theme_complexity(t->code_sizer) >= 2) {
            // The level keeps following the pointer while the button is held. The move made
            // the columns anew, which dropped the hover: the sizer part is the moved column's
            // again, or the pointer would not be followed.
            t->hover_column = moved;
            moved->flags |= kColumnHover;
            xsheet_table_set_hover(t, hit.part);
            t->flags |= kTablePressTracked | kTableMovingLevel | (left ? kTableMovingLeft : kTableMovingRight);
            gadget_timer_restart(&t->press_timer, &t->gadget);
          }
          return true;
        }
      }
      t->drag_anchor_x = hit.part == kPartLeftSizer ? hit.offset : t->sizer_width + hit.offset - (c->x_end - c->x_start);
      t->flags = (t->flags | kTableResizing) & ~kTableWidthRecorded;
      if (theme_complexity(t->code_sizer) < 2) xsheet_table_resize_indicator(t, m);
      break;
    }
    default:
      break;
  }
  return false;
}

// Whether the pointer now lies over another row than the one it pressed, in the sheet as it is
// scrolled now.
bool pointer_left_pressed_row(const XsheetTable* t, const TableHit& hit) {
  const TableHit start = xsheet_table_hit(t, t->press_start_x, t->press_start_y, true);
  return start.column != hit.column || start.frame != hit.frame;
}

void cell_press(XsheetTable* t, MessageRecord* m, TableHit& hit) {
  TableColumn* c = hit.column;
  // A press where the pointer already rests: the cell part is taken off so that the press's
  // part is a change that moves the cursor.
  if (c == t->hover_column && hit.frame == t->hover_row) t->hover_part &= ~kPartCell;
  if (!pressed(t)) return;
  if (m->code == MSG_GRAB && keymap_lookup_buttons(m->flags, kContextButtons) == kActionContextMenu) {
    if (t->selection_column != c || hit.frame < t->selection_first || hit.frame > t->selection_last)
      xsheet_table_selection_clear(t);
    xsheet_table_set_cursor(t, c, hit.frame);
    xsheet_table_open_menu(t, c, kPartCell, hit.frame, m->x, m->y);
    return;
  }
  if (m->code == MSG_GRAB && !(t->flags & kTablePressTracked)) {
    const uint32_t binding = keymap_lookup_buttons(m->flags, kContextCells);
    if (binding == kActionForceHelp) t->flags |= kTableInfoDrag;
    else t->flags &= ~kTableInfoDrag;
    if (binding == kActionDragOnly) {
      grab_scroll_start(t, m);
      t->flags |= kTableCellGrab;
      return;
    }
  }
  if (!(t->flags & kTablePressTracked)) {
    t->flags |= kTablePressTracked;
    t->press_start_x = t->press_x;
    t->press_start_y = t->press_y;
    gadget_timer_restart(&t->press_timer, &t->gadget);
    if (hit.part == (kPartCell | kPartBoundary)) {
      t->boundary_column = c;
      t->boundary_row = hit.frame;
      t->selection_anchor = kNoAnchor;
    } else if (c == t->cursor_column && hit.frame == t->cursor_row && !(t->flags & kTableInfoDrag)) {
      if (hit.offset < t->column_width) {
        t->edit_mode = kEditNote;
        xsheet_table_edit_place(t);
        return;
      }
      xsheet_table_select_cursor_cell(t);
    } else if ((m->flags & (kInputShift | kInputControl)) == kInputShift && !(t->flags & kTableInfoDrag)) {
      block_to(t, c, hit.frame);
    } else {
      xsheet_table_selection_clear(t);
    }
  } else if (!t->boundary_column && (t->flags & kTableSelecting)) {
    const uint32_t a = t->selection_anchor;
    xsheet_table_select(t, c, std::min(a, hit.frame), std::max(a, hit.frame));
  } else if (!t->boundary_column && !(t->flags & kTableInfoDrag) && c == t->cursor_column &&
             hit.frame != t->cursor_row && pointer_left_pressed_row(t, hit)) {
    // A press on another cell put the cursor there; dragged on to other rows of the column it
    // makes a block from that cell. The pointer itself must have gone on: a press resting in
    // the rows at the bottom edge scrolls the sheet under it, which moves the cursor on but
    // makes no block of a click.
    const uint32_t a = t->cursor_row;
    xsheet_table_select_cursor_cell(t);
    xsheet_table_select(t, c, std::min(a, hit.frame), std::max(a, hit.frame));
  } else if (t->boundary_column) {
    xsheet_table_boundary_drag(t, hit.frame);
    return;
  }
  if (t->flags & kTableCursorShown) hit.part |= kPartCursorShown;
}

// A level moved by its sizer follows the pointer past the columns it crosses.
void level_follow(XsheetTable* t, int32_t x) {
  TableColumn* c = t->hover_column;
  const int32_t sx = xsheet_table_strip_x(t, x);
  ColumnEntry* level = column_level(c);
  TableColumn* moved = nullptr;
  const uint32_t part = t->hover_part;  // the sizer part, which the move drops with the columns
  // A level that has just moved one way goes back only once the pointer is back over the first
  // half of the column it passed: right after a sizer swap the pointer still lies over that
  // column's far end, where the level would otherwise jump back at the next tick.
  const auto middle = [](const TableColumn* n) { return n->x_start + (n->x_end - n->x_start) / 2; };
  if (sx < c->x_start) {
    if ((t->flags & kTableMovingRight) && c->previous && sx >= middle(c->previous)) return;
    t->flags &= ~kTableMovingRight;
    TableColumn* to = c;
    for (TableColumn* p = c->previous; p && p->x_end > sx; p = p->previous) to = p;
    if (to == c) {
      t->flags &= ~kTableMovingLeft;
      return;
    }
    moved = xsheet_table_move_level(t->xsheet, &t->columns, level, to->previous ? column_level(to->previous) : nullptr);
    t->flags |= kTableMovingLeft;
  } else if (sx >= c->x_end) {
    if ((t->flags & kTableMovingLeft) && c->next && sx < middle(c->next)) return;
    t->flags &= ~kTableMovingLeft;
    TableColumn* to = c;
    for (TableColumn* n = c->next; n && n->x_start <= sx; n = n->next) to = n;
    if (to == c) {
      t->flags &= ~kTableMovingRight;
      return;
    }
    moved = xsheet_table_move_level(t->xsheet, &t->columns, level, column_level(to));
    t->flags |= kTableMovingRight;
  }
  if (!moved) return;
  t->hover_column = moved;
  moved->flags |= kColumnHover;
  t->hover_part = 0;
  xsheet_table_set_hover(t, part);
}

// A cell-information drag: the owner's record takes the cell under the pointer and the
// message becomes a tip request for the owner.
void cell_info(XsheetTable* t, MessageRecord* m, const TableHit& hit) {
  CellInfo* info = t->info_out;
  ExposureColumn* e = exposure_of(hit.column);
  *info = CellInfo{0, 0, 0, 0, column_level(hit.column), m->x, m->y};
  ColumnCursor cursor;
  if (e && hit.frame < e->total_length && column_cursor_init(&cursor, e, hit.frame) == STATUS_OK) {
    if (const ExposureRun* run = column_cursor_run(&cursor)) {
      info->cell_code = run->code;
      info->resolved_code = column_resolve_code(e, run->code);
      info->run_offset = cursor.offset;
      info->run_length = run->length;
    }
  }
  m->code = MSG_TIP_REQUEST;
  m->flags &= ~MF_NO_WINDOW;
}

void hover_follow(XsheetTable* t, const TableHit& hit, uint32_t code) {
  if (hit.column != t->hover_column || hit.frame != t->hover_row) {
    if (TableColumn* old = t->hover_column) {
      old->flags &= ~kColumnHover;
      xsheet_table_set_hover(t, 0);
    }
    if (XsheetTable* p = t->partner; p && p->hover_column) {
      p->hover_column->flags &= ~kColumnHover;
      xsheet_table_set_hover(p, 0);
      p->hover_column = nullptr;
    }
  }
  t->hover_column = hit.column;
  t->hover_row = hit.frame;
  if (hit.column) hit.column->flags |= kColumnHover;
  xsheet_table_set_hover(t, hit.part);
  // While the pointer moves over the table the engine's timer is restarted, so that a tip
  // request for the part under it arrives once it rests (later while the table holds the grab).
  if (code == MSG_CURSOR && t->info_out)
    tip_timer_start(nullptr, &t->gadget, t->pointer_x, t->pointer_y, (t->gadget.flags & GADGET_GRAB) ? 4 : 1);
}

void pointer_message(XsheetTable* t, MessageRecord* m, uint32_t code) {
  if ((t->flags & kTableMenuOpen)) {
    hover_clear(t);
    return;
  }
  if (code != MSG_TIMER_STEP && code != MSG_TIMER_END) {
    t->pointer_x = m->x;
    t->pointer_y = m->y;
  }
  const int32_t x = t->pointer_x, y = t->pointer_y;
  if (t->flags & kTableMovingLevel) {
    if ((t->hover_part & (kPartLeftSizer | kPartRightSizer)) && t->hover_column) level_follow(t, x);
    return;
  }
  if (!(t->gadget.flags & GADGET_HOVER) && !pressed(t)) {
    hover_clear(t);
    return;
  }
  if (t->flags & kTableGrabScroll) {
    grab_scroll(t, x, y);
    return;
  }
  if (t->flags & kTableResizing) {
    if (code == MSG_MOTION) {
      if (theme_complexity(t->code_sizer) >= 2) xsheet_table_resize_apply(t, m);
      else xsheet_table_resize_indicator(t, m);
    }
    return;
  }
  TableHit hit = xsheet_table_hit(t, x, y, (t->flags & kTablePressTracked) != 0);
  if (!hit.column) {
    const bool press = !(t->flags & kTablePressTracked) && code == MSG_GRAB && pressed(t);
    if (press && hit.in_head && !(t->flags & kTableSingleLevel) && t->columns) {
      // A level in the gap: after the column before it.
      TableColumn* before = nullptr;
      for (TableColumn* c = t->columns; c && c->x_end <= hit.strip_x; c = c->next) before = c;
      xsheet_table_add_level(t, before ? column_level(before) : nullptr, nullptr, nullptr, 0);
    } else if (press && !hit.in_head && keymap_lookup_buttons(m->flags, 0x1000) == kActionDrag) {
      grab_scroll_start(t, m);
    }
    hover_clear(t);
    return;
  }
  if (hit.in_head) {
    t->press_x = x;
    t->press_y = y;
    if (code == MSG_MOTION || code == MSG_CURSOR) m->code = code;
    if (code == MSG_GRAB && pressed(t) && !(t->flags & (kTablePressTracked | kTableResizing | kTableGrabScroll)) &&
        head_press(t, m, hit))
      return;
    hover_follow(t, hit, code);
    return;
  }
  if (code == MSG_GRAB || ((code == MSG_MOTION || code == MSG_TIMER_STEP || code == MSG_TIMER_END) &&
                           (t->flags & kTablePressTracked))) {
    t->press_x = x;
    t->press_y = y;
    cell_press(t, m, hit);
    if (t->flags & (kTableGrabScroll | kTableEditorOpen)) return;
    if (t->boundary_column) return;
    if ((t->flags & kTableInfoDrag) && t->info_out) {
      if (hit.column != t->hover_column || hit.frame != t->hover_row || code == MSG_GRAB) cell_info(t, m, hit);
    } else if (t->flags & kTableInfoDrag) {
      hit.column->flags &= ~kColumnHover;
    }
  }
  hover_follow(t, hit, code);
}

// Scroll values of the table's own bars and rulers.
bool scroll_value(XsheetTable* t, MessageRecord* m) {
  const void* value = payload_pointer(m, 8);
  if (t->vscrollbar && value == t->vscrollbar->gadget.value) {
    if (t->flags & kTableEditorOpen) xsheet_table_edit_close(t);
    const auto* v = static_cast<const RangeValue*>(value);
    if ((t->flags & kTableBarPixels) && t->row_height > 0)
      xsheet_table_scroll_rows(t, v->position / uint32_t(t->row_height), int32_t(v->position % uint32_t(t->row_height)));
    else
      xsheet_table_scroll_rows(t, v->position, t->first_row_offset);
    xsheet_table_rulers_follow(t);
    return true;
  }
  if (t->hscrollbar && value == t->hscrollbar->gadget.value) {
    if (t->flags & kTableEditorOpen) xsheet_table_edit_close(t);
    const auto* v = static_cast<const RangeValue*>(value);
    const int32_t before = t->scroll_x;
    int32_t position = int32_t(v->position);
    if (t->flags & kTableRightToLeft) position = std::max<int32_t>(0, int32_t(v->total) - position - int32_t(v->visible));
    t->scroll_x = position + t->scroll_x_origin;
    if (t->scroll_x != before) {
      if (t->on_hscroll) t->on_hscroll(t, before);
      xsheet_table_scroll_repaint(t, before, t->first_row_offset, t->first_row, 0);
    }
    return true;
  }
  for (FrameRuler* r : {t->ruler_a, t->ruler_b}) {
    if (!r || value != r->gadget.value) continue;
    const auto* v = static_cast<const RulerValue*>(value);
    xsheet_table_scroll_rows(t, v->first_frame, v->offset);
    xsheet_table_scrollbars_update(t);
    xsheet_table_rulers_follow(t);
    return true;
  }
  return false;
}

}  // namespace

int xsheet_table_handler(MessageRecord* m, GadgetRecord* g) {
  auto* t = reinterpret_cast<XsheetTable*>(g);
  if ((t->flags & kTableMenuOpen) && xsheet_table_menu_filter(t, m)) return 0;
  if (!pressed(t)) press_end(t);
  if (editor_route(t, m)) return 0;
  const uint32_t code = m->code;
  switch (code) {
    case MSG_DRAW: {
      Rect clip;
      std::memcpy(&clip, m->payload, sizeof clip);
      xsheet_table_repaint(t, &clip);
      m->code = 0;
      return 0;
    }
    case MSG_VALUE:
    case MSG_ACTIVATE:
      return (t->gadget.flags & GADGET_ACTIVE) ? int(xsheet_table_relayout(t)) : 0;
    case MSG_KEY:
      xsheet_table_key(t, m);
      return 0;
    case MSG_HOVER:
    case MSG_GRAB:
      frame_lighting(t, m);
      pointer_message(t, m, code);
      if (m->code == code) m->code = 0;
      return 0;
    case MSG_MOTION:
    case MSG_CURSOR:
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      pointer_message(t, m, code);
      if (code == MSG_CURSOR) {
        const uint32_t shape = (t->hover_part & kPartBoundary) ? 7
                               : (t->hover_part & (kPartLeftSizer | kPartRightSizer)) ? 6
                               : (t->hover_part & kPartName) ? 2 : 0;
        payload_put_u32(m, shape);
      } else if (m->code == code) {
        m->code = 0;
      }
      return 0;
    case MSG_CHANGED:
      if (scroll_value(t, m)) m->code = 0;
      return 0;
    case MSG_TIP_REQUEST:
      xsheet_table_tip(t, m);
      return 0;
    default:
      return 0;
  }
}
