// Beginning and committing change steps, the list of changed scenes and level names.
#include "scene/scene_change.h"

#include <cstring>
#include <vector>

#include "foundation/clock.h"
#include "scene/change_history.h"
#include "scene/frame_notes.h"
#include "scene/scene_list.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/lock_registry.h"

namespace {
// Marks scenes as changed and announces the changes when a step is committed. Edits leave flags on
// the scene, its levels and its columns; the commit closes the history step, turns the flags into
// calls to the watchers and then clears them. Changed scenes are chained through links in the
// records themselves, with g_changed as the head.
SceneRecord* g_changed = nullptr;

// The back link holds the address of the pointer that leads to this scene, g_changed for the first
// one, so it is non-null for a linked scene and doubles as the mark of membership.
bool in_changed_list(const SceneRecord* scene) { return scene->changed_back_link != nullptr; }

void changed_list_link_head(SceneRecord* scene) {
  scene->changed_next = g_changed;
  scene->changed_previous = nullptr;
  scene->changed_back_link = &g_changed;
  if (g_changed) {
    g_changed->changed_previous = scene;
    g_changed->changed_back_link = &scene->changed_next;
  }
  g_changed = scene;
}

// Enters a scene only while the lock registry is in use and the scene has an entry; a scene
// already linked is left alone, since linking it twice would break the chain.
void changed_list_enter(SceneRecord* scene) {
  if (!lock_registry_in_use() || !scene->entry) return;
  if ((scene->flags & kSceneNotInChangedList) || in_changed_list(scene)) return;
  changed_list_link_head(scene);
  scene->flags &= ~kSceneWarned;
  lock_registry_pending_reset();
  lock_registry_update();
}

// The level's part of a commit: frame notes follow the column's change window (the notes from
// before kept with a change the history recorded), and the level's watchers hear of its changes.
// Answers the x-sheet watcher flags the level's changes concern.
uint32_t level_commit(SceneRecord* scene, ColumnEntry* level, bool recorded) {
  ExposureColumn* column = level->column;
  if (column && (column->flags & kColumnNotesFollow)) {
    column->flags &= ~kColumnNotesFollow;
    // Equal numbers of inserted and deleted frames leave the later frames where they were, so the
    // notes need not move.
    if (column->window.inserted != column->window.deleted) {
      // The old notes must be fetched before frame_notes_follow changes them.
      std::vector<uint8_t> before = recorded ? frame_notes_data(column) : std::vector<uint8_t>{};
      if (frame_notes_follow(column) && recorded) change_history_keep_notes(scene, column, std::move(before));
    }
  }
  const uint64_t column_flags = column ? column->flags : 0;
  const uint32_t announced = kLevelNameChanged | kLevelSettingsApplied | kLevelContentsReplaced;
  if (!(column_flags & (kColumnWindowSet | kColumnGroupsChanged)) && !(level->flags & announced)) {
    return 0;
  }
  // The watchers are called while the level's flags are still set, so they can see what changed.
  level_notify_watchers(level);
  // A renamed level with replaced contents gives 4 + 8 = 12. Applied settings alone reach the
  // level's watchers but leave the mask 0, so the x-sheet isn't told.
  uint32_t mask = 0;
  if (level->flags & kLevelNameChanged) mask |= 4;
  if ((level->flags & kLevelContentsReplaced) || (column_flags & kColumnGroupsChanged)) mask |= 8;
  if (level->flags & kLevelFromTemplate) mask |= 16;
  level->flags &= ~(announced | kLevelFromTemplate);
  return mask;
}
}  // namespace

Status scene_begin_change(SceneRecord* scene) {
  ++scene->change_count;
  if (!(scene->flags & kSceneModified)) scene_set_modified(scene, 1);
  // The start time is stamped once and stays until kSceneChangeBegun is cleared, as
  // scene_entries_refresh does; the next change then stamps it anew.
  if (!(scene->flags & kSceneChangeBegun)) {
    scene->flags |= kSceneChangeBegun;
    date_now(&scene->change_start[0]);
    scene->change_start[1] = scene->change_start[0];
  }
  changed_list_enter(scene);
  return STATUS_OK;
}

// Commits in a fixed order: the history first, because its answer decides whether old notes are
// kept, then the scene's watchers, then the levels and x-sheets.
SceneRecord* scene_commit_undo_step(SceneRecord* scene) {
  scene_begin_change(scene);
  const bool recorded = change_history_commit(scene);
  watcher_walk(&scene->watchers, [](SceneWatcher* watcher) {
    if (watcher->step_committed) watcher->step_committed(watcher);
  });
  for (XsheetRecord* xsheet = scene->xsheets; xsheet; xsheet = xsheet->next) {
    uint32_t mask = 0;
    for (ColumnEntry* level = xsheet->levels; level; level = level->next) {
      mask |= level_commit(scene, level, recorded);
    }
    if (mask) xsheet_notify_flags(xsheet, mask);
  }
  // Column flags are cleared only after the level loop, because level_commit reads them for the
  // levels that use the column.
  if (scene->flags & kSceneColumnChanged) {
    for (ExposureColumn* column = scene->columns; column; column = column->next) {
      column->flags &= ~(kColumnWindowSet | kColumnGroupsChanged | kColumnRunsJoined);
    }
  }
  scene->flags &= ~(kSceneLevelsChanged | kSceneColumnChanged);
  return scene;
}

SceneRecord* scene_commit_pending(SceneRecord* scene) {
  if (!(scene->flags & (kSceneLevelsChanged | kSceneColumnChanged))) return nullptr;
  return scene_commit_undo_step(scene);
}

// Null and an empty text both mean no name, so swapping one for the other is no change. An
// unchanged name or a failed name_buffer_set starts no step.
void level_set_name(ColumnEntry* level, const char* text) {
  const bool empty = !text || !text[0];
  const bool named = level->name && level->name[0];
  if (empty && !named) return;
  if (!empty && named && std::strcmp(text, level->name) == 0) return;
  if (!name_buffer_set(&level->name, empty ? nullptr : text)) return;
  level->flags |= kLevelNameChanged;
  SceneRecord* scene = level->xsheet ? level->xsheet->scene : nullptr;
  // A level without an x-sheet finds its scene through its column. With neither, the name is set
  // and flagged but nothing is committed.
  if (!scene && level->column) scene = level->column->owner;
  if (!scene) return;
  scene->flags |= kSceneLevelsChanged;
  scene_commit_undo_step(scene);
}

SceneRecord* changed_scenes_first() { return g_changed; }
void changed_scenes_reset() { g_changed = nullptr; }

void changed_scenes_unlink(SceneRecord* scene) {
  if (!in_changed_list(scene)) return;
  *scene->changed_back_link = scene->changed_next;
  // The next scene takes over the back link, so the first scene and one in the middle are unlinked
  // the same way.
  if (scene->changed_next) {
    scene->changed_next->changed_previous = scene->changed_previous;
    scene->changed_next->changed_back_link = scene->changed_back_link;
  }
  scene->changed_next = nullptr;
  scene->changed_previous = nullptr;
  // A null back link lets changed_list_enter take the scene in again.
  scene->changed_back_link = nullptr;
}
