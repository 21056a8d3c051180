// The picture content's link to the exposure sheet: the x-sheet cursor's cell and the item strip.
#include "windows/picture/sheet_link.h"

#include "paint/picture_window_state.h"
#include "scene/scene_record.h"
#include "windows/level/level_window.h"
#include "windows/picture/level_placement.h"

namespace {

LevelWindow* level_of(PictureWindowState* s) { return static_cast<LevelWindow*>(s->level_window); }

// The level's column and the frame of the cursor's cell; false while the owner shows no cursor.
bool link_frame(PictureWindowState* s, ExposureColumn** column, int32_t* frame) {
  SheetPaneQueries* pane = sheet_pane_queries();
  LevelWindow* l = level_of(s);
  ColumnEntry* level = nullptr;
  uint32_t row = 0;
  if (!l || !pane->cursor_cell || !pane->cursor_cell(l, &level, &row)) return false;
  *column = level ? level->column : nullptr;
  *frame = int32_t(row);
  return true;
}

void strip_select(PictureWindowState* s, uint32_t id) {
  if (LevelWindow* l = level_of(s)) level_window_select_item(l, 1, id);
}

// The strip's current row taken as a pick of it: the level window's current item, its Item
// field and the content follow.
void strip_pick(PictureWindowState* s) {
  if (LevelWindow* l = level_of(s)) level_strip_row_taken(l, kLevelItemChanged);
}

}  // namespace

void sheet_link_hooks_fill(PictureWindowHooks* hooks) {
  hooks->xsheet_link_frame = link_frame;
  hooks->strip_select_item = strip_select;
  hooks->strip_pick = strip_pick;
}
