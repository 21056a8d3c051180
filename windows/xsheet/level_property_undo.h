// Undo of level property changes. The values of every level of an x-sheet (property bytes, flag
// word, groups, own peg line) are taken before a change; when the change altered any of them the
// snapshot becomes a step, placed at the scene's exposure-history position of that moment, so
// that undo takes property steps and exposure steps back in the order they were made. A step
// remembers the cursor level and row to put the cursor back on. A step that also adds, removes or
// re-points levels carries its own kind, which puts the levels and exposures back before the
// values are.
#pragma once
#include <cstdint>

#include "scene/scene_record.h"

struct LevelValues {
  ColumnEntry* level;
  uint8_t settings[kLevelSettingBytes];
  uint32_t flags;
  uint32_t groups[4];
  int64_t pegbar[4];
};

struct LevelPropertyStep;

// What a step that changes the x-sheet's levels or their exposures does besides the values.
struct LevelStepKind {
  // Puts the levels and exposures back as they were before the step (the values follow); the
  // step's kept data is used up.
  void (*take_back)(LevelPropertyStep* step);
  // Frees what the step keeps alive when it goes without being taken back.
  void (*discard)(LevelPropertyStep* step);
  // Whether discarding would empty the scene's history (the step keeps a column it names): such
  // a step is kept beyond the limit of steps.
  bool (*pinned)(const LevelPropertyStep* step);
};

struct LevelPropertyStep {
  LevelPropertyStep* next;  // the older step
  SceneRecord* scene;
  XsheetRecord* xsheet;
  uint64_t position;  // the place of the scene's exposure history when the step was made
  ColumnEntry* cursor_level;
  int32_t cursor_row;
  uint32_t merge_key;  // non-zero: the next change of the same key joins this step
  uint32_t count;
  LevelValues* values;
  const LevelStepKind* kind;  // null for a change of values only
  void* kept;                 // the kind's data
};

// Takes the values of the x-sheet's levels before a change (one pending snapshot at a time).
// A non-zero merge key lets the change join the newest step when that step has the same key and
// nothing was recorded after it (the moves of one slider drag are one step).
void level_undo_begin(XsheetRecord* xsheet, ColumnEntry* cursor_level, int32_t cursor_row, uint32_t merge_key = 0);
// Ends the change: a snapshot that differs from the levels now becomes the newest step (or joins
// the newest one); else it is dropped. Answers whether a step was kept.
bool level_undo_end();
// Ends a change of the levels themselves: the step is kept with its kind and data even when no
// value changed. Without a pending snapshot the kind discards its data at once; answers whether
// a step was kept.
bool level_undo_end_kind(const LevelStepKind* kind, void* kept);
// When the scene's newest step is newer than its newest exposure step, puts the levels back and
// answers the step's cursor level and row; false when there is no such step.
bool level_undo_take(SceneRecord* scene, ColumnEntry** cursor_level, int32_t* cursor_row);
// Forgets the scene's steps (its history was emptied or it goes away).
void level_undo_forget(SceneRecord* scene);
// The newest step of the scene, or null.
const LevelPropertyStep* level_undo_newest(const SceneRecord* scene);
