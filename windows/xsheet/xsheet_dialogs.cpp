// The level window, the paste question, Save and the cell opening of the x-sheet window.
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_print.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "compositor/compositor_context.h"
#include "files/file_batch.h"
#include "files/message_request.h"
#include "files/rights_file.h"
#include "player/player_services.h"
#include "player/player_window.h"
#include "scene/movie_contents.h"
#include "scene/xsheet_format.h"
#include "scene/access_rights.h"
#include "scene/object_paths.h"
#include "scene/scene_files.h"
#include "camera/column_layer.h"
#include "gui/window_list.h"
#include "windows/level/level_window.h"
#include "windows/level/playback_override.h"
#include "windows/level/render_file_dialog.h"
#include "windows/level/scene_thumbnail.h"
#include "windows/xsheet/cell_operations.h"
#include "windows/xsheet/level_link_hook.h"
#include "windows/xsheet/level_properties.h"
#include "windows/xsheet/level_window_link.h"
#include "windows/xsheet/paste_items_undo.h"
#include "windows/window_question.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr uint32_t kTextSaveFailed = 0x100076, kTextNoRights = 0x10004A;
constexpr int32_t kOwnerSaveUnregistered = 1;

const uint32_t kCopyItemsButtons[] = {4275, 4277, 9, 0};

bool is_open(const LevelWindow* l) { return l && (l->window.flags & WINDOW_OPEN); }

}  // namespace

Status clipboard_paste_question(XsheetWindow* w, int backwards) {
  if (w->paste_question) message_window_close(w->paste_question, 0);
  w->paste_question = window_question_open(&w->window, backwards ? kTextPasteQuestionBefore : kTextPasteQuestion,
                                           kCopyItemsButtons, MESSAGE_ICON_QUESTION, nullptr, w,
                                           clipboard_paste_answered, &w->message_windows);
  if (!w->paste_question) return STATUS_DENIED;
  w->paste_question->values[0] = backwards;
  w->paste_question->values[1] = w->active_table && w->active_table->edit_mode == kEditSeries;
  return STATUS_OK;
}

void clipboard_paste_answered(MessageRequest* question, int32_t answer) {
  auto* w = static_cast<XsheetWindow*>(question->data);
  question->data = nullptr;
  if (!w) return;
  message_list_unlink(question);
  if (w->paste_question == question) w->paste_question = nullptr;
  XsheetTable* t = w->active_table;
  if ((answer != kPasteCopyItems && answer != kPasteNoCopy) || !t || !t->edit_field) return;
  xsheet_table_selection_clear(t);
  xsheet_table_edit_cancel(t);
  std::strcpy(w->cell_editor_text, question->values[0] ? "//" : "/");
  t->flags |= kTableEntry;
  t->edit_mode = answer == kPasteCopyItems ? kEditPasteCopy : kEditPasteOnly;
  t->paste_numbered = question->values[1] != 0;
  if (answer == kPasteCopyItems) paste_with_items_recorded(t);
  else xsheet_table_edit_commit(t);
  t->paste_numbered = false;
  t->edit_mode = kEditNone;
  t->flags &= ~kTableEntry;
}

namespace {

// The question before the level window opened afresh is answered: with "Continue" it opens (the
// old content closed by then).
void reopen_answered(void* data, bool go_on) {
  auto* w = static_cast<XsheetWindow*>(data);
  if (go_on) xsheet_level_window_open(w, w->reopen_item, w->reopen_mode);
}

}  // namespace

Status xsheet_level_window_open(XsheetWindow* w, ObjectId item, int32_t mode) {
  if (!w->xsheet) return STATUS_FAILED;
  if (!w->level_window) {
    w->level_window = static_cast<LevelWindow*>(std::calloc(1, sizeof(LevelWindow)));
    if (!w->level_window) return STATUS_NO_MEMORY;
    w->level_window->strip_width = -1;
    w->level_window->pane_height = -1;
  }
  LevelWindow* l = w->level_window;
  // The open window's content may hold work that its close loses: the opening waits for the
  // answer to its question.
  if (level_window_leave_ask(l, mode, reopen_answered, w) == STATUS_CONTINUE) {
    w->reopen_item = item;
    w->reopen_mode = mode;
    return STATUS_OK;
  }
  if (is_open(l)) level_window_close(l, 0);
  XsheetTable* t = w->active_table;
  ColumnEntry* level = t && t->cursor_column ? column_level(t->cursor_column) : nullptr;
  XsheetGadget* g = xsheet_gadget_entry(w, kXsAdvanceValue);
  const int32_t advance = g ? (g->number.negative ? -int32_t(g->number.magnitude) : int32_t(g->number.magnitude)) : 1;
  const Status status = level_window_open(l, w, level, w->xsheet, w->xsheet->scene, item, mode, advance, 0);
  if (status != STATUS_OK) return status;
  l->level_action = xsheet_level_action;
  const LevelLink link{level_link_hook, w, w->owner_link.request};
  level_window_link_set(l, &link);
  w->state |= kXsheetWindowLevelOpen;
  return status;
}

void xsheet_edit_command(XsheetWindow* w) {
  if (!w->xsheet || !w->xsheet->scene || !xsheet_capture_permitted(read_rights_file())) return;
  w->range_first = w->range_end = 0;
  item_buttons_grey(w);
  PathContext context = xsheet_window_path_context(w);
  ObjectSlot* slot = w->item_text[0] ? object_path_parse(&context, w->item_text, nullptr, nullptr, nullptr) : nullptr;
  ObjectId item = slot && !object_is_container(slot) ? object_id_of(slot) : 0;
  if (!item && !(w->state & kXsheetWindowEffectsTab) && w->side_select) item = w->side_select;
  // An open level window shows a named or selected item in place; without one the window opens
  // afresh on the cursor column's level. (Object ids are negative: they carry the id bit.)
  if (is_open(w->level_window) && int32_t(item) < 0) {
    level_window_show_item(w->level_window, item, 1);
    return;
  }
  xsheet_level_window_open(w, item, kLevelModeChoose);
}

void xsheet_cell_open(XsheetWindow* w) {
  XsheetTable* t = w->active_table;
  if (!t || !t->cursor_column || !w->xsheet) return;
  ExposureColumn* e = column_level(t->cursor_column)->column;
  const uint32_t frame = t->selection_column ? t->selection_first : t->cursor_row;
  ColumnCursor cursor;
  if (!e || frame >= e->total_length || column_cursor_init(&cursor, e, frame) != STATUS_OK) return;
  const ExposureRun* run = column_cursor_run(&cursor);
  if (!run || (cell_is_remap(run->code) && !e->remap)) return;
  const uint32_t code = column_resolve_code(e, run->code);
  const uint8_t kind = cell_is_id(code) ? object_kind_of(w->xsheet->scene, code) : 0;
  if (kind == 'S') xsheet_table_phonemes(t, t->cursor_column, w->side_select, 1);
}

namespace {

// The end of the x-sheet's stepped save: the saved scene's thumbnails rebuilt in steps, or the
// user told why it was not written (a save stopped with the progress window's Stop, or one refused
// because another station saved the scene meanwhile, which says so itself, needs no word).
void save_ended(SceneRecord* scene, Status status, void*) {
  if (status == STATUS_OK) {
    scene_saved_list_refresh_stepped(scene, nullptr);
  } else if (status != kBatchCancelled && status != kSceneSavedElsewhere) {
    // A scene another station saved meanwhile has been told about already.
    message_show(status == 6 ? kTextNoRights : kTextSaveFailed);
  }
}

}  // namespace

Status scene_save_or_render(XsheetWindow* w, int render) {
  if (!w->xsheet || !w->xsheet->scene) return STATUS_OK;
  SceneRecord* scene = w->xsheet->scene;
  // The movie's list as it is now: a scene another station deleted or moved away meanwhile is
  // no longer placed, and its save asks where it goes rather than writing a file nothing lists.
  if (!render) scene_movie_load(scene);
  const bool placed = !(scene->flags & kSceneExternalFile) && scene->movie && scene->scene_number;
  // A registered scene is written where it lies when the user may change the movie's scenes or
  // the movie admits this scene's changes.
  const bool direct =
      placed && (object_access_check(scene->movie, kAccessChange) == STATUS_OK || movie_admits_scene(scene));
  if (render) {
    // The render-file dialog over the active table's block (or the whole x-sheet); when it cannot
    // open, the scene is written instead.
    if (!w->render_file) w->render_file = new (std::nothrow) RenderFileDialog{};
    if (w->render_file) {
      render_file_close(w->render_file, 0);
      const XsheetTable* t = w->active_table;
      const bool block = t && t->selection_column && t->selection_last >= t->selection_first;
      if (render_file_open(w->render_file, &w->xsheet, &w->window, block ? t->selection_first : 0,
                           block ? t->selection_last + 1 : 0, 0) == STATUS_OK)
        return STATUS_OK;
    }
  } else if (!direct) {
    if (w->owner_link.request) {
      w->owner_link.request(w, &w->window, kOwnerSaveUnregistered);
      return 10;
    }
    message_show(kTextSaveFailed);
    return STATUS_IO;
  }
  const Status status = scene_write_stepped(scene, w->xsheet, &w->window, save_ended, nullptr);
  if (status == STATUS_OK) return STATUS_OK;
  save_ended(scene, status, nullptr);
  return STATUS_IO;
}

void playback_override_open_for_item(XsheetWindow* w) {
  if (!w->xsheet) return;
  if (!w->playback_override) w->playback_override = new (std::nothrow) PlaybackOverrideDialog{};
  if (!w->playback_override) return;
  playback_override_close_if_open(w->playback_override, 0);
  const ObjectId item = !(w->state & kXsheetWindowEffectsTab) ? w->side_select : 0;
  playback_override_open(w->playback_override, w->xsheet, item, &w->window, 0);
}

namespace {

void player_frame(PlayerFrameCallback* self, PlayerWindow*, int32_t frame) {
  level_play_follow(static_cast<XsheetWindow*>(self->data), frame);
}

// The x-sheet format's range as the player takes it: the start (first frame less one) and the
// length (0: to the end).
void format_range(XsheetRecord* x, uint32_t* first, uint32_t* length) {
  FrameFormat f{};
  xsheet_format_get(x, &f);
  *first = f.interval_first ? f.interval_first - 1 : 0;
  *length = f.interval_second == 0 ? 0 : f.interval_second < *first ? 1 : f.interval_second - *first;
}

// The level of the layer row picked in the player (none without a pick).
const ColumnEntry* player_picked_level(const PlayerWindow* p) {
  const int32_t row = p->list_value.choice;
  if (!p->rows || row < 0 || uint32_t(row) >= p->row_count || !p->rows[row].layer) return nullptr;
  return p->rows[row].layer->level;
}

// The table's shown column of the level (a disabled column in a table that hides them is not).
TableColumn* shown_column_of(const XsheetTable* t, const ColumnEntry* level) {
  if (!level) return nullptr;
  for (TableColumn* c = t->columns; c; c = c->next)
    if (column_level(c) == level)
      return (t->flags & kTableHideDisabled) && !(c->flags & kColumnEnabled) ? nullptr : c;
  return nullptr;
}

}  // namespace

bool player_showing(const XsheetWindow* w) {
  return (w->state & kXsheetWindowPlayerOpen) && w->player && w->player->view.open &&
         (w->player->view.window.flags & WINDOW_OPEN);
}

void xsheet_play_range(const XsheetWindow* w, const XsheetTable* t, uint32_t* first, uint32_t* length) {
  *first = *length = 0;
  if (t && t->selection_column) {
    *first = t->selection_first;
    *length = t->selection_last - t->selection_first + 1;
  } else if (w->xsheet) {
    format_range(w->xsheet, first, length);
  }
}

void xsheet_player_range_follow(XsheetWindow* w, XsheetTable* t) {
  if (!t || !(t->flags & kTableSelectionChanged)) return;
  t->flags &= ~kTableSelectionChanged;
  if (!player_showing(w)) return;
  uint32_t first = 0, length = 0;
  xsheet_play_range(w, t, &first, &length);
  player_range_set(&w->player->view, first, length);
}

void xsheet_format_range_changed(XsheetWindow* w) {
  XsheetTable* t = w->active_table;
  if (!t || t->selection_column || !player_showing(w)) return;
  uint32_t first = 0, length = 0;
  xsheet_play_range(w, t, &first, &length);
  const Playback& play = w->player->view.play;
  if (play.first == first && play.length == length) return;
  t->flags |= kTableSelectionChanged;
  if (w->window.flags & WINDOW_OPEN) window_add_polled(&w->window);
}

void xsheet_play(XsheetWindow* w, XsheetTable* t) {
  if (!w->xsheet) return;
  if (!w->player) {
    w->player = static_cast<XsheetPlayer*>(std::calloc(1, sizeof(XsheetPlayer)));
    if (!w->player) return;
  }
  XsheetPlayer* p = w->player;
  if (p->view.window.flags & WINDOW_OPEN) player_close(&p->view);
  uint32_t first = 0, length = 0;
  xsheet_play_range(w, t, &first, &length);
  compositor_entry_init(&p->entry);
  p->entry.xsheet = w->xsheet;
  const uint32_t row = t ? t->cursor_row : 0;
  if (open_player(&p->view, &p->entry, &w->window, row, first, length) != STATUS_OK) return;
  p->follow = PlayerFrameCallback{player_frame, w};
  p->view.frame_callback = &p->follow;
  w->state |= kXsheetWindowPlayerOpen;
}

void xsheet_player_follow(XsheetWindow* w, XsheetTable* t) {
  if (!w->player || !t || !(w->state & kXsheetWindowPlayerOpen) || !w->player->view.open) return;
  view_goto_frame(&w->player->view, t->cursor_row, t->cursor_column ? column_level(t->cursor_column) : nullptr);
}

void level_play_follow(XsheetWindow* w, int32_t frame) {
  XsheetTable* t = w->active_table;
  if (!t || !t->cursor_column || (t->flags & kTableEditorOpen)) return;
  // A level window playing on its own keeps its pane where its own playing puts it.
  const LevelWindow* l = w->level_window;
  if (is_open(l) && l->sheet_pane && l->content_playing) return;
  if (frame < 0) {
    cell_mark_search_run(w, kSearchRevealCell);
    return;
  }
  // The level of the layer picked in the player takes the cursor when the table shows it.
  TableColumn* column = w->player ? shown_column_of(t, player_picked_level(&w->player->view)) : nullptr;
  if (!column) column = t->cursor_column;
  if (column == t->cursor_column && uint32_t(frame) == t->cursor_row) return;
  xsheet_table_set_cursor(t, column, uint32_t(frame));
  // The window follows its cursor at once (its level window's pane among it), not at whatever
  // message comes next.
  MessageRecord m{};
  m.target = &w->window;
  xsheet_window_command(&m);
}

void xsheet_dialogs_close(XsheetWindow* w) {
  xsheet_print_release(w);
  if (w->player) {
    player_close(&w->player->view);
    std::free(w->player);
    w->player = nullptr;
  }
  w->state &= ~kXsheetWindowPlayerOpen;
  if (w->level_window) {
    if (is_open(w->level_window)) level_window_close(w->level_window, 0);
    std::free(w->level_window);
    w->level_window = nullptr;
  }
  w->state &= ~kXsheetWindowLevelOpen;
  if (w->level_properties) {
    level_properties_free(w->level_properties);
    delete w->level_properties;
    w->level_properties = nullptr;
  }
  if (w->paste_question) message_window_close(w->paste_question, 0);
  w->paste_question = nullptr;
  if (w->render_file) {
    render_file_close(w->render_file, 0);
    delete w->render_file;
    w->render_file = nullptr;
  }
  if (w->playback_override) {
    playback_override_close_if_open(w->playback_override, 0);
    delete w->playback_override;
    w->playback_override = nullptr;
  }
}

Status xsheet_level_windows_leave_ask(LevelLeaveDone done, void* data) {
  for (XsheetWindow* w = xsheet_windows_first(); w; w = w->next)
    if (level_window_leave_ask(w->level_window, -1, done, data) == STATUS_CONTINUE) return STATUS_CONTINUE;
  return STATUS_OK;
}
