// The picture content's link to the exposure sheet: the x-sheet cursor's cell and its drawing.
#include "windows/picture/sheet_link.h"

#include <algorithm>
#include <cstdlib>

#include "paint/picture_window_state.h"
#include "scene/exposure_column.h"
#include "scene/object_paths.h"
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

// A name given through the link: a level's name as the x-sheet shows it, "/" and a frame offset
// from the cursor's frame ("A/0" follows the cursor in level A, "A/-1" the frame above it). The
// cell there names the item; false when the window has no cursor to follow.
bool link_name(PictureWindowState* s, const char* name, uint32_t* id, uint8_t* sublayer) {
  *id = 0;
  *sublayer = 0;
  SheetPaneQueries* pane = sheet_pane_queries();
  auto* l = static_cast<LevelWindow*>(s->level_window);
  ColumnEntry* cursor_level = nullptr;
  uint32_t frame = 0;
  if (!l || !l->owner || !pane->cursor_cell || !pane->cursor_cell(l, &cursor_level, &frame)) return false;
  uint32_t length = 0;
  ColumnEntry* level = l->xsheet ? xsheet_level_by_path(l->xsheet, name, &length) : nullptr;
  if (!level || !level->column) return true;
  int64_t at = frame;
  const char* rest = name + length;
  if (*rest == '/') {
    char* end = nullptr;
    const long offset = std::strtol(rest + 1, &end, 10);
    if (end == rest + 1 || *end) return true;
    at += std::clamp<long>(offset, -int64_t(UINT32_MAX), int64_t(UINT32_MAX));
  } else if (*rest) {
    return true;
  }
  ExposureColumn* column = level->column;
  if (at < 0 || at >= int64_t(column->total_length)) return true;
  ColumnCursor c;
  if (column_cursor_init(&c, column, uint32_t(at)) != STATUS_OK) return true;
  const ExposureRun* run = column_cursor_run(&c);
  const uint32_t code = run ? column_resolve_code(column, run->code) : 0;
  if (int32_t(code) < 0) *id = code & ~kIdModifierMask;
  return true;
}

}  // namespace

void sheet_link_hooks_fill(PictureWindowHooks* hooks) {
  hooks->xsheet_link_frame = link_frame;
  hooks->xsheet_link_name = link_name;
}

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
