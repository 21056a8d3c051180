// The picture content's link to the exposure sheet: the x-sheet cursor's cell and its drawing.
#include "windows/picture/sheet_link.h"

#include "paint/picture_window_state.h"
#include "scene/object_store.h"
#include "scene/scene_record.h"
#include "windows/level/level_window.h"
#include "windows/picture/level_placement.h"
#include "windows/picture/picture_window.h"

namespace {

// The level's column and the frame of the cursor's cell; no column while the owner's cursor
// stands on none. False for a level window no x-sheet opened.
bool link_frame(PictureWindowState* s, ExposureColumn** column, int32_t* frame) {
  SheetPaneQueries* pane = sheet_pane_queries();
  auto* l = static_cast<LevelWindow*>(s->level_window);
  if (!l || !l->owner || !pane->cursor_cell) return false;
  ColumnEntry* level = nullptr;
  uint32_t row = 0;
  const bool cursor = pane->cursor_cell(l, &level, &row);
  *column = cursor && level ? level->column : nullptr;
  *frame = cursor ? int32_t(row) : 0;
  return true;
}

}  // namespace

void sheet_link_hooks_fill(PictureWindowHooks* hooks) { hooks->xsheet_link_frame = link_frame; }

Status xsheet_cursor_follow(PictureWindow* w) {
  LevelWindow* l = w->level;
  SheetPaneQueries* pane = sheet_pane_queries();
  if (!(w->top.sheet_mode_value.choice & 1) || !pane->cursor_item || !l->scene) return STATUS_OK;
  int32_t row = 0;
  const uint32_t item = pane->cursor_item(l, &row);
  if (!item || object_kind_of(l->scene, item) != 'P') return STATUS_OK;
  if (!((item ^ w->state.current_item_id) & ~kIdModifierMask)) return STATUS_OK;
  // The strip may mark the cell's drawing already while the canvas shows another one: the pick
  // brings the canvas and the Item field to it.
  if ((item ^ l->current_item) & ~kIdModifierMask) level_window_select_item(l, 1, item);
  level_strip_row_taken(l, kLevelItemChanged);
  return STATUS_NONE;
}
