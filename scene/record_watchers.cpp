// Linking the watchers of scenes, x-sheets and levels, and the level watcher free list.
#include <cstring>

#include "scene/scene_list.h"
#include "scene/scene_record.h"

namespace {
// One pool serves all levels; it starts without blocks, and pool_take allocates the first on
// demand.
RecordPool<LevelWatcher, kLevelWatchersPerBlock> g_level_watchers;
}

// Callbacks set before this call are lost, so the caller fills them in afterwards.
void scene_watcher_add(SceneWatcher* watcher, SceneRecord* scene) {
  watcher->destroy = nullptr;
  watcher->select_object = nullptr;
  watcher->object_changed = nullptr;
  watcher->contents_changed = nullptr;
  watcher->object_replaced = nullptr;
  watcher->numbered_message = nullptr;
  watcher->modified = nullptr;
  watcher->step_committed = nullptr;
  watcher->history_changed = nullptr;
  watcher->history_cleared = nullptr;
  watcher->user_data = nullptr;
  list_link_head(&scene->watchers, watcher);
}

// With flags 0 and no callback, xsheet_notify_levels passes the watcher over until both are set.
void xsheet_watcher_add(XsheetWatcher* watcher, XsheetRecord* xsheet) {
  watcher->flags = 0;
  watcher->words[0] = watcher->words[1] = 0;
  watcher->change = nullptr;
  list_link_head(&xsheet->watchers, watcher);
}

LevelWatcher* level_watcher_new(ColumnEntry* level) {
  LevelWatcher* watcher = pool_take(&g_level_watchers);
  if (!watcher) return nullptr;
  // A reused record still holds its former watcher's values, since pool_take sets only next and
  // block.
  watcher->level = level;
  watcher->destroy = nullptr;
  watcher->change = nullptr;
  watcher->words[0] = watcher->words[1] = 0;
  std::memset(watcher->data, 0, sizeof watcher->data);
  list_link_head(&level->watchers, watcher);
  return watcher;
}

void level_watcher_free(LevelWatcher* watcher) {
  // Must come before pool_give, which overwrites next with the free-list link and may free the
  // whole block.
  list_unlink(watcher);
  pool_give(&g_level_watchers, watcher);
}

// The argument must be a ColumnEntry pointer, as it is cast unchecked for the callbacks.
void xsheet_notify_levels(XsheetRecord* xsheet, void* argument) {
  watcher_walk(&xsheet->watchers, [argument](XsheetWatcher* watcher) {
    if ((watcher->flags & kXsheetWatchLevels) && watcher->change) {
      watcher->change(watcher, static_cast<ColumnEntry*>(argument), nullptr);
    }
  });
}
