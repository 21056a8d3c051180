// The playlist's services from the scene dialogs: the x-sheets the scene list dialog hands
// over, the x-sheet windows opened from a playlist row and the scenes a playlist loads.
#include "windows/level/playlist_links.h"

#include <cstring>

#include "gui/list_view.h"
#include "player/playlist_services.h"
#include "scene/scene_record.h"
#include "windows/selector/file_selector_window.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_list_rows.h"
#include "windows/level/scene_opening.h"

namespace {

// Adapts the scene list dialog and the scene functions to the playlist's services, so that the
// playlist works through function pointers and an untyped dialog pointer. Each dialog service
// casts that pointer back here. Taking scenes reads the dialog's selection and cursor and reports
// each scene with an x-sheet name through a callback. The services exist for the playlist only
// after the install function has run.
SceneListDialog* dialog_of(void* d) { return static_cast<SceneListDialog*>(d); }

bool dialog_is_open(void* d) { return d && (dialog_of(d)->window.flags & WINDOW_OPEN); }

Status dialog_open(void* d, MovieRecord* movie) {
  return d ? scene_list_open(dialog_of(d), movie, 0) : STATUS_FAILED;
}

MovieRecord* dialog_movie(void* d) { return d ? dialog_of(d)->movie : nullptr; }

// The catalogue is a run of zero-terminated strings: the first is skipped and the second is the
// answer, so "A\0B\0" gives "B". An empty second string means no x-sheet, so even a catalogue with
// one string needs a further zero byte.
const char* first_xsheet(const SceneEntry* e) {
  if (!e->catalogue) return nullptr;
  const char* name = e->catalogue + std::strlen(e->catalogue) + 1;
  return *name ? name : nullptr;
}

// Selected rows win over the cursor. If none of them has an x-sheet the result is 0, without
// falling back to the current scene.
int32_t dialog_take(void* data, PlaylistTakeFn take, void* taker) {
  SceneListDialog* d = dialog_of(data);
  if (!d) return 0;
  int32_t count = 0;
  if (d->selected_count > 0) {
    for (SceneRow* r = d->scene_rows; r; r = r->next) {
      if (!r->selection || !r->entry) continue;
      if (const char* x = first_xsheet(r->entry)) {
        take(taker, r->entry, x);
        ++count;
      }
    }
    return count;
  }
  if (!d->current_entry) return 0;
  const char* x = nullptr;
  uint32_t i = 0;
  for (XsheetRow* r = d->xsheet_rows; r; r = r->next, ++i) {
    // A choice beyond the last row leaves x null, and the scene's first x-sheet is used instead.
    if (i == d->xsheet_list_value.choice) {
      x = r->text;
      break;
    }
  }
  if (!x) x = first_xsheet(d->current_entry);
  if (!x) return 0;
  // The hand-over comes before the cursor moves, because x may point into the text of a row of the
  // present scene.
  take(taker, d->current_entry, x);
  // The scene cursor moves on, so that adding again takes the next scene.
  if (d->scene_list_value.choice + 1 < scene_row_count(d)) {
    d->scene_list_value.choice++;
    scene_list_current_changed(d);
    if (d->built) list_select_row(&d->scene_list, d->scene_list_value.choice);
  }
  return 1;
}

void dialog_refresh(void* data) {
  SceneListDialog* d = dialog_of(data);
  // This test also covers a null dialog.
  if (!dialog_is_open(d)) return;
  scene_list_current_changed(d);
}

void xsheet_edit(MovieRecord* movie, SceneEntry* scene, const char* name, void* dialog,
                 WindowRecord* owner) {
  scene_open_xsheet_window(movie, scene, -1, name, dialog_of(dialog), owner);
}

SceneRecord* scene_load(SceneEntry* scene, MovieRecord* movie) { return scene_registered_take(scene, movie); }

void notice(SceneEntry* scene) { scene_notice(scene, nullptr, 0); }

}  // namespace

void playlist_links_install() {
  PlaylistServices* s = playlist_services();
  s->dialog_is_open = dialog_is_open;
  s->dialog_open = dialog_open;
  s->dialog_movie = dialog_movie;
  s->dialog_take = dialog_take;
  s->dialog_refresh = dialog_refresh;
  s->xsheet_edit = xsheet_edit;
  s->scene_load = scene_load;
  s->scene_notice = notice;
  s->file_select = file_select;
}
