// Releasing, destroying and freeing scenes, x-sheets, levels and exposure columns.
#include "scene/scene_life.h"

#include "scene/cell_clipboard.h"
#include "scene/change_history.h"
#include "scene/picture_swap.h"
#include "scene/scene_change.h"
#include "scene/scene_list.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/lock_registry.h"
#include "scene/undo_journal.h"

namespace {
// Takes each watcher off the head of the list, clears its back link and tells it.
template <class T>
void watchers_destroy(T** head) {
  // The head is read afresh on each pass, so a destroy callback may take other watchers off the
  // list. The watcher is not touched after its callback.
  while (T* watcher = *head) {
    list_unlink(watcher);
    if (watcher->destroy) watcher->destroy(watcher);
  }
}

// Slots without a name are skipped as empty. A used slot gives up its swap data before its chain
// is freed, and the table goes last because the loop walks its pages.
void objects_free(SceneRecord* scene) {
  for (IdTablePage* page = scene->pages; page; page = page->next) {
    for (ObjectSlot& slot : page->slots) {
      if (!slot.node.name) continue;
      object_swap_release(scene, &slot);
      chain_free_at(slot.head);
      slot.head = 0;
      slot.node.name = nullptr;
    }
  }
  id_table_free(scene);
  scene->root_objects = nullptr;
}

// Sends one notice for the whole list, and none when there were no columns.
void columns_free(SceneRecord* scene) {
  if (!scene->columns) return;
  while (scene->columns) column_record_free(scene->columns);
  scene_notify(scene, kNotifyColumnsFreed, scene, 0, 0);
}

void destruction_run(SceneRecord* scene) {
  // Set before any callback runs: a scene_release from a watcher at the last reference then
  // returns instead of starting a second destruction.
  scene->flags |= kSceneDestroying | kSceneNotInChangedList;
  watchers_destroy(&scene->watchers);
  scene_free_contents(scene);
  scene_record_free(scene);
}
}  // namespace

// With a count of 2 it drops to 1 and the scene lives on; at 1 the scene is destroyed.
void scene_release(SceneRecord* scene) {
  if (scene->reference_count >= 2) {
    scene->reference_count -= 1;
    return;
  }
  if (scene->flags & kSceneDestroying) return;
  destruction_run(scene);
}

void scene_destroy(SceneRecord* scene) { destruction_run(scene); }

// Also runs when a scene is reloaded, so the record itself survives. X-sheets go before columns,
// since freeing their levels drops the references those hold on columns.
void scene_free_contents(SceneRecord* scene) {
  name_buffer_free(&scene->name);
  name_buffer_free(&scene->external.path);
  name_buffer_free(&scene->external.option_text);
  list_unlink(scene);
  // An entry that already points to another scene is left alone.
  if (scene->entry && scene->entry->scene == scene) scene->entry->scene = nullptr;
  scene->entry = nullptr;
  while (scene->xsheets) xsheet_free(scene->xsheets);
  columns_free(scene);
  objects_free(scene);
  chain_free(&scene->attributes, 0);
  change_history_clear(scene);
  undo_journal_clear(scene);
  clipboard_clear(scene);
  if (scene->changed_back_link) {
    changed_scenes_unlink(scene);
    lock_registry_pending_reset();
  }
}

void xsheet_free(XsheetRecord* xsheet) {
  watchers_destroy(&xsheet->watchers);
  name_buffer_free(&xsheet->name);
  list_unlink(xsheet);
  while (xsheet->levels) level_free(xsheet->levels);
  chain_free(&xsheet->attributes, 0);
  xsheet_record_free(xsheet);
}

void level_free(ColumnEntry* level) {
  while (LevelWatcher* watcher = level->watchers) {
    list_unlink(watcher);
    if (watcher->destroy) watcher->destroy(watcher);
    // Unlike scene and x-sheet watchers, a level watcher is freed here, so its destroy callback
    // must not free it.
    level_watcher_free(watcher);
  }
  name_buffer_free(&level->name);
  if (XsheetRecord* xsheet = level->xsheet; xsheet && level->back_link) {
    list_unlink(level);
    xsheet_notify_flags(xsheet, kXsheetWatchLevels);
  }
  if (ExposureColumn* column = level->column) {
    level->column = nullptr;
    // A column shared by two levels has its count lowered from 2 to 1 by the first and is freed
    // with the second.
    if (column->reference_count <= 1) {
      exposure_column_free(column, column->owner);
    } else {
      column->reference_count -= 1;
    }
  }
  chain_free(&level->attributes, 0);
  column_entry_free(level);
}

void exposure_column_free(ExposureColumn* column, SceneRecord* scene) {
  list_unlink(column);
  if (scene) scene_notify(scene, kNotifyColumnFreed, column, 0, 0);
  // Read now, because the record is gone after the next call.
  SceneRecord* owner = column->owner;
  column_record_free(column);
  if (scene && scene != owner) change_history_clear(scene);
}

void exposure_column_discard(ExposureColumn* column, SceneRecord* scene) {
  list_unlink(column);
  if (scene) scene_notify(scene, kNotifyColumnFreed, column, 0, 0);
  SceneRecord* owner = column->owner;
  // Asked while the column still exists; if either history names it, both are cleared.
  const bool named = (owner && change_history_names_column(owner, column)) ||
                     (scene && scene != owner && change_history_names_column(scene, column));
  column_record_release(column);
  if (named && owner) change_history_clear(owner);
  if (named && scene && scene != owner) change_history_clear(scene);
}
