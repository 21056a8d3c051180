// The level window's queries answered by the x-sheet window that opened it.
#include "windows/xsheet/level_window_link.h"

#include <cstring>

#include "scene/object_paths.h"
#include "windows/camera/camera_frame_follow.h"
#include "windows/level/level_window.h"
#include "windows/picture/level_placement.h"
#include "windows/level/level_sheet_pane.h"
#include "windows/xsheet/cell_operations.h"
#include "windows/xsheet/sheet_pane.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

XsheetTable* cursor_table_of(LevelWindow* l) {
  XsheetWindow* w = l ? l->owner : nullptr;
  if (!w || w->level_window != l) return nullptr;
  XsheetTable* t = w->active_table;
  return t && t->cursor_column ? t : nullptr;
}

// The item the owner's cursor cell shows (a negative code), 0 for none; the row in *row.
uint32_t cursor_item(LevelWindow* l, int32_t* row) {
  XsheetTable* t = cursor_table_of(l);
  if (!t) return 0;
  *row = int32_t(t->cursor_row);
  ExposureColumn* e = column_level(t->cursor_column)->column;
  ColumnCursor c;
  if (!e || t->cursor_row >= e->total_length || column_cursor_init(&c, e, t->cursor_row) != STATUS_OK) return 0;
  const ExposureRun* run = column_cursor_run(&c);
  if (!run) return 0;
  const uint32_t code = column_resolve_code(e, run->code);
  return cell_is_id(code) ? code : 0;
}

// An item chosen in the level window goes into the owner's cursor cell.
void item_select(LevelWindow* l, uint32_t item) {
  XsheetTable* t = cursor_table_of(l);
  XsheetWindow* w = t ? l->owner : nullptr;
  if (!w || !w->xsheet || !w->xsheet->scene) return;
  ObjectSlot* slot = object_slot_find(w->xsheet->scene, item & ~0xFFFu);
  if (!slot) return;
  PathContext root = path_context_root(w->xsheet->scene);
  char path[kPathTextSize];
  if (object_path_build(&root, slot, path) != STATUS_OK) return;
  std::strcpy(w->item_text, path);
  xsheet_gadget_redraw(w, kXsItem);
  cell_operation_run(w, kCellOpEnter | kCellOpKeep);
}

// The level of the owner's cursor column.
ColumnEntry* cursor_level(LevelWindow* l) {
  XsheetTable* t = cursor_table_of(l);
  return t ? column_level(t->cursor_column) : nullptr;
}

// The owner's cursor cell, its level and frame: the camera window follows it, and the picture
// content's exposure sheet mode shows its drawing and its neighbours in its column.
bool cursor_cell(LevelWindow* l, ColumnEntry** level, uint32_t* frame) {
  XsheetTable* t = cursor_table_of(l);
  if (!t) return false;
  *level = column_level(t->cursor_column);
  *frame = t->cursor_row;
  return true;
}

}  // namespace

void level_window_pane_follow(XsheetWindow* w, XsheetTable* t) {
  LevelWindow* l = w->level_window;
  if (!l || !t || !(l->window.flags & WINDOW_OPEN)) return;
  sheet_pane_follow_table(l, t);
}

void level_window_follow_cursor(XsheetWindow* w) {
  XsheetTable* t = w->active_table;
  xsheet_player_range_follow(w, t);
  if (!t || !(t->flags & (kTableCursorColumnChanged | kTableCursorRowChanged))) return;
  t->flags &= ~(kTableCursorColumnChanged | kTableCursorRowChanged);
  if (w->state & kXsheetWindowLevelOpen) {
    level_window_pane_follow(w, t);
    // A camera content follows the cursor's frame and level; any other content answers no.
    camera_window_frame_sync(w->level_window, 1, 0);
  }
  xsheet_player_follow(w, t);
}

void level_window_link_install() {
  SheetPaneQueries* q = sheet_pane_queries();
  q->cursor_item = cursor_item;
  q->select = item_select;
  q->cursor_level = cursor_level;
  q->cursor_cell = cursor_cell;
  static const SheetPaneOperations kPane{sheet_pane_create, sheet_pane_layout, sheet_pane_show,
                                         sheet_pane_hide,   sheet_pane_destroy, sheet_pane_control};
  level_sheet_pane_operations_install(&kPane);
  static const CameraFollowHooks kCamera{cursor_cell};
  camera_follow_hooks_install(&kCamera);
}
