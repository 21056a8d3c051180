// What keeps an open level window in step with its scene and its movie: the path refresh that
// resolves the shown folder into the item strip, the scene, movie-database and colour watchers,
// the notifications the owning x-sheet window passes on, and saving the scene from the window.
// Strip redraws asked for by the watchers wait for the next idle message.
#include <cstdio>
#include <cstring>

#include "capture/sublayers.h"
#include "files/file_batch.h"
#include "files/message_request.h"
#include "foundation/charmap.h"
#include "foundation/text_string.h"
#include "display/top_window.h"
#include "gui/window_list.h"
#include "paint/picture_window_state.h"
#include "scene/access_rights.h"
#include "scene/movie_contents.h"
#include "scene/movie_record.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_files.h"
#include "scene/scene_life.h"
#include "scene/scene_list.h"
#include "windows/level/level_texts.h"
#include "windows/level/item_list_rows.h"
#include "windows/level/level_window.h"
#include "windows/level/scene_opening.h"
#include "windows/level/scene_thumbnail.h"
#include "windows/level/thumbnail_compose.h"

namespace {

constexpr uint32_t kBindingShowsAnchor = 0x20;
constexpr uint32_t kBroadcast = 0x40;
constexpr uint32_t kMessageFlagStale = 0x20;

LevelWindow* level_of(SceneWatcher* w) { return static_cast<LevelWindow*>(w->user_data); }

bool is_open(const LevelWindow* l) { return (l->window.flags & WINDOW_OPEN) != 0; }

// Brings the path cursor up to date: its status (0 unchanged, 10 path rewritten, 41487 another
// folder or object).
Status cursor_update(LevelWindow* l) {
  PathCursor cursor{l->path_text, l->scene, l->strip_head, l->strip_list_value.choice,
                    l->container_id, l->shown_container, l->current_item};
  const Status status = path_cursor_update(&cursor);
  if (status != STATUS_OK) {
    l->strip_head = cursor.position;
    l->strip_list_value.source = cursor.position;
    l->strip_list_value.choice = cursor.index;
    l->anchor_row = cursor.index;
    l->container_id = cursor.root_first;
    l->shown_container = cursor.container;
    l->current_item = cursor.current;
    level_strip_reload(l);
  }
  return status;
}

void range_clear(LevelWindow* l) { l->selection_end = l->selection_first; }

void strip_redraw(LevelWindow* l) {
  level_strip_reload(l);
  l->flags &= ~kLevelStripRedraw;
}

// Asks for one idle pass unless the window is polled already.
void poll_once(LevelWindow* l) {
  if (l->window.list_kind == 2) return;
  window_add_polled(&l->window);
  l->flags |= kLevelLeavePolled;
}

void strip_reread(LevelWindow* l) {
  l->strip_head = nullptr;
  l->container_id = 0;
}

void thumbnails_drop(LevelWindow* l) {
  item_list_palettes_drop(&l->strip_binding);
  if (l->flags & kLevelThumbnails) strip_redraw(l);
}

void pending_clear_entry(LevelWindow* l, ObjectId id) {
  if (!l->pending_list) return;
  for (uint32_t* p = l->pending_list; *p; ++p) {
    if (*p == id) {
      *p = 0;
      return;
    }
  }
}

// The current item was deleted and the strip moved on to another row: the item field names the
// item the window shows now, so that a store or a capture goes to it and not under the gone
// name (which would make the deleted picture again). A folder row, or no row left, keeps the
// field as it is.
void name_follows_current(LevelWindow* l) {
  const ObjectSlot* slot = l->current_item ? object_slot_find(l->scene, l->current_item) : nullptr;
  if (!slot || object_is_container(slot)) return;
  text_copy_chars(slot->node.name ? slot->node.name : "", l->item_name, kLevelTextBytes);
  input_update(&l->item_input);
}

void content_notify(LevelWindow* l, int32_t code, ObjectId id) {
  l->notify_id = id;
  if (l->content_callback) l->content_callback(l, code);
}

// Takes the scene watcher, the movie watcher and the colour listener off their lists.
void watchers_unlink(LevelWindow* l) {
  if (l->scene_watcher.back_link) list_unlink(&l->scene_watcher);
  movie_watcher_remove(&l->movie_watcher);
  colour_listener_unlink(&l->colour_listener);
}

bool frame_may_save(SceneRecord* scene) {
  if (scene->flags & kSceneExternalFile) return false;
  if (scene->movie_number == 0 || !scene->movie) return false;
  return object_access_check(scene->movie, kAccessChange) == STATUS_OK || movie_admits_scene(scene);
}

}  // namespace

void level_window_title_make(LevelWindow* l) {
  l->title_text[0] = 0;
  l->window.title = nullptr;
  if (!l->scene) return;
  const char* name = l->scene->name && l->scene->name[0] ? l->scene->name : "?";
  // The scene's name is in the texts' own form: its escapes (accented letters) become the
  // display's characters, as the record text already is.
  char shown[sizeof l->title_text];
  text_display_encode(name, shown, sizeof shown);
  std::snprintf(l->title_text, sizeof l->title_text, "%s \xE2\x80\x9C%s\xE2\x80\x9D",
                level_text(kLwTextRecord), shown);
  l->window.title = l->title_text;
}

void level_window_path_refresh(LevelWindow* l) {
  if (!l->scene) return;
  l->flags |= kLevelPathCurrent;
  const Status status = cursor_update(l);
  const bool had_range = l->selection_first != l->selection_end;
  if (status != STATUS_OK) {
    l->binding_flags &= ~kBindingShowsAnchor;
    range_clear(l);
    if (status == 10) {
      input_update(&l->path_input);
      return;
    }
    if (status != STATUS_NONE) return;
  } else if (!had_range) {
    range_clear(l);
    return;
  }
  range_clear(l);
  level_window_anchor_find(l);
  strip_redraw(l);
  input_update(&l->path_input);
}

void level_window_watch(LevelWindow* l) {
  level_window_title_make(l);
  scene_retain(l->scene);
  scene_watcher_add(&l->scene_watcher, l->scene);
  SceneWatcher* w = &l->scene_watcher;
  w->destroy = level_window_scene_destroyed;
  w->select_object = level_window_object_dropped;
  w->object_changed = level_window_object_changed;
  w->contents_changed = level_window_contents_changed;
  w->object_replaced = level_window_object_replaced;
  w->numbered_message = level_window_scene_message;
  w->step_committed = level_window_step_committed;
  w->user_data = l;
  movie_watcher_init(&l->movie_watcher);
  l->movie_watcher.callback = level_window_movie_changed;
  l->movie_watcher.word = reinterpret_cast<uintptr_t>(l);
  movie_watcher_add(&l->movie_watcher);
  colour_listener_init(&l->colour_listener);
  l->colour_listener.callback = level_window_colours_changed;
  l->colour_listener.user_data = l;
  l->colour_listener.mask = 1;
  l->watching = l;
}

void level_window_unwatch(LevelWindow* l) {
  if (!l->watching) return;
  watchers_unlink(l);
  scene_release(l->scene);
  l->watching = nullptr;
}

void level_window_scene_destroyed(SceneWatcher* watcher) {
  LevelWindow* l = level_of(watcher);
  // The scene is going away: its reference is not ours to drop any more.
  watchers_unlink(l);
  l->watching = nullptr;
  if (is_open(l)) level_window_close(l, 0);
  l->scene = nullptr;
  l->xsheet = nullptr;
  l->column = nullptr;
}

void level_window_object_dropped(SceneWatcher* watcher, ObjectId id) {
  LevelWindow* l = level_of(watcher);
  if (id == l->shown_container && id) {
    path_cut_last_name(l->path_text);
    level_window_path_refresh(l);
  } else if (l->mode == kLevelModePicture) {
    ObjectSlot* slot = object_slot_find(l->scene, id);
    ObjectSlot* folder = slot ? object_container(slot, l->scene) : nullptr;
    const ObjectId folder_id = folder ? object_id_of(folder) : 0;
    if (slot && folder_id == l->shown_container) {
      strip_reread(l);
      cursor_update(l);
      l->flags |= kLevelStripRedraw | kLevelStripChanged;
      l->key_row = int32_t(l->strip_list_value.choice);
      l->anchor_row = l->strip_list_value.choice;
      poll_once(l);
    }
  }
  content_notify(l, kContentObjectDropped, id);
}

void level_window_object_changed(SceneWatcher* watcher, ObjectId id) {
  LevelWindow* l = level_of(watcher);
  if (id && id == l->shown_container) {
    if (ObjectSlot* folder = object_slot_find(l->scene, id)) {
      PathContext root = path_context_root(l->scene);
      object_path_build(&root, folder, l->path_text);
    }
    cursor_update(l);
    range_clear(l);
    input_update(&l->path_input);
  }
  if (int32_t(id) < 0) pending_clear_entry(l, id);
  // The item's row in the strip shows its new state (name, mark, thumbnail).
  item_list_item_changed(&l->strip_binding, int32_t(id));
  content_notify(l, kContentObjectChanged, id);
}

Status level_window_contents_changed(SceneWatcher* watcher, ObjectId container) {
  LevelWindow* l = level_of(watcher);
  if (container == l->shown_container) {
    const uint32_t row = l->strip_list_value.choice;
    const ObjectId before = l->current_item;
    strip_reread(l);
    const Status status = cursor_update(l);
    if (before && l->current_item != before && !object_slot_find(l->scene, before)) name_follows_current(l);
    range_clear(l);
    if (status == 10 || status == STATUS_NONE) input_update(&l->path_input);
    if (l->flags & kLevelKeepRow) l->strip_list_value.choice = row;
    else level_window_anchor_find(l);
    l->anchor_row = l->strip_list_value.choice;
    l->flags |= kLevelStripRedraw | kLevelStripChanged;
    poll_once(l);
  } else if (!(l->flags & kLevelPathCurrent)) {
    cursor_update(l);
  }
  if (int32_t(container) < 0) pending_clear_entry(l, container);
  content_notify(l, kContentFolderChanged, container);
  l->flags &= ~kLevelKeepRow;
  return STATUS_OK;
}

void level_window_object_replaced(SceneWatcher* watcher, ObjectId gone, ObjectId replacement) {
  LevelWindow* l = level_of(watcher);
  if (l->current_item == gone) l->current_item = replacement;
}

Status level_window_scene_message(SceneWatcher* watcher, int32_t number, void* object,
                                  uint8_t tag, uint8_t subtag) {
  (void)object;
  LevelWindow* l = level_of(watcher);
  const uint32_t flags = uint32_t(number);
  if ((flags & kBroadcast) && is_open(l)) level_window_hook_command(l, kLevelSceneBroadcast);
  bool palettes = (tag == 'P' && subtag == 101) || tag == 0;
  if (!palettes && l->mode == kLevelModePicture && l->variant == 2) {
    // The paint variant's content state is its picture window's state.
    auto* picture = static_cast<PictureWindowState*>(l->content_state);
    palettes = (flags & kMessageFlagStale) || (picture && sublayer_list_check(picture) != STATUS_OK);
  }
  if (palettes && is_open(l)) {
    thumbnails_drop(l);
    level_window_hook_command(l, kLevelPalettesChanged);
  }
  return STATUS_OK;
}

void level_window_step_committed(SceneWatcher* watcher) {
  LevelWindow* l = level_of(watcher);
  if (l->mode != kLevelModePicture) return;
  l->last_steps[0] = -1;
  if (l->last_steps[1] != -3) l->last_steps[1] = -2;
}

void level_window_movie_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code) {
  auto* l = reinterpret_cast<LevelWindow*>(watcher->word);
  if (code == kMovieDeviceChanged) {
    level_window_hook_command(l, kLevelDisplayChanged);
    return;
  }
  if (code != kMovieSettingsChanged && code != kMovieScenesChanged) return;
  if (movie && (!l->scene || l->scene->movie != movie)) return;
  thumbnails_drop(l);
  if (l->mode == kLevelModePicture && code == kMovieScenesChanged) {
    level_window_hook_command(l, kLevelPalettesChanged);
  }
  level_window_title_make(l);
  if (is_open(l)) x11_window_title_set(&l->window);
}

void level_window_colours_changed(ColourListener* listener, MovieRecord* movie) {
  auto* l = static_cast<LevelWindow*>(listener->user_data);
  if (movie && (!l->scene || l->scene->movie != movie)) return;
  if (l->flags & kLevelThumbnails) strip_redraw(l);
  level_window_hook_command(l, kLevelColoursChanged);
}

void level_window_notify_content(LevelWindow* l, int32_t palettes_changed) {
  if (!is_open(l)) return;
  if (palettes_changed) {
    thumbnails_drop(l);
    level_window_hook_command(l, kLevelPalettesChanged);
  } else {
    level_window_hook_command(l, kLevelSceneBroadcast);
  }
}

bool level_window_may_save(const LevelWindow* l) {
  SceneRecord* scene = l->xsheet ? l->xsheet->scene : nullptr;
  return scene && (l->owner_save_callback || frame_may_save(scene));
}

namespace {

// The code of the x-sheet window's request for the picker that saves its scene into the movie.
constexpr int32_t kLinkSaveUnplaced = 1;

// The end of the level window's stepped save: the saved scene's thumbnails rebuilt in steps, or
// the user told why it was not written (a save stopped with the progress window's Stop, or one
// refused because another station saved the scene meanwhile, which says so itself, needs no word).
void save_ended(SceneRecord* scene, Status status, void*) {
  if (status == STATUS_OK) {
    scene_saved_list_refresh_stepped(scene, nullptr);
  } else if (status == kSceneAccessRefused) {
    message_show(kLwTextMovieModify);
  } else if (status != kBatchCancelled && status != kSceneSavedElsewhere) {
    message_show(kLwTextWriteScene);
  }
}

}  // namespace

void level_window_save_scene(LevelWindow* l, int32_t save_as) {
  scene_movie_load(l->xsheet ? l->xsheet->scene : nullptr);
  if (!l->xsheet || !l->xsheet->scene) return;
  // A scene the window may not save itself (after a fault, of a file of its own, without the
  // rights) is not written: the user is told, as for a save that failed.
  if (!level_window_may_save(l)) {
    message_show(kLwTextWriteScene);
    return;
  }
  SceneRecord* scene = l->xsheet->scene;
  // A scene another station deleted or moved away meanwhile is no longer placed in its movie:
  // written as it is, its file would be one that no entry names. The x-sheet window's picker
  // asks where it goes, as the x-sheet's own Save does.
  if (!(scene->flags & kSceneExternalFile) && scene->scene_number == 0) {
    if (l->link.callback) l->link.callback(l->link.owner, &l->window, kLinkSaveUnplaced);
    else message_show(kLwTextWriteScene);
    return;
  }
  if (!frame_may_save(scene) || (save_as && l->owner_save_callback)) {
    l->owner_save_callback(l->owner, l, 1);
    return;
  }
  MovieRecord* movie = scene->movie;
  if (scene_date_refresh(scene) != STATUS_OK) movie->flags |= kMovieContentsChanged;
  const Status status = scene_write_stepped(scene, l->xsheet, &l->window, save_ended, nullptr);
  if (status != STATUS_OK) save_ended(scene, status, nullptr);
}
