// The scene, x-sheet and level notifications.
#include "scene/scene_notify.h"

#include "scene/object_paths.h"
#include "scene/scene_change.h"
#include "scene/scene_list.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"

namespace {
// Messages about the movie (low bits 0) and numbers with low bits 5 change nothing in the scene.
bool changes_scene(int32_t number) {
  // The low three bits name the record kind: 68 & 7 is 4, an added column, and begins a change,
  // while 69 & 7 is 5, a range selection, and does not.
  int32_t kind = number & 7;
  return kind != 0 && kind != 5;
}

void tell_modified(SceneRecord* scene, int32_t state) {
  watcher_walk(&scene->watchers, [state](SceneWatcher* watcher) {
    if (watcher->modified) watcher->modified(watcher, state);
  });
}

// The given result comes back when no watcher has the callback. Otherwise the last watcher called
// decides, so a later success hides an earlier failure, and since each walk reverses the list,
// that watcher can differ from call to call.
Status tell_contents(SceneRecord* scene, ObjectId container, Status result) {
  watcher_walk(&scene->watchers, [container, &result](SceneWatcher* watcher) {
    if (watcher->contents_changed) result = watcher->contents_changed(watcher, container);
  });
  return result;
}

void tell_object(SceneRecord* scene, ObjectId id) {
  watcher_walk(&scene->watchers, [id](SceneWatcher* watcher) {
    if (watcher->object_changed) watcher->object_changed(watcher, id);
  });
}

bool groups_meet(const uint32_t* a, const uint32_t* b) {
  for (int i = 0; i < 4; ++i) {
    if (a[i] & b[i]) return true;
  }
  return false;
}
}  // namespace

// Zero takes away one mark per call. With both flags set, the first call clears kSceneModified and
// sends 0, and only a second call clears kSceneSecondModified and sends -1.
void scene_set_modified(SceneRecord* scene, int flag) {
  if (flag) {
    // A change marked without a change step counts as one too.
    ++scene->change_count;
    // The count above rises on every mark, but watchers hear only the step from unmodified to
    // modified.
    if (scene->flags & kSceneModified) return;
    scene->flags |= kSceneModified;
    tell_modified(scene, 1);
  } else if (scene->flags & kSceneModified) {
    scene->flags &= ~kSceneModified;
    tell_modified(scene, 0);
  } else if (scene->flags & kSceneSecondModified) {
    scene->flags &= ~kSceneSecondModified;
    tell_modified(scene, -1);
  }
}

Status scene_notify_contents(SceneRecord* scene, ObjectId container) {
  return tell_contents(scene, container, scene_begin_change(scene));
}

void scene_notify_object(SceneRecord* scene, ObjectId id) {
  scene_begin_change(scene);
  tell_object(scene, id);
}

void scene_select_object(SceneRecord* scene, ObjectId id) {
  scene_begin_change(scene);
  undo_select_key(scene, id);
  watcher_walk(&scene->watchers, [id](SceneWatcher* watcher) {
    if (watcher->select_object) watcher->select_object(watcher, id);
  });
}

void scene_notify_replaced(SceneRecord* scene, ObjectId gone, ObjectId replacement) {
  scene_begin_change(scene);
  watcher_walk(&scene->watchers, [gone, replacement](SceneWatcher* watcher) {
    if (watcher->object_replaced) watcher->object_replaced(watcher, gone, replacement);
  });
}

Status scene_notify(SceneRecord* scene, int32_t number, void* object, uint8_t tag,
                    uint8_t subtag) {
  // A failed begin does not stop the walk; its status is the answer only if no watcher takes
  // numbered messages.
  Status result = changes_scene(number) ? scene_begin_change(scene) : STATUS_OK;
  watcher_walk(&scene->watchers, [&](SceneWatcher* watcher) {
    if (watcher->numbered_message) {
      result = watcher->numbered_message(watcher, number, object, tag, subtag);
    }
  });
  return result;
}

// An id without kIdBit, or one that is not in the table, is treated as a container itself and gets
// only the contents message. A found object is announced first, then its container.
void scene_notify_object_and_container(SceneRecord* scene, ObjectId id) {
  scene_begin_change(scene);
  ObjectSlot* slot = (id & kIdBit) ? object_slot_find(scene, id) : nullptr;
  if (!slot) {
    tell_contents(scene, id, STATUS_OK);
    return;
  }
  tell_object(scene, id);
  ObjectSlot* container = object_container(slot, scene);
  // Stays 0 when the object has no container; otherwise the container's id is read from the size
  // field of its head.
  ObjectId container_id = 0;
  if (container) container_id = object_head(container)->size;
  tell_contents(scene, container_id, STATUS_OK);
}

void xsheet_notify_group_changes(XsheetRecord* xsheet) {
  uint32_t set[4];
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    set[i] = xsheet->pending_groups[i];
    any |= set[i] != 0;
  }
  if (!any) return;
  if (xsheet->scene) scene_begin_change(xsheet->scene);
  // Emptied before the walk, so groups that a callback marks stay pending for the next call. The
  // watchers get the copy in set.
  for (uint32_t& word : xsheet->pending_groups) word = 0;
  watcher_walk(&xsheet->watchers, [&set](XsheetWatcher* watcher) {
    if ((watcher->flags & kXsheetWatchGroups) && watcher->change &&
        groups_meet(watcher->group_interest, set)) {
      watcher->change(watcher, nullptr, set);
    }
  });
}

// Unlike the scene notifications, this begins no change step.
void level_notify_watchers(ColumnEntry* level) {
  watcher_walk(&level->watchers, [](LevelWatcher* watcher) {
    if (watcher->change) watcher->change(watcher);
  });
}

void xsheet_notify_flags(XsheetRecord* xsheet, uint32_t mask) {
  watcher_walk(&xsheet->watchers, [mask](XsheetWatcher* watcher) {
    if ((watcher->flags & mask) && watcher->change) watcher->change(watcher, nullptr, nullptr);
  });
}
