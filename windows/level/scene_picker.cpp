// The scene picker's operations for an x-sheet window: its request, write over, create new and
// load, and the x-sheets of a loaded scene.
#include "windows/level/scene_picker.h"

#include <cstdlib>
#include <cstring>

#include "files/message_request.h"
#include "files/file_selector_option_rules.h"
#include "foundation/file_request.h"
#include "foundation/name_collation.h"
#include "foundation/path_buffer.h"
#include "foundation/text_string.h"
#include "scene/locked_change.h"
#include "scene/current_movie.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/movie_record.h"
#include "scene/movie_watchers.h"
#include "scene/scene_life.h"
#include "scene/scene_list.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"
#include "scene/xsheet_ops.h"
#include "windows/selector/file_selector_window.h"
#include "windows/level/scene_list_commands.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_transfers.h"
#include "windows/level/scene_opening.h"
#include "windows/level/xsheet_window_hooks.h"

namespace {

constexpr uint32_t kOverwriteButtons[3] = {16649, 9, 0};
constexpr int32_t kResultStored = 2, kResultLoaded = 4;
constexpr int32_t kTitleLoadScene = 16409, kTitleSaveScene = 16411;
constexpr uint64_t kRequestRememberFlag = 0x80;
constexpr uint32_t kPickerModeSave = 4;

void picker_close(ScenePicker* picker) {
  if (picker->close) picker->close(picker);
}

// The x-sheet the picker stores: that of the window it works for, or, working for none, the
// x-sheet it is bound to.
XsheetRecord* stored_xsheet(ScenePicker* picker, XsheetWindow* window) {
  if (window) {
    XsheetWindowLink* link = xsheet_window_link(window);
    return link ? link->xsheet : nullptr;
  }
  return picker->xsheet_watcher.back_link ? picker->xsheet : nullptr;
}

SceneRecord* stored_scene(ScenePicker* picker, XsheetWindow* window) {
  XsheetRecord* xsheet = stored_xsheet(picker, window);
  return xsheet ? xsheet->scene : nullptr;
}

// The full frame size a save of the x-sheet offers: that of its own format (its override, else
// its scene's movie's), not the size of the movie the scene list shows, which may be another
// one. A width or height the x-sheet overrides is offered as the full one, not as the movie's.
void xsheet_size_offer(FileRequest* r, XsheetRecord* xsheet) {
  FrameFormat format{};
  const int32_t answer = xsheet_format_get(xsheet, &format);
  const int32_t overridden = answer < 0 ? answer & kFormatOverrideMask : 0;
  if (overridden & kFormatWidth) r->flags &= ~kRequestMovieWidth;
  if (overridden & kFormatHeight) r->flags &= ~kRequestMovieHeight;
  r->size_word = int32_t((format.width & 0xFFFF) << 16 | (format.height & 0xFFFF));
}

// The x-sheet the picker is bound to goes: the picker closes with its questions.
void bound_xsheet_gone(XsheetWatcher* watcher) {
  auto* picker = reinterpret_cast<ScenePicker*>(uintptr_t(watcher->words[0]) | uintptr_t(watcher->words[1]) << 32);
  picker->xsheet = nullptr;
  picker_close(picker);
}

// The window the picker worked for is no longer linked to it.
void window_unlink(ScenePicker* picker) {
  if (XsheetWindowLink* before = xsheet_window_link(picker->xsheet_window)) before->flags &= ~kXsheetPickerLinked;
  picker->xsheet_window = nullptr;
}

// Stores the scene into the movie at the id pair (scene id 0: as a new scene). The key of an
// entry written over is that entry's own: its low byte names the user who made it. A new scene
// that could not be written leaves the picker open; answers the store's status.
Status store(ScenePicker* picker, SceneRecord* scene, uint32_t key, uint32_t scene_id, uint32_t flags,
             char* name = nullptr) {
  SceneEntry entry;
  entry.block = nullptr;
  scene_entry_init(&entry);
  entry.key = key;
  entry.scene_id = scene_id;
  entry.catalogue = name;
  if (scene->entry) entry.flags = scene->entry->flags;
  else if (flags) entry.flags = flags;
  const Status stored = scene_store_into_movie(picker, scene, &entry);
  entry.catalogue = nullptr;
  // A store that backs out to wait for the database lock leaves the picker open for its run again.
  if (stored != STATUS_OK && (scene_id == 0 || locked_change_met_busy())) return stored;
  picker->result = kResultStored;
  picker_close(picker);
  return stored;
}

// Writes the scene over the entry of the id pair, registered under the name chosen, which stands
// in when another station deleted the entry meanwhile (the registration gives the scene the
// entry's name as the movie lists it under the lock). A write over that fails or backs out to
// wait for the database lock leaves the scene as it was, under its own name and entry, so that
// its window goes on with it.
Status write_over(ScenePicker* picker, SceneRecord* scene, uint32_t key, uint32_t scene_id, uint32_t flags,
                  char* chosen) {
  const SceneBinding before = scene_binding_of(scene);
  char* earlier_name = scene->name;
  scene->name = nullptr;
  scene->movie_number = key;
  scene->scene_number = scene_id;
  if (scene->entry && (scene->entry->key != key || scene->entry->scene_id != scene_id)) {
    scene->entry->scene = nullptr;
    scene->entry = nullptr;
  }
  const Status stored = store(picker, scene, key, scene_id, flags, chosen);
  if (stored == STATUS_OK) {
    name_buffer_free(&earlier_name);
    return stored;
  }
  name_buffer_free(&scene->name);
  scene->name = earlier_name;
  scene_binding_restore(scene, before);
  return stored;
}

// "Write over" onto another scene's entry, kept to be run again after a wait for the database
// lock: the entry's ids and flags and its name when the user chose it.
struct WriteOverChange {
  LockedChange change;
  ScenePicker* picker;
  SceneRecord* scene;  // held while the change lasts
  uint32_t key, scene_id, flags;
  char chosen[kSceneNameBytes];
};

void write_over_run(LockedChange* change) {
  auto* c = static_cast<WriteOverChange*>(change->data);
  ScenePicker* picker = c->picker;
  // Run again, the picker may work for another scene by now, or for none.
  if (!picker->movie || stored_scene(picker, picker->xsheet_window) != c->scene) return;
  write_over(picker, c->scene, c->key, c->scene_id, c->flags, c->chosen);
}

void write_over_end(LockedChange* change) {
  auto* c = static_cast<WriteOverChange*>(change->data);
  scene_release(c->scene);
  std::free(c);
}

// The save of a scene kept in a file of its own starts at that file, in the format that read or
// wrote it; a file placed in a folder made for it is named by that folder, as it was saved.
void external_file_preset(FileRequest* r, const SceneRecord* scene) {
  text_copy_chars(scene->external.path, r->name, sizeof r->name);
  r->folder[0] = 0;
  file_request_path(r, kRequestSplit);
  if (scene->flags & kSceneInFolder) file_request_path(r, kRequestUpByName);
  const SceneFormatLists* lists = scene_format_lists();
  for (int32_t i = 1; lists->saver_names[i]; ++i) {
    if (lists->saver_handlers[i] == scene->external.handler) {
      r->chosen_format = i;
      break;
    }
  }
  if (scene->external.options[0] != 255) r->option_word = scene->external.options[0];
}

}  // namespace

void scene_picker_request(XsheetWindow* window, WindowRecord* parent, int32_t code) {
  XsheetWindowLink* link = xsheet_window_link(window);
  if (!link || !link->xsheet || !link->picker) return;
  ScenePicker* picker = link->picker;
  if (code == 3) {
    if (!(link->flags & kXsheetPickerLinked)) return;
    link->flags &= ~kXsheetPickerLinked;
    if (picker->xsheet_window == window) {
      picker->xsheet_window = nullptr;
      picker_close(picker);
    }
    return;
  }
  // A new request takes the picker over from any window it worked for or x-sheet it was bound to.
  picker_close(picker);
  list_unlink(&picker->xsheet_watcher);
  if (picker->xsheet_window != window) window_unlink(picker);
  picker->xsheet_window = window;
  picker->xsheet = link->xsheet;
  picker->result = 1;
  // The scene list's movie is looked up by its id: a closed scene list follows no change of the
  // movie database, so the record it showed last may have been deleted or freed since.
  picker->movie = picker->dialog && picker->dialog->movie_id ? movie_find(picker->dialog->movie_id) : nullptr;
  link->flags |= kXsheetPickerLinked;
  if (code == 1) link->flags &= ~kXsheetSaveMarkedRange;
  if (code == 2) link->flags |= kXsheetSaveMarkedRange;
  SceneRecord* scene = link->xsheet->scene;
  picker->current_entry = nullptr;
  picker->name_buffer[0] = 0;
  if (code == 1 || code == 2) {
    text_copy_chars(scene && scene->name ? scene->name : "", picker->name_buffer,
                    sizeof picker->name_buffer);
  }
  if (picker->movie && scene) {
    movie_load(picker->movie, 1);
    if (scene->entry && scene->movie_number == picker->movie->id) {
      picker->current_entry = scene->entry;
    } else if (scene->name && scene->name[0]) {
      picker->current_entry = scene_entry_find_by_name(picker->movie, scene->name);
    }
  }
  const bool save = code == 1 || code == 2;
  picker->mode = save ? kPickerModeSave : 0;
  if (save && !picker->movie) {
    // Without a movie shown the scene goes to a file straight away.
    scene_picker_action(picker, kPickerFile, window);
    return;
  }
  if (picker->open && picker->open(picker, parent, save ? 1 : 0) != STATUS_OK) {
    picker->xsheet_window = nullptr;
    link->flags &= ~kXsheetPickerLinked;
  }
}

void scene_picker_action(ScenePicker* picker, int32_t operation, XsheetWindow* window) {
  SceneRecord* scene = picker ? stored_scene(picker, window) : nullptr;
  if (!scene) return;
  MovieRecord* movie = picker->movie;
  switch (operation) {
    case kPickerWriteOver: {
      if (!movie || !picker->current_entry) return;
      MessageRequest* q = message_request_new();
      if (!q) return;
      q->text_id = kAskOverwriteScene;
      q->flags = MESSAGE_ICON_WARNING;
      q->button_ids = kOverwriteButtons;
      q->completion = overwrite_answered;
      q->data = picker;
      q->parent = picker->window;
      if (message_open(q, 0) != STATUS_OK) {
        q->completion = message_no_reply;
        message_window_close(q, 0);
        return;
      }
      message_list_link(q, &picker->message_windows);
      return;
    }
    case kPickerCreateNew: {
      if (!movie) return;
      if (!picker->name_buffer[0]) {
        message_show(kTextSceneNoName);
        return;
      }
      movie_load(movie, 0);
      if (scene_entry_find_by_name(movie, picker->name_buffer)) {
        message_show(kTextSceneNameExist);
        return;
      }
      // The scene as it is, for a new scene that cannot be written: the window then goes on
      // with it under its own name and entry, and the picker stays open for another try.
      const SceneBinding before = scene_binding_of(scene);
      char* earlier_name = scene->name;
      scene->name = nullptr;
      if (!name_buffer_set(&scene->name, picker->name_buffer)) {
        name_buffer_free(&scene->name);
        scene->name = earlier_name;
        return;
      }
      // The registration gives the scene a new id in the movie.
      scene->movie_number = movie->id;
      scene->scene_number = 0;
      if (scene->entry) {
        scene->entry->scene = nullptr;
        scene->entry = nullptr;
      }
      if (store(picker, scene, movie->id, 0, 0) == STATUS_OK) {
        name_buffer_free(&earlier_name);
        return;
      }
      name_buffer_free(&scene->name);
      scene->name = earlier_name;
      scene_binding_restore(scene, before);
      return;
    }
    case kPickerLoad: {
      SceneEntry* entry = picker->current_entry;
      if (!movie || !entry || !window) return;
      // A temporary save is offered first; the question's answer loads and closes the picker.
      if (picker_temporary_save_ask(picker, movie, entry, picker->xsheet_index, window)) return;
      SceneRecord* loaded = scene_load_registered(entry, movie, kLoadNormal);
      if (!loaded) return;
      scene_attach_view(loaded, entry, movie, 1);
      if (XsheetRecord* x = scene_xsheet_find(loaded, picker->xsheet_index, nullptr)) {
        xsheet_window_switch(window, x);
      } else {
        message_show(kTextNoExposureSheet);
      }
      if (loaded->flags & kSceneFromBackup) {
        scene_notice(entry, nullptr, 0);
        loaded->flags &= ~kSceneFromBackup;
      }
      scene_release(loaded);
      picker->result = kResultLoaded;
      picker_close(picker);
      return;
    }
    case kPickerFile:
    case kPickerFileUnremembered: {
      SceneListDialog* d = picker->dialog;
      if (!d || d->multi_list) return;
      const bool save = picker->mode == kPickerModeSave;
      FileRequest* r = scene_request_prepare(d, scene_file_chosen, save ? kTitleSaveScene : kTitleLoadScene);
      if (operation == kPickerFileUnremembered) r->flags &= ~kRequestRememberFlag;
      if (save) {
        r->flags |= kRequestSave;
        scene_request_savers(d, r);
        xsheet_size_offer(r, stored_xsheet(picker, window));
        if ((scene->flags & kSceneExternalFile) && scene->external.path && scene->external.path[0]) {
          external_file_preset(r, scene);
        } else {
          default_file_name(scene->name ? scene->name : "", r->name);
        }
      } else {
        r->extension_lists = scene_format_lists()->loader_extensions;
      }
      file_select(r, 0);
      return;
    }
    default:
      return;
  }
}

void overwrite_answered(MessageRequest* q, int32_t answer) {
  auto* picker = static_cast<ScenePicker*>(q->data);
  q->data = nullptr;
  if (!picker || answer != 1 || !picker->current_entry || !picker->movie) return;
  SceneRecord* scene = stored_scene(picker, picker->xsheet_window);
  if (!scene) return;
  SceneEntry* target = picker->current_entry;
  char chosen[kSceneNameBytes];
  text_copy_chars(target->catalogue ? target->catalogue : "", chosen, sizeof chosen);
  if (scene->entry == target) {
    // The scene's own entry: the scene is written at once, its entry's trace in the movie's
    // contents waiting for the lock by itself.
    write_over(picker, scene, target->key, target->scene_id, target->flags, chosen);
    return;
  }
  auto* c = static_cast<WriteOverChange*>(std::calloc(1, sizeof(WriteOverChange)));
  if (!c) {
    message_show(kTextNoMemory);
    return;
  }
  scene_retain(scene);
  c->change = {write_over_run, write_over_end, c, picker->window};
  c->picker = picker;
  c->scene = scene;
  c->key = target->key;
  c->scene_id = target->scene_id;
  c->flags = target->flags;
  text_copy_chars(chosen, c->chosen, sizeof c->chosen);
  locked_change_start(&c->change);
}

void scene_picker_bind_xsheet(ScenePicker* picker, XsheetRecord* xsheet) {
  window_unlink(picker);
  list_unlink(&picker->xsheet_watcher);
  picker->xsheet = xsheet;
  if (!xsheet) return;
  xsheet_watcher_add(&picker->xsheet_watcher, xsheet);
  picker->xsheet_watcher.destroy = bound_xsheet_gone;
  const auto address = reinterpret_cast<uintptr_t>(picker);
  picker->xsheet_watcher.words[0] = uint32_t(address);
  picker->xsheet_watcher.words[1] = uint32_t(uint64_t(address) >> 32);
}

bool scene_picker_bound(const ScenePicker* picker) {
  return picker->xsheet_window || (picker->xsheet_watcher.back_link && picker->xsheet);
}

XsheetWindow* xsheet_window_open_from_list(XsheetWindow* window, XsheetRecord* xsheet,
                                           ScenePicker* picker) {
  XsheetWindow* opened = xsheet_window_open_request(window, xsheet, picker, 0);
  if (XsheetWindowLink* link = xsheet_window_link(opened)) {
    link->picker = picker;
    link->request = scene_picker_request;
  }
  return opened;
}

XsheetRecord* scene_xsheet_find(SceneRecord* scene, int64_t position, const char* name) {
  if (!scene) return nullptr;
  if (name) {
    const SceneEntry* entry = scene->entry;
    if (!entry || !entry->catalogue) return nullptr;
    const char* c = entry->catalogue + std::strlen(entry->catalogue) + 1;
    for (XsheetRecord* x = scene->xsheets; x && *c; x = x->next, c += std::strlen(c) + 1) {
      if (name_compare(c, name, 0) == kNameEqual) return x;
    }
    return nullptr;
  }
  XsheetRecord* x = scene->xsheets;
  for (int64_t i = 0; x && i < position; ++i) x = x->next;
  return position < 0 ? nullptr : x;
}

void scene_xsheet_windows_open(SceneRecord* scene, SceneListDialog* dialog, XsheetWindow* window) {
  scene->flags = (scene->flags | kSceneExternalFile) & ~kSceneInFolder;
  scene->movie = current_movie_get();
  scene->entry = nullptr;
  if (!scene->xsheets && !xsheet_new(scene, nullptr, nullptr, 0)) {
    scene_release(scene);
    return;
  }
  ScenePicker* picker = dialog ? dialog->scene_picker : nullptr;
  XsheetRecord* x = scene->xsheets;
  if (window) {
    xsheet_window_switch(window, x);
    x = x->next;
  }
  for (; x; x = x->next) xsheet_window_open_from_list(nullptr, x, picker);
  scene_release(scene);
}
