// Showing, switching, detaching and closing the x-sheet of an x-sheet window. A switch away from
// a modified scene that no other x-sheet window shows asks first whether to save it; the new
// x-sheet waits as the pending one until the question is answered.
#include <unistd.h>

#include <cstring>

#include "display/draw_target.h"
#include "display/top_window.h"
#include "files/message_request.h"
#include "foundation/data_tree.h"
#include "foundation/path_buffer.h"
#include "foundation/log.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "scene/access_rights.h"
#include "scene/movie_contents.h"
#include "scene/scene_files.h"
#include "scene/scene_life.h"
#include "scene/scene_list.h"
#include "scene/xsheet_format.h"
#include "scene/movie_record.h"
#include "compositor/display_views.h"
#include "windows/level/level_window.h"
#include "windows/level/scene_thumbnail.h"
#include "windows/level/thumbnail_compose.h"
#include "windows/xsheet/item_file_transfers.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_notices.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr uint32_t kTextLoadOther = 0x200048, kTextNewScene = 0x20004A, kTextCloseUnsaved = 0x20002C;
constexpr uint32_t kTextNoRights = 0x10004A, kTextSaveFailed = 0x100076;
constexpr uint32_t kTextChangeTooLarge = 0x2000CA;
constexpr Status kWriteRefused = 6;  // scene_write: the user may not write the scene
constexpr uint32_t kSwitchButtons[] = {4133, 13, 9, 0};
constexpr uint32_t kCloseButtons[] = {4133, 1, 9, 0};
constexpr int32_t kAnswerSave = 1, kAnswerGoOn = 2;

// The scene watcher and the x-sheet watcher: the window closes when either goes away.
void scene_gone(SceneWatcher* watcher) {
  auto* w = static_cast<XsheetWindow*>(watcher->user_data);
  w->scene_watcher.back_link = nullptr;
  xsheet_window_close(w, 0);
}

// The scene's change history was emptied: the effect cell dialog's last change and a run
// boundary being dragged can no longer be taken back, so they are forgotten; the next change
// writes over them without undoing anything, and Cancel writes the cell's first code again.
void history_cleared(SceneWatcher* watcher) {
  auto* w = static_cast<XsheetWindow*>(watcher->user_data);
  if (w->effect_edit.applied) w->effect_edit.stranded = true;
  w->effect_edit.applied = false;
  w->effect_edit.applied_code = 0;
  for (XsheetPane* p = w->panes; p; p = p->next)
    for (XsheetTable& t : p->tables) t.boundary_column = nullptr;
}

// A change just committed outgrew the change history: the user learns that it cannot be taken
// back (from the first window of the scene that hears of it).
void step_committed(SceneWatcher* watcher) {
  auto* w = static_cast<XsheetWindow*>(watcher->user_data);
  SceneRecord* scene = w->xsheet ? w->xsheet->scene : nullptr;
  if (!scene || !(scene->flags & kSceneChangeOutgrewHistory)) return;
  scene->flags &= ~kSceneChangeOutgrewHistory;
  message_show_once(kTextChangeTooLarge, &w->message_windows, &w->window);
}

// The scene's modified state changed: the title's mark follows it (a negative state forces the
// title to be made again).
void modified_changed(SceneWatcher* watcher, int32_t state) {
  auto* w = static_cast<XsheetWindow*>(watcher->user_data);
  const bool marked = (w->state & kXsheetWindowModified) != 0;
  if (state >= 0 && marked == (state > 0)) return;
  xsheet_window_title_make(w);
  if (w->window.flags & WINDOW_OPEN) x11_window_title_set(&w->window);
}

void xsheet_gone(XsheetWatcher* watcher) {
  auto* w = reinterpret_cast<XsheetWindow*>(watcher->words[0] | uintptr_t(watcher->words[1]) << 32);
  xsheet_window_close(w, 0);
}

void pending_drop(XsheetWindow* w) {
  XsheetRecord* pending = w->pending;
  w->pending = nullptr;
  if (pending && pending->scene) scene_release(pending->scene);
}

void leave_next_drop(XsheetWindow* w) {
  XsheetRecord* next = w->leave_next;
  w->leave_next = nullptr;
  if (next && next->scene) scene_release(next->scene);
}

// The level window's question before the switch is answered; with "Close" or "Continue" the
// switch goes on (the level window is closed by then).
void leave_answered(void* data, bool go_on) {
  auto* w = static_cast<XsheetWindow*>(data);
  XsheetRecord* next = w->leave_next;
  w->leave_next = nullptr;
  // The switch takes its own reference; the waiting one goes after it, as the switch may end
  // the window.
  if (go_on) xsheet_window_switch_to(w, next);
  if (next && next->scene) scene_release(next->scene);
}

// How many open x-sheet windows show the scene.
int32_t windows_showing(const SceneRecord* scene) {
  int32_t n = 0;
  for (XsheetWindow* w = xsheet_windows_first(); w; w = w->next)
    if (w->xsheet && w->xsheet->scene == scene) ++n;
  return n;
}

bool registered(const SceneRecord* scene) {
  return scene && !(scene->flags & kSceneExternalFile) && scene->movie && scene->scene_number;
}

// Going on without saving a registered scene the user may not change: its change mark goes and
// the movie folder's file of its unsaved changes is deleted.
void forget_unsaved(SceneRecord* scene) {
  if (!registered(scene) || object_access_check(scene->movie, kAccessChange) == STATUS_OK) return;
  scene->flags &= ~kSceneChangeBegun;
  char path[kMoviePathSize];
  if (object_file_path(path, scene->movie->directory, scene->movie_number, scene->scene_number, 7) == STATUS_OK)
    unlink(path);
}

void switch_question_answered(MessageRequest* question, int32_t answer) {
  auto* w = static_cast<XsheetWindow*>(question->data);
  question->data = nullptr;
  if (!w) return;
  // The question is done: showing the next x-sheet must not close it once more.
  message_list_unlink(question);
  if (w->switch_question == question) w->switch_question = nullptr;
  if (answer == kAnswerSave && w->xsheet) {
    SceneRecord* scene = w->xsheet->scene;
    scene_movie_load(scene);
    const bool may_change = registered(scene) && object_access_check(scene->movie, kAccessChange) == STATUS_OK;
    if (!may_change && !(registered(scene) && movie_admits_scene(scene))) {
      if (w->owner_link.request) w->owner_link.request(w, &w->window, 1);
      else message_show(kTextSaveFailed);
      pending_drop(w);
      return;
    }
    const Status status = scene_write(scene, w->xsheet, &w->window, kSceneWriteProgress);
    if (status != STATUS_OK) {
      if (status != kSceneSavedElsewhere) message_show(status == kWriteRefused ? kTextNoRights : kTextSaveFailed);
      pending_drop(w);
      return;
    }
    scene_saved_list_refresh_stepped(scene, nullptr);
    answer = kAnswerGoOn;
  } else if (answer == kAnswerGoOn && w->xsheet) {
    forget_unsaved(w->xsheet->scene);
  }
  if (answer == kAnswerSave || answer == kAnswerGoOn) {
    XsheetRecord* pending = w->pending;
    w->pending = nullptr;
    if (pending) xsheet_window_show(w, pending);
    else xsheet_window_close_if_open(w, 0);
    return;
  }
  pending_drop(w);
}

}  // namespace

void xsheet_window_observers_install(XsheetWindow* w) {
  if (w->watching || !w->xsheet || !w->xsheet->scene) return;
  SceneRecord* scene = w->xsheet->scene;
  scene_watcher_add(&w->scene_watcher, scene);
  w->scene_watcher.destroy = scene_gone;
  w->scene_watcher.history_cleared = history_cleared;
  w->scene_watcher.modified = modified_changed;
  w->scene_watcher.step_committed = step_committed;
  w->scene_watcher.user_data = w;
  side_list_watch(w);
  xsheet_notices_install(w);
  xsheet_watcher_add(&w->xsheet_watcher, w->xsheet);
  w->xsheet_watcher.destroy = xsheet_gone;
  const auto address = reinterpret_cast<uintptr_t>(w);
  w->xsheet_watcher.words[0] = uint32_t(address);
  w->xsheet_watcher.words[1] = uint32_t(uint64_t(address) >> 32);
  scene_retain(scene);
  w->watching = true;
}

void xsheet_window_detach(XsheetWindow* w) {
  if (w->owner_link.request) w->owner_link.request(w, nullptr, 3);
  xsheet_dialogs_close(w);
  item_transfers_end(w);
  while (MessageRequest* q = w->message_windows) message_window_close(q, 0);
  effect_cell_dialog_close(w);
  while (w->panes) pane_free(w->panes);
  w->active_table = nullptr;
  if (w->xsheet) {
    if (w->watching) {
      w->watching = false;
      list_unlink(&w->scene_watcher);
      list_unlink(&w->xsheet_watcher);
      xsheet_notices_remove(w);
      side_list_forget(w);
      if (w->xsheet->scene) scene_release(w->xsheet->scene);
    }
    w->xsheet = nullptr;
    w->owner_link.xsheet = nullptr;
  }
  xsheet_window_title_make(w);
}

void xsheet_window_show(XsheetWindow* w, XsheetRecord* xsheet) {
  SceneRecord* handed = xsheet->scene;
  xsheet_window_detach(w);
  w->xsheet = xsheet;
  w->owner_link.xsheet = xsheet;
  w->frame_rate = xsheet_frame_rate(xsheet);
  w->table_rate = int32_t(w->frame_rate);
  if (pane_create(&w->panes, nullptr, &w->window, xsheet, xsheet_pane_options(w), 0) != STATUS_OK)
    log_error("x-sheet window: no memory for a pane");
  xsheet_window_title_make(w);
  if (w->window.flags & WINDOW_OPEN) x11_window_title_set(&w->window);
  w->window.gadgets = nullptr;
  xsheet_window_build(w);
  side_list_start(w);
  if (w->window.flags & WINDOW_OPEN) window_redraw_rect(&w->window, nullptr);
  if (handed) scene_release(handed);
}

Status xsheet_window_switch_to(XsheetWindow* w, XsheetRecord* xsheet) {
  if (!w) return STATUS_FAILED;
  // The level window's content may hold work that its close loses: the switch waits for the
  // answer to its question ("Cancel" keeps both windows as they are).
  leave_next_drop(w);
  if (level_window_leave_ask(w->level_window, xsheet ? kLevelModeNone : -1, leave_answered, w) == STATUS_CONTINUE) {
    if (xsheet && xsheet->scene) scene_retain(xsheet->scene);
    w->leave_next = xsheet;
    return STATUS_OK;
  }
  pending_drop(w);
  if (xsheet) {
    if (xsheet->scene) scene_retain(xsheet->scene);
    if (!w->xsheet) {
      xsheet_window_show(w, xsheet);
      return STATUS_OK;
    }
  }
  SceneRecord* shown = w->xsheet ? w->xsheet->scene : nullptr;
  if (shown && (shown->flags & kSceneModified) && windows_showing(shown) <= 1 &&
      xsheet_window_gadget(w, kXsSave)) {
    if (w->switch_question) message_window_close(w->switch_question, 0);
    w->switch_question = nullptr;
    if (MessageRequest* q = message_request_new()) {
      const SceneRecord* next = xsheet ? xsheet->scene : nullptr;
      const bool kept = next && ((next->flags & kSceneExternalFile) || next->scene_number);
      q->text_id = !xsheet ? kTextCloseUnsaved : kept ? kTextLoadOther : kTextNewScene;
      q->button_ids = xsheet ? kSwitchButtons : kCloseButtons;
      q->flags = MESSAGE_ICON_WARNING;
      q->parent = &w->window;
      q->data = w;
      q->completion = switch_question_answered;
      if (message_open(q, 0) == STATUS_OK) {
        display_bell();
        message_list_link(q, &w->message_windows);
        w->switch_question = q;
        w->pending = xsheet;
        return STATUS_OK;
      }
      q->data = nullptr;
      message_window_close(q, 0);
    }
  }
  if (xsheet) xsheet_window_show(w, xsheet);
  else xsheet_window_close_if_open(w, 0);
  return STATUS_OK;
}

void xsheet_window_close(XsheetWindow* w, int32_t release_only) {
  if (release_only) {
    xsheet_window_gadgets_release(w);
    input_release(&w->cell_editor);
    return;
  }
  if (!w->link && !(w->window.flags & WINDOW_OPEN)) return;
  if (w->xsheet) {
    w->xsheet->window_rect[0] = w->window.x;
    w->xsheet->window_rect[1] = w->window.y;
    w->xsheet->window_rect[2] = w->window.width;
    w->xsheet->window_rect[3] = w->window.height;
    w->xsheet->side_width = w->side_width;
  }
  timer_stop(&w->flash_timer);
  w->state &= ~kXsheetWindowFlash;
  w->flash_button = nullptr;
  xsheet_window_detach(w);
  pending_drop(w);
  leave_next_drop(w);
  xsheet_window_settings_store(w);
  xsheet_window_gadgets_release(w);
  // The thumbnails' palette tables, and the shared display views that showed them.
  item_list_palettes_drop(&w->side_binding);
  display_views_close();
  input_release(&w->cell_editor);
  button_release(&w->popup);
  w->window.popup_menu = nullptr;
  xsheet_window_unlink(w);
  // The window's own handler would close it again on the close message.
  w->window.handler = [](MessageRecord*) { return 0; };
  window_remove(&w->window);
  if (w->state & kXsheetWindowAllocated) delete w;
}

void xsheet_window_close_if_open(XsheetWindow* w, int32_t release_only) {
  if (w->link || (w->window.flags & WINDOW_OPEN)) xsheet_window_close(w, release_only);
}
