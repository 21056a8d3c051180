// The recorded level commands: each change is made, kept as a step of the level undo log with
// what it needs to go back, and committed.
#include "windows/xsheet/level_structure_undo.h"

#include <cstring>
#include <new>
#include <string>

#include "scene/attribute_chain.h"
#include "scene/change_history.h"
#include "scene/frame_notes.h"
#include "scene/scene_change.h"
#include "scene/scene_life.h"
#include "scene/scene_list.h"
#include "scene/scene_notify.h"
#include "scene/xsheet_ops.h"
#include "windows/xsheet/level_property_undo.h"
#include "windows/xsheet/table/xsheet_table.h"

namespace {

constexpr uint32_t kRepaint = 0x8;

// What a step keeps to go back.
struct KeptLevel {
  ColumnEntry* level;      // the level made, taken out or re-pointed
  ColumnEntry* after;      // a level taken out: the level it followed (null: it was first)
  ExposureColumn* column;  // the exposure the level showed before the change
  ExposureColumn* column_before;  // a parked column: the column it followed in the scene's list
  bool parked;             // the column had no other level: it is out of the scene's list, kept here
  uint64_t held_before;    // the exposure history's place before the change (an unshare records its copy)
};

KeptLevel* kept_of(LevelPropertyStep* s) { return static_cast<KeptLevel*>(s->kept); }

void commit(SceneRecord* scene) {
  scene_set_modified(scene, 1);
  scene_commit_pending(scene);
}

template <class T>
bool listed(T* first, const T* member) {
  for (T* m = first; m; m = m->next)
    if (m == member) return true;
  return false;
}

// A column that just lost its last level leaves the scene's list but stays alive in the step.
void column_park(KeptLevel* k, SceneRecord* scene) {
  ExposureColumn* column = k->column;
  k->column_before = column->previous;
  k->parked = true;
  list_unlink(column);
  scene_notify(scene, kNotifyColumnFreed, column, 0, 0);
}

void column_unpark(KeptLevel* k, SceneRecord* scene) {
  ExposureColumn* column = k->column;
  if (k->column_before && listed(scene->columns, k->column_before)) list_link_after(k->column_before, column);
  else list_link_head(&scene->columns, column);
  k->parked = false;
  scene_notify(scene, kNotifyColumnAdded, column, 0, 0);
}

// The level loses its present exposure: freed when no other level shows it (a column made by the
// change being taken back, which no older history step names).
void column_drop_user(ExposureColumn* column, SceneRecord* scene) {
  if (!column) return;
  if (column->reference_count <= 1) exposure_column_discard(column, scene);
  else column->reference_count -= 1;
}

void kept_discard(LevelPropertyStep* s) {
  KeptLevel* k = kept_of(s);
  if (k->parked) exposure_column_discard(k->column, nullptr);
  delete k;
}

// A level taken out is freed with the step (its column only when the step kept it).
void deleted_discard(LevelPropertyStep* s) {
  KeptLevel* k = kept_of(s);
  k->level->column = nullptr;
  level_free(k->level);
  kept_discard(s);
}

void deleted_take_back(LevelPropertyStep* s) {
  KeptLevel* k = kept_of(s);
  XsheetRecord* xsheet = s->xsheet;
  ColumnEntry* level = k->level;
  if (k->parked) column_unpark(k, s->scene);
  else if (k->column) k->column->reference_count += 1;
  if (k->after && listed(xsheet->levels, k->after)) list_link_after(k->after, level);
  else list_link_head(&xsheet->levels, level);
  level->flags |= kRepaint;
  xsheet_notify_levels(xsheet, level);
  if (level->column) scene_notify(s->scene, kNotifyColumnAdded, level->column, 0, 0);
  delete k;
}

void made_take_back(LevelPropertyStep* s) {
  KeptLevel* k = kept_of(s);
  ColumnEntry* level = k->level;
  delete k;
  if (!listed(s->xsheet->levels, level)) return;
  ExposureColumn* column = level->column;
  level->column = nullptr;
  level_free(level);
  column_drop_user(column, s->scene);
}

void made_discard(LevelPropertyStep* s) { delete kept_of(s); }

// Redirected or unshared: the level shows its former exposure again.
void repointed_take_back(LevelPropertyStep* s) {
  KeptLevel* k = kept_of(s);
  ColumnEntry* level = k->level;
  if (!listed(s->xsheet->levels, level)) {
    kept_discard(s);
    return;
  }
  // The copy an unshare recorded goes back first, so that no step names the copy's column.
  ChangeHistory& history = s->scene->history;
  while (change_history_position(s->scene) > k->held_before)
    if (xsheet_undo(s->scene, nullptr, nullptr) != STATUS_OK || history.steps_held == 0) break;
  ExposureColumn* present = level->column;
  if (k->parked) column_unpark(k, s->scene);
  else k->column->reference_count += 1;
  level->column = k->column;
  delete k;
  column_drop_user(present, s->scene);
  level->flags |= kRepaint;
  level_notify_watchers(level);
  xsheet_notify_flags(s->xsheet, kXsheetWatchLevels);
}

bool kept_pinned(const LevelPropertyStep* s) {
  const KeptLevel* k = static_cast<const KeptLevel*>(s->kept);
  return k->parked && change_history_names_column(s->scene, k->column);
}

bool made_pinned(const LevelPropertyStep*) { return false; }

// A moved level goes back after the level it followed (first when that one is gone).
void moved_take_back(LevelPropertyStep* s) {
  KeptLevel* k = kept_of(s);
  ColumnEntry* level = k->level;
  ColumnEntry* after = k->after;
  delete k;
  XsheetRecord* xsheet = s->xsheet;
  if (!listed(xsheet->levels, level)) return;
  list_unlink(level);
  if (after && after != level && listed(xsheet->levels, after)) list_link_after(after, level);
  else list_link_head(&xsheet->levels, level);
  xsheet_notify_levels(xsheet, nullptr);
}

// What a rename step keeps: the level and the name it had (none when it had none).
struct KeptName {
  ColumnEntry* level;
  bool had;
  std::string name;
};

void name_take_back(LevelPropertyStep* s) {
  auto* k = static_cast<KeptName*>(s->kept);
  ColumnEntry* level = k->level;
  if (listed(s->xsheet->levels, level)) {
    if (k->had) name_buffer_set(&level->name, k->name.c_str());
    else name_buffer_free(&level->name);
    // The undo's commit tells the level's watchers.
    level->flags |= kLevelNameChanged;
    s->scene->flags |= kSceneLevelsChanged;
  }
  delete k;
}

void name_discard(LevelPropertyStep* s) { delete static_cast<KeptName*>(s->kept); }

// What a note step keeps: the frame of the column and the note it had (none when it had none).
struct KeptNote {
  ExposureColumn* column;
  uint32_t frame;
  bool had;
  std::string text;
};

void note_take_back(LevelPropertyStep* s) {
  auto* k = static_cast<KeptNote*>(s->kept);
  if (listed(s->scene->columns, k->column)) level_frame_note_set(k->column, k->had ? k->text.c_str() : nullptr, k->frame);
  delete k;
}

void note_discard(LevelPropertyStep* s) { delete static_cast<KeptNote*>(s->kept); }

// What a width step keeps: the level and its width bytes before the press.
struct KeptWidth {
  ColumnEntry* level;
  bool had;  // the width attribute was there (else the press added it to the level)
  uint8_t bytes[4];
};

void width_take_back(LevelPropertyStep* s) {
  auto* k = static_cast<KeptWidth*>(s->kept);
  ColumnEntry* level = k->level;
  if (listed(s->xsheet->levels, level)) {
    if (k->had) {
      if (auto* data = static_cast<uint8_t*>(level_attribute_find(level, 'A', 1))) std::memcpy(data, k->bytes, 4);
    } else {
      AttributeRecord* before = nullptr;
      if (void* data = attribute_find_simple(level->attributes, 'A', 1, &before))
        attribute_remove(&level->attributes, attribute_header(data), before);
    }
    scene_notify(s->scene, 3, level, 'A', 1);
    // The tables measure their columns anew.
    xsheet_notify_flags(s->xsheet, kXsheetWatchLevels);
  }
  delete k;
}

void width_discard(LevelPropertyStep* s) { delete static_cast<KeptWidth*>(s->kept); }

const LevelStepKind kMade = {made_take_back, made_discard, made_pinned};
const LevelStepKind kMoved = {moved_take_back, made_discard, made_pinned};
const LevelStepKind kWidth = {width_take_back, width_discard, made_pinned};
const LevelStepKind kName = {name_take_back, name_discard, made_pinned};
const LevelStepKind kNote = {note_take_back, note_discard, made_pinned};
const LevelStepKind kDeleted = {deleted_take_back, deleted_discard, kept_pinned};
const LevelStepKind kRepointed = {repointed_take_back, kept_discard, kept_pinned};

SceneRecord* scene_of(const ColumnEntry* level) {
  return level && level->xsheet && level->back_link ? level->xsheet->scene : nullptr;
}

}  // namespace

LevelUndoCursor level_undo_cursor_of(const XsheetTable* table) {
  if (!table || !table->cursor_column) return {nullptr, -1};
  return {column_level(table->cursor_column), int32_t(table->cursor_row)};
}

ColumnEntry* level_new_recorded(XsheetRecord* xsheet, ColumnEntry* follow, ColumnEntry* copy, ExposureColumn* share,
                                uint32_t owner_key, int32_t options, LevelUndoCursor cursor) {
  if (!xsheet || !xsheet->scene) return nullptr;
  level_undo_begin(xsheet, cursor.level, cursor.row);
  ColumnEntry* made = xsheet_add_levels(xsheet, follow, copy, nullptr, share, owner_key, 1, options);
  auto* k = made ? new (std::nothrow) KeptLevel{made, nullptr, nullptr, nullptr, false, 0} : nullptr;
  if (k) level_undo_end_kind(&kMade, k);
  else level_undo_end();
  commit(xsheet->scene);
  return made;
}

void level_delete_recorded(ColumnEntry* level, LevelUndoCursor cursor) {
  SceneRecord* scene = scene_of(level);
  auto* k = scene ? new (std::nothrow) KeptLevel{level, level->previous, level->column, nullptr, false, 0} : nullptr;
  if (!k) {
    // Nothing to keep it in: freed as before, without a step.
    level_free(level);
    if (scene) commit(scene);
    return;
  }
  XsheetRecord* xsheet = level->xsheet;
  level_undo_begin(xsheet, cursor.level, cursor.row);
  while (LevelWatcher* watcher = level->watchers) {
    list_unlink(watcher);
    if (watcher->destroy) watcher->destroy(watcher);
    level_watcher_free(watcher);
  }
  list_unlink(level);
  if (k->column && k->column->reference_count <= 1) column_park(k, scene);
  else if (k->column) k->column->reference_count -= 1;
  xsheet_notify_flags(xsheet, kXsheetWatchLevels);
  level_undo_end_kind(&kDeleted, k);
  commit(scene);
}

void level_redirect_recorded(ColumnEntry* level, ExposureColumn* column, LevelUndoCursor cursor) {
  SceneRecord* scene = scene_of(level);
  if (!scene || !column || column == level->column) return;
  level_undo_begin(level->xsheet, cursor.level, cursor.row);
  auto* k = new (std::nothrow) KeptLevel{level, nullptr, level->column, nullptr, false, change_history_position(scene)};
  ExposureColumn* old = level->column;
  column->reference_count += 1;
  level->column = column;
  if (old && old->reference_count <= 1 && k) column_park(k, scene);
  else if (old && old->reference_count <= 1) exposure_column_free(old, old->owner);
  else if (old) old->reference_count -= 1;
  level->flags |= kRepaint;
  level_notify_watchers(level);
  xsheet_notify_flags(level->xsheet, kXsheetWatchLevels);
  if (k) level_undo_end_kind(&kRepointed, k);
  else level_undo_end();
  commit(scene);
}

bool level_unshare_recorded(ColumnEntry* level, LevelUndoCursor cursor) {
  SceneRecord* scene = scene_of(level);
  ExposureColumn* shared = level ? level->column : nullptr;
  if (!scene || !shared || shared->reference_count < 2) return false;
  level_undo_begin(level->xsheet, cursor.level, cursor.row);
  const uint64_t held = change_history_position(scene);
  xsheet_add_levels(level->xsheet, level, level, nullptr, nullptr, 0, 1, kAddPrivateColumn);
  const bool own = level->column != shared;
  auto* k = own ? new (std::nothrow) KeptLevel{level, nullptr, shared, nullptr, false, held} : nullptr;
  if (k) level_undo_end_kind(&kRepointed, k);
  else level_undo_end();
  if (own) {
    level->flags |= kRepaint;
    level_notify_watchers(level);
  }
  commit(scene);
  return own;
}

void level_move_record(ColumnEntry* level, LevelUndoCursor cursor) {
  SceneRecord* scene = scene_of(level);
  if (!scene) return;
  level_undo_begin(level->xsheet, cursor.level, cursor.row);
  auto* k = new (std::nothrow) KeptLevel{level, level->previous, nullptr, nullptr, false, 0};
  if (k) level_undo_end_kind(&kMoved, k);
  else level_undo_end();
}

void level_width_record(ColumnEntry* level, const uint8_t* width_before, LevelUndoCursor cursor) {
  SceneRecord* scene = scene_of(level);
  if (!scene) return;
  level_undo_begin(level->xsheet, cursor.level, cursor.row);
  auto* k = new (std::nothrow) KeptWidth{level, width_before != nullptr, {}};
  if (k && width_before) std::memcpy(k->bytes, width_before, 4);
  if (k) level_undo_end_kind(&kWidth, k);
  else level_undo_end();
}

void level_rename_recorded(ColumnEntry* level, const char* text, LevelUndoCursor cursor) {
  SceneRecord* scene = scene_of(level);
  if (!scene) {
    level_set_name(level, text);
    return;
  }
  const bool had = level->name != nullptr;
  const std::string before = had ? level->name : "";
  auto* k = new (std::nothrow) KeptName{level, had, before};
  level_undo_begin(level->xsheet, cursor.level, cursor.row);
  level_set_name(level, text);
  const bool renamed = had != (level->name != nullptr) || (had && before != level->name);
  if (k && renamed) {
    level_undo_end_kind(&kName, k);
    return;
  }
  delete k;
  level_undo_end();
}

void level_note_recorded(ColumnEntry* level, ExposureColumn* column, uint32_t frame, const char* text,
                         LevelUndoCursor cursor) {
  SceneRecord* scene = scene_of(level);
  const char* before = level_frame_note(column, frame);
  auto* k = scene ? new (std::nothrow) KeptNote{column, frame, before != nullptr, before ? before : ""} : nullptr;
  if (k) level_undo_begin(level->xsheet, cursor.level, cursor.row);
  level_frame_note_set(column, text, frame);
  if (!k) return;
  const char* now = level_frame_note(column, frame);
  if ((now != nullptr) != k->had || (now && k->text != now)) {
    level_undo_end_kind(&kNote, k);
    return;
  }
  delete k;
  level_undo_end();
}
