// The paste with items copied as one undo step (see paste_items_undo.h).
#include "windows/xsheet/paste_items_undo.h"

#include <new>
#include <unordered_set>
#include <vector>

#include "scene/change_history.h"
#include "scene/item_delete.h"
#include "scene/object_paths.h"
#include "scene/scene_list.h"
#include "scene/scene_notify.h"
#include "windows/xsheet/level_property_undo.h"
#include "windows/xsheet/table/xsheet_table.h"

namespace {

// What the step keeps to go back: the exposure steps before the paste, the objects it made and
// those of them changed since (painted on, marked, renamed, ...), which a scene watcher notes.
struct MadeByPaste {
  uint64_t held_before;
  std::vector<ObjectId> made;
  std::unordered_set<ObjectId> changed;
  SceneWatcher watcher;
};

void changed_note(SceneWatcher* w, ObjectId id) {
  auto* k = static_cast<MadeByPaste*>(w->user_data);
  const ObjectId plain = id & ~kIdModifierMask;
  for (ObjectId made : k->made)
    if (made == plain) k->changed.insert(made);
}

Status contents_noted(SceneWatcher* w, ObjectId container) {
  changed_note(w, container);
  return STATUS_OK;
}

// An item that now stands in for another one's cells holds work of its own.
void replaced_noted(SceneWatcher* w, ObjectId gone, ObjectId replacement) {
  changed_note(w, gone);
  changed_note(w, replacement);
}

void watch_start(MadeByPaste* k, SceneRecord* scene) {
  // Adding a watcher clears its slots: they are set after.
  scene_watcher_add(&k->watcher, scene);
  k->watcher.user_data = k;
  k->watcher.object_changed = changed_note;
  k->watcher.contents_changed = contents_noted;
  k->watcher.object_replaced = replaced_noted;
}

void watch_stop(MadeByPaste* k) {
  if (k->watcher.back_link) list_unlink(&k->watcher);
}

std::unordered_set<ObjectId> object_ids(SceneRecord* scene) {
  std::unordered_set<ObjectId> ids;
  for (IdTablePage* page = scene->pages; page; page = page->next)
    for (const ObjectSlot& slot : page->slots)
      if (slot.node.name) ids.insert(object_id_of(&slot));
  return ids;
}

void made_discard(LevelPropertyStep* s) {
  auto* k = static_cast<MadeByPaste*>(s->kept);
  watch_stop(k);
  delete k;
}

// Removes the object when it is an item (folders) or an empty folder (with folders); the
// container's contents are told as changed.
bool unmade(SceneRecord* scene, ObjectId id, bool folders) {
  ObjectSlot* slot = object_slot_find(scene, id);
  if (!slot || object_is_container(slot) != folders) return false;
  ObjectSlot* container = object_container(slot, scene);
  const ObjectId container_id = container ? object_id_of(container) : 0;
  const Status status = folders ? scene_folder_delete(scene, id) : scene_item_unmake(scene, id);
  if (status != STATUS_OK) return false;
  scene_notify_contents(scene, container_id);
  return true;
}

// The pasted cells go back first, so that no cell and no step names the objects; then the
// items go, then the folders made for them as they become empty. An item changed since the paste
// holds the animator's work: it stays, with the folders that hold it.
void made_take_back(LevelPropertyStep* s) {
  auto* k = static_cast<MadeByPaste*>(s->kept);
  watch_stop(k);
  SceneRecord* scene = s->scene;
  ChangeHistory& history = scene->history;
  while (change_history_position(scene) > k->held_before)
    if (xsheet_undo(scene, nullptr, nullptr) != STATUS_OK || history.steps_held == 0) break;
  for (ObjectId id : k->made)
    if (!k->changed.count(id)) unmade(scene, id, false);
  for (bool removed = true; removed;) {
    removed = false;
    for (ObjectId id : k->made) removed = unmade(scene, id, true) || removed;
  }
  delete k;
}

bool made_pinned(const LevelPropertyStep*) { return false; }

const LevelStepKind kMadeByPaste = {made_take_back, made_discard, made_pinned};

}  // namespace

void paste_with_items_recorded(XsheetTable* t) {
  SceneRecord* scene = t->xsheet ? t->xsheet->scene : nullptr;
  if (!scene) {
    xsheet_table_edit_commit(t);
    return;
  }
  const std::unordered_set<ObjectId> before = object_ids(scene);
  auto* k = new (std::nothrow) MadeByPaste{change_history_position(scene), {}, {}, {}};
  level_undo_begin(t->xsheet, t->cursor_column ? column_level(t->cursor_column) : nullptr,
                   int32_t(t->cursor_row));
  xsheet_table_edit_commit(t);
  if (k)
    for (ObjectId id : object_ids(scene))
      if (!before.count(id)) k->made.push_back(id);
  if (k && !k->made.empty()) {
    watch_start(k, scene);
    level_undo_end_kind(&kMadeByPaste, k);
  } else {
    delete k;
    level_undo_end();
  }
}
