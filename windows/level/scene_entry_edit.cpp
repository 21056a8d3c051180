// The edits of a movie's registered scenes: rename, duplicate, register a loaded scene, and the
// x-sheet edits new, delete, rename, duplicate and import; each runs under the movie database
// lock, writes the scene at once and tells the movie watchers. Also the store of an x-sheet
// window's scene into its movie and the free scene names.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/message_request.h"
#include "foundation/clock.h"
#include "foundation/locked_file.h"
#include "foundation/log.h"
#include "foundation/name_collation.h"
#include "foundation/path_buffer.h"
#include "foundation/text_string.h"
#include "gui/calendar.h"
#include "scene/access_rights.h"
#include "scene/locked_change.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_record.h"
#include "scene/movie_template_merge.h"
#include "scene/movie_watchers.h"
#include "scene/scene_files.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "scene/xsheet_copy.h"
#include "scene/xsheet_ops.h"
#include "scene/xsheet_text.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_opening.h"
#include "windows/level/scene_thumbnail.h"

namespace {

constexpr uint32_t kTagBits = 0x1C;
constexpr int kCreatorShift = 5;
constexpr uint32_t kEntryKeptBits = 0x1 | 0x2 | 0xFFFFE000u;
constexpr uint8_t kOptionMarkerStays = 0x2;
constexpr int32_t kXsheetRenamedMessage = 66;
constexpr uint32_t kNameStemBytes = 498;
// The highest number a free scene name gets before the search gives up.
constexpr uint32_t kUniqueNameBound = 9999;

// The movie database lock of one edit; each exit releases it once.
struct EditLock {
  int descriptor;
  void release(int counted) {
    if (descriptor >= 0) locked_close(descriptor, counted);
    descriptor = -1;
  }
};

const char* name_of(const SceneEntry* entry) { return entry->catalogue ? entry->catalogue : ""; }

XsheetRecord* xsheet_named(SceneRecord* scene, const char* name) {
  for (XsheetRecord* x = scene->xsheets; x; x = x->next) {
    if (name_compare(x->name ? x->name : "", name, 0) == kNameEqual) return x;
  }
  return nullptr;
}

XsheetRecord* xsheet_at(SceneRecord* scene, int64_t index) {
  if (index < 0) return nullptr;
  XsheetRecord* x = scene->xsheets;
  for (int64_t i = 0; x && i < index; ++i) x = x->next;
  return x;
}

// The x-sheet a new one follows: the one at the 1-based position (the last one when the list is
// shorter), none for position 0.
XsheetRecord* xsheet_after(SceneRecord* scene, int64_t position) {
  if (position <= 0) return nullptr;
  XsheetRecord* x = scene->xsheets;
  for (int64_t i = 1; x && x->next && i < position; ++i) x = x->next;
  return x;
}

void name_field_reopen(SceneListDialog* dialog) {
  if (dialog) scene_list_name_reopen(dialog);
}

// The dot mark passes from the source to the new holder: while the marker follows scene
// creation, a marked source gives its mark away and an unmarked one passes that on.
void dot_mark_pass(const MovieRecord* movie, SceneEntry* source, SceneEntry* target) {
  target->flags &= ~kEntryNoMark;
  if (movie->render[1] & kOptionMarkerStays) return;
  if (source->flags & kEntryNoMark) target->flags |= kEntryNoMark;
  else source->flags |= kEntryNoMark;
}

// The x-sheet edits (operations 2 to 7); 0 to go on to the write, else the answer. counted is
// set for a refused name.
Status xsheet_edit(SceneRecord* scene, const char* name, int64_t index, int32_t operation,
                   SceneListDialog* dialog, int* counted) {
  const bool named = operation == kEditNewXsheet || operation == kEditCopyXsheet ||
                     operation == kEditShareXsheet || operation == kEditImportXsheet;
  if (named) {
    if (!name || !name[0]) {
      *counted = 1;
      return STATUS_DENIED;
    }
    if (xsheet_named(scene, name)) {
      *counted = 1;
      name_field_reopen(dialog);
      message_show(kTextXsheetNameExist);
      return STATUS_DENIED;
    }
  }
  if (operation == kEditNewXsheet) {
    return xsheet_new(scene, name, xsheet_after(scene, index), 0) ? STATUS_OK : STATUS_NO_MEMORY;
  }
  if (operation == kEditImportXsheet) {
    int64_t position = dialog && dialog->built ? int64_t(dialog->xsheet_list_value.choice) : 0;
    XsheetRecord* follow = xsheet_after(scene, position);
    return xsheet_import_tsv(scene, name, follow, int(index)) ? STATUS_OK : STATUS_IO;
  }
  XsheetRecord* xsheet = xsheet_at(scene, index);
  if (!xsheet) {
    log_remark("not registered xsheet");
    return STATUS_FAILED;
  }
  switch (operation) {
    case kEditDeleteXsheet:
      undo_drop_xsheet(xsheet);
      xsheet_free(xsheet);
      return STATUS_OK;
    case kEditCopyXsheet:
    case kEditShareXsheet:
      return xsheet_duplicate(xsheet, name, xsheet, operation == kEditShareXsheet);
    default:
      break;
  }
  // Rename.
  if (!name || !name[0]) {
    *counted = 1;
    return STATUS_DENIED;
  }
  if (name_compare(xsheet->name ? xsheet->name : "", name, 0) != kNameEqual &&
      xsheet_named(scene, name)) {
    *counted = 1;
    name_field_reopen(dialog);
    message_show(kTextXsheetRenameExist);
    return STATUS_DENIED;
  }
  if (!name_buffer_set(&xsheet->name, name)) return STATUS_NO_MEMORY;
  scene_entry_names_update(scene);
  scene_notify(scene, kXsheetRenamedMessage, xsheet, 0, 0);
  return STATUS_OK;
}

}  // namespace

Status scene_entry_edit(SceneEntry* entry, MovieRecord* movie, const char* name, int64_t index,
                        int32_t operation, SceneListDialog* dialog) {
  // The scene a registration works on is this edit's reference from here on.
  SceneRecord* scene = nullptr;
  bool same_work = false;
  if (operation == kEditRegister && entry) {
    scene = entry->scene;
    entry->scene = nullptr;
  }
  auto refused = [&](Status status) {
    if (scene) scene_release(scene);
    return status;
  };
  if (!movie) return refused(STATUS_FAILED);
  {
    const bool readers = operation == kEditDuplicate || operation == kEditRegister ||
                         operation == kEditMoveThumbnail || operation == kEditContentsOnly;
    // The thumbnail of a save is recorded with the rights alone: the save that made it asked
    // for no password, so neither does its trace in the contents cache.
    const Status rights = operation == kEditMoveThumbnail ? movie_rights_check(movie, readers)
                                                          : movie_change_check(dialog, movie, readers);
    if (rights != STATUS_OK && rights != kReaderMayAdd) return refused(kRefusedByRights);
  }
  // The entry's ids are read before the lock: reading the movie again under it may replace the
  // entries of scenes that are not loaded.
  const uint32_t key = entry ? entry->key : 0, scene_id = entry ? entry->scene_id : 0;
  const bool listed = entry && entry->back_link;
  char lock_path[kMoviePathSize];
  EditLock lock{movie_db_lock(lock_path, movie, 0)};
  if (listed && operation != kEditRegister && operation != kEditMoveThumbnail) {
    entry = movie_scene_entry_find(movie, key, scene_id);
  }
  if (lock.descriptor < 0) return refused(STATUS_DENIED);
  SceneEntry* registered = nullptr;
  bool made = false;  // registered is an entry this edit made
  // A registration's scene as it was, and the entry whose dot mark it passed on, for a new
  // scene whose write fails.
  SceneBinding before{};
  SceneEntry* mark_source = nullptr;
  uint32_t mark_source_flags = 0;
  bool undone = false;
  // The lock's re-read may have replaced the movie's scene entries (another station wrote its
  // contents): an edit refused after it tells the movie's views, as a done one does, so that the
  // scene list takes the entries anew instead of keeping rows of freed ones.
  auto fail = [&](Status status, int counted) {
    lock.release(counted);
    movie_notify(movie, kMovieScenesChanged);
    return refused(status);
  };

  if (operation == kEditMoveThumbnail && entry) {
    const MemHandle chain = entry->settings;
    const uint32_t follows = entry->flags & kEntrySettingsFollow;
    entry->settings = 0;
    registered = movie_scene_entry_find(movie, key, scene_id);
    if (!registered) {
      entry->settings = chain;
      log_error("not registered scene");
      return fail(STATUS_FAILED, 0);
    }
    scene_entry_settings_free(registered);
    registered->settings = chain;
    registered->flags = (registered->flags & ~kEntrySettingsFollow) | follows;
  } else if (operation == kEditDuplicate) {
    const char* text = name && name[0] ? name : (dialog ? dialog->name_buffer : "");
    if (!text[0]) {
      message_show(kTextSceneNoName);
      return fail(STATUS_DENIED, 1);
    }
    if (scene_entry_find_by_name(movie, text)) {
      name_field_reopen(dialog);
      message_show(kTextSceneNameExist);
      return fail(STATUS_EXISTS, 1);
    }
    if (!entry) {
      log_error("not registered scene");
      return fail(listed ? STATUS_FAILED : STATUS_DENIED, 0);
    }
    registered = scene_entry_new();
    if (!registered) {
      log_error("no memory");
      return fail(STATUS_NO_MEMORY, 0);
    }
    made = true;
    // The new entry borrows the source's name and ids to load the source's file.
    registered->catalogue = entry->catalogue;
    registered->key = entry->key;
    registered->scene_id = entry->scene_id;
    registered->flags = (entry->flags & kTagBits) | (movie_user_slot(movie) << kCreatorShift);
    scene = scene_load_registered(registered, movie, kLoadNormal);
    if (!scene) {
      registered->catalogue = nullptr;
      scene_entry_free(registered);
      log_error("cannot load scene");
      return fail(STATUS_FAILED, 0);
    }
    dot_mark_pass(movie, entry, registered);
    registered->scene_date = entry->scene_date;
    registered->change_date = entry->change_date;
    if (scene->flags & kSceneFromBackup) {
      scene_notice(registered, nullptr, 0);
      scene->flags &= ~kSceneFromBackup;
    }
    registered->catalogue = nullptr;
    registered->scene_id = 0;
    scene->movie_number = entry->key;
    scene->scene_number = 0;
    if (!name_buffer_set(&scene->name, text)) {
      scene_entry_free(registered);
      return fail(STATUS_NO_MEMORY, 0);
    }
  } else if (operation != kEditContentsOnly && !(operation == kEditMoveThumbnail)) {
    if (operation == kEditRegister) {
      if (!scene) return fail(STATUS_FAILED, 0);
      registered = movie_scene_entry_find(movie, key, scene_id);
      if (!registered || scene_id == 0) {
        // A new entry's name is checked here, under the lock: another station may have listed
        // a scene of that name since the caller looked, and one name is listed once.
        const char* wanted = scene->name && scene->name[0] ? scene->name : name_of(entry);
        if (wanted[0] && scene_entry_find_by_name(movie, wanted)) {
          name_field_reopen(dialog);
          message_show(kTextSceneNameExist);
          return fail(STATUS_EXISTS, 1);
        }
        registered = scene_entry_new();
        if (!registered) {
          log_error("no memory");
          return fail(STATUS_NO_MEMORY, 0);
        }
        made = true;
      }
    } else {
      if (!entry && !listed) return fail(STATUS_DENIED, 0);
      registered = movie_scene_entry_find(movie, key, scene_id);
      if (!registered) {
        log_error("not registered scene");
        return fail(STATUS_FAILED, 0);
      }
    }
    if (registered->scene && registered->scene->handler_use_count) {
      message_show(kTextCantModifyScene);
      return fail(STATUS_DENIED, 0);
    }
    if (operation == kEditRegister) {
      before = scene_binding_of(scene);
      // A scene without a name takes the registered entry's, else (an entry made here, as for a
      // scene written over one deleted elsewhere) the name the given entry carries.
      if (!scene->name || !scene->name[0])
        name_buffer_set(&scene->name, name_of(registered)[0] ? name_of(registered) : name_of(entry));
      if (SceneRecord* previous = registered->scene; previous && previous != scene) {
        previous->movie_number = 0;
        previous->entry = nullptr;
        registered->scene = nullptr;
      }
      registered->flags = (registered->flags & kEntryKeptBits) | (entry->flags & kTagBits) |
                          (movie_user_slot(movie) << kCreatorShift);
      SceneEntry* source = entry;
      if (scene->entry && scene->entry != registered &&
          (scene->movie_number & ~0xFFu) == (movie->id & ~0xFFu)) {
        source = scene->entry;
        source->scene = nullptr;
        scene->entry = nullptr;
      }
      mark_source = source;
      mark_source_flags = source->flags;
      dot_mark_pass(movie, source, registered);
      registered->scene_date = source->scene_date;
      registered->change_date = source->change_date;
      scene->flags &= ~kSceneExternalFile;
      // The scene is written under the id pair it is registered at (0: a new scene id).
      scene->movie_number = key;
      scene->scene_number = scene_id;
    } else {
      scene = scene_registered_take(registered, movie);
      if (!scene) return fail(STATUS_FAILED, 0);
      if (operation == kEditRenameScene) {
        // A rename of a scene without unsaved changes writes the same work under a new name.
        same_work = !(scene->flags & kSceneModified);
        if (name && name[0] &&
            name_compare(name, scene->name ? scene->name : "", kNameNatural) != kNameEqual &&
            scene_entry_find_by_name(movie, name)) {
          name_field_reopen(dialog);
          message_show(kTextSceneRenameExist);
          return fail(STATUS_EXISTS, 1);
        }
        if (!name_buffer_set(&scene->name, name)) return fail(STATUS_NO_MEMORY, 0);
      } else {
        int counted = 0;
        const Status status = xsheet_edit(scene, name, index, operation, dialog, &counted);
        if (status != STATUS_OK) return fail(status, counted);
      }
    }
  }

  // The thumbnails of a written scene that shows big pictures, rendered in steps once the movie
  // is free.
  ThumbnailSteps* steps = nullptr;
  if (scene && registered) {
    scene_attach_view(scene, registered, movie, 0);
    const uint32_t progress = operation == kEditRegister ? uint32_t(index) : 1;
    const Status written = scene_write(scene, nullptr, nullptr, progress | (same_work ? kSceneWriteKeepTime : 0));
    if (written != STATUS_OK) {
      if (written != kSceneSavedElsewhere) message_show(kTextWriteScene);
    } else if (scene_thumbnail_prepare(scene, &steps) == STATUS_NONE) {
      movie->flags |= kMovieContentsChanged;
    }
    if (written != STATUS_OK && made) {
      // A new scene whose first write failed would stay listed with no file to open, ever: its
      // entry goes, and the movie lists the scenes it had. A registered scene is again what it
      // was, so that a window holding it goes on with it there.
      registered->scene = nullptr;
      scene->entry = nullptr;
      scene_entry_free(registered);
      registered = nullptr;
      if (operation == kEditRegister) {
        if (mark_source) mark_source->flags = mark_source_flags;
        scene_binding_restore(scene, before);
      }
      scene_release(scene);
      undone = true;
    } else {
      registered->key = scene->movie_number;
      registered->scene_id = scene->scene_number;
      scene_release(scene);
    }
    scene = nullptr;
  }
  movie_contents_write(movie);
  lock.release(0);
  if (dialog && registered) {
    dialog->current_movie_key = registered->key;
    dialog->current_scene_id = registered->scene_id;
  }
  movie_notify(movie, kMovieScenesChanged);
  thumbnail_steps_start(steps);
  return undone ? STATUS_IO : STATUS_OK;
}

namespace {

// A change of the movie's own chain made in memory, kept to be written after a wait for the
// database lock.
struct ChainChange {
  LockedChange change;
  MovieRecord* movie;
  SceneListDialog* dialog;
  bool held_before;
  Status status;
  Status* told;  // the caller's answer while the start has not returned
};

void chain_change_run(LockedChange* change) {
  auto* c = static_cast<ChainChange*>(change->data);
  c->status = scene_entry_edit(nullptr, c->movie, nullptr, 0, kEditContentsOnly, c->dialog);
}

void chain_change_end(LockedChange* change) {
  auto* c = static_cast<ChainChange*>(change->data);
  c->movie->attributes_held = c->held_before;
  movie_templates_merged_tell(c->movie);
  if (c->told) *c->told = c->status;
  std::free(c);
}

}  // namespace

Status movie_chain_write(MovieRecord* movie, SceneListDialog* dialog) {
  if (!movie) return STATUS_FAILED;
  auto* c = static_cast<ChainChange*>(std::calloc(1, sizeof(ChainChange)));
  if (!c) {
    log_error("no memory");
    return STATUS_NO_MEMORY;
  }
  c->change = {chain_change_run, chain_change_end, c, dialog ? &dialog->window : nullptr};
  c->movie = movie;
  c->dialog = dialog;
  // When another station wrote the contents file meanwhile, the lock's re-read (and every
  // refresh while the change waits) takes their scene list and keeps this chain, with the level
  // templates the other station changed merged in, so no change is lost nor left pointing at
  // freed records.
  c->held_before = movie->attributes_held;
  movie->attributes_held = true;
  c->status = STATUS_DENIED;
  Status told = STATUS_DENIED;
  c->told = &told;
  if (!locked_change_start(&c->change)) return told;
  c->told = nullptr;
  return STATUS_CONTINUE;
}

Status scene_open(MovieRecord* movie, int32_t request) {
  if (request != kEditMoveThumbnail && request != kEditContentsOnly) return STATUS_DENIED;
  if (!movie || request != kEditContentsOnly) {
    return scene_entry_edit(nullptr, movie, nullptr, 0, request, nullptr);
  }
  return movie_chain_write(movie, nullptr);
}

SceneBinding scene_binding_of(const SceneRecord* scene) {
  SceneBinding b{};
  b.movie = scene->movie;
  b.had_entry = scene->entry != nullptr;
  if (scene->entry) {
    b.entry_key = scene->entry->key;
    b.entry_scene_id = scene->entry->scene_id;
  }
  b.movie_number = scene->movie_number;
  b.scene_number = scene->scene_number;
  b.external = scene->flags & kSceneExternalFile;
  b.time_stamp = scene->time_stamp;
  return b;
}

void scene_binding_restore(SceneRecord* scene, const SceneBinding& b) {
  scene->movie = b.movie;
  scene->movie_number = b.movie_number;
  scene->scene_number = b.scene_number;
  scene->flags = (scene->flags & ~kSceneExternalFile) | b.external;
  scene->time_stamp = b.time_stamp;
  if (scene->entry && scene->entry->scene == scene) scene->entry->scene = nullptr;
  scene->entry = nullptr;
  if (!b.had_entry || !b.movie) return;
  SceneEntry* entry = movie_scene_entry_find(b.movie, b.entry_key, b.entry_scene_id);
  if (!entry || (entry->scene && entry->scene != scene)) return;
  entry->scene = scene;
  scene->entry = entry;
}

Status scene_store_into_movie(ScenePicker* picker, SceneRecord* scene, SceneEntry* target) {
  const bool registered = !(scene->flags & kSceneExternalFile) && scene->movie_number != 0;
  SceneEntry* own = scene->entry;
  if (registered && own && own->key == target->key && own->scene_id == target->scene_id) {
    // Written over its own entry, the scene keeps the entry's name (the picker leaves the naming
    // to a registration, which this write does not go through).
    if (!scene->name || !scene->name[0]) name_buffer_set(&scene->name, name_of(own));
    // "Write over" on the scene's own entry: the user chose to replace whatever version lies there.
    const Status status = scene_write(scene, nullptr, picker ? picker->window : nullptr,
                                      kSceneWriteProgress | kSceneWriteOverOther);
    if (status != STATUS_OK) {
      message_show(status == kRefusedByRights ? kTextMovieModify : kTextWriteScene);
      return status;
    }
    scene_saved_entry_write(scene);
    return STATUS_OK;
  }
  if (registered && own && (scene->flags & kSceneModified)) {
    scene->flags |= kSceneStampFromFile;
    date_now(&scene->time_stamp);
    date_to_local(&scene->time_stamp);
  }
  scene_retain(scene);
  target->scene = scene;
  return scene_entry_edit(target, picker ? picker->movie : nullptr, nullptr, 1, kEditRegister,
                          picker ? picker->dialog : nullptr);
}

SceneEntry* scene_name_unique(SceneRecord* scene, MovieRecord* movie, int rename,
                              Status* status_out) {
  if (status_out) *status_out = STATUS_OK;
  if (!scene->name || !scene->name[0]) return nullptr;
  SceneEntry* taken = scene_entry_find_by_name(movie, scene->name);
  if (!rename || !taken) return rename ? nullptr : taken;
  char stem[kNameStemBytes + 1];
  text_copy_chars(scene->name, stem, sizeof stem);
  char candidate[sizeof stem + 16];
  for (uint32_t n = 1; n <= kUniqueNameBound; ++n) {
    std::snprintf(candidate, sizeof candidate, "%s_%u", stem, n);
    if (scene_entry_find_by_name(movie, candidate)) continue;
    name_buffer_set(&scene->name, candidate);
    return nullptr;
  }
  if (status_out) *status_out = STATUS_EXISTS;
  return nullptr;
}

namespace {

// The entry of a saved scene to be written into its movie's contents, kept with the scene for a
// run again after a wait for the database lock.
struct SavedEntryChange {
  LockedChange change;
  SceneRecord* scene;
};

void saved_entry_run(LockedChange* change) {
  SceneRecord* scene = static_cast<SavedEntryChange*>(change->data)->scene;
  MovieRecord* movie = scene->movie;
  // Run again, the scene may have left its movie meanwhile: there is nothing left to write then.
  if (movie && (movie->flags & kMovieContentsChanged) && scene->entry)
    scene_entry_edit(scene->entry, movie, nullptr, 0, kEditMoveThumbnail, nullptr);
}

void saved_entry_end(LockedChange* change) {
  auto* c = static_cast<SavedEntryChange*>(change->data);
  scene_release(c->scene);
  std::free(c);
}

}  // namespace

void scene_saved_entry_write(SceneRecord* scene) {
  if (!scene || !scene->movie || !(scene->movie->flags & kMovieContentsChanged) || !scene->entry) return;
  auto* c = static_cast<SavedEntryChange*>(std::calloc(1, sizeof(SavedEntryChange)));
  if (!c) {
    log_error("no memory");
    return;
  }
  scene_retain(scene);
  c->scene = scene;
  c->change = {saved_entry_run, saved_entry_end, c, nullptr};
  locked_change_start(&c->change);
}

void scene_saved_list_refresh(SceneRecord* scene) {
  MovieRecord* movie = scene ? scene->movie : nullptr;
  if (!movie) return;
  if (scene_thumbnail_update(scene) == STATUS_NONE) movie->flags |= kMovieContentsChanged;
  if ((movie->flags & kMovieContentsChanged) && scene->entry)
    scene_entry_edit(scene->entry, movie, nullptr, 0, kEditMoveThumbnail, nullptr);
}
