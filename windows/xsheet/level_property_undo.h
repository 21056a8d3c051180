// Undo of level property changes. The values of every level of an x-sheet (property bytes, flag
// word, groups, own peg line) are taken before a change; when the change altered any of them the
// snapshot becomes a step, placed at the scene's exposure-history position of that moment, so
// that undo takes property steps and exposure steps back in the order they were made. A step
// remembers the cursor level and row to put the cursor back on.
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

struct LevelPropertyStep {
  LevelPropertyStep* next;  // the older step
  SceneRecord* scene;
  XsheetRecord* xsheet;
  uint64_t position;  // the scene's committed exposure steps when the step was made
  ColumnEntry* cursor_level;
  int32_t cursor_row;
  uint32_t merge_key;  // non-zero: the next change of the same key joins this step
  uint32_t count;
  LevelValues* values;
};

// Takes the values of the x-sheet's levels before a change (one pending snapshot at a time).
// A non-zero merge key lets the change join the newest step when that step has the same key and
// nothing was recorded after it (the moves of one slider drag are one step).
void level_undo_begin(XsheetRecord* xsheet, ColumnEntry* cursor_level, int32_t cursor_row, uint32_t merge_key = 0);
// Ends the change: a snapshot that differs from the levels now becomes the newest step (or joins
// the newest one); else it is dropped. Answers whether a step was kept.
bool level_undo_end();
// When the scene's newest step is newer than its newest exposure step, puts the levels back and
// answers the step's cursor level and row; false when there is no such step.
bool level_undo_take(SceneRecord* scene, ColumnEntry** cursor_level, int32_t* cursor_row);
// Forgets the scene's steps (its history was emptied or it goes away).
void level_undo_forget(SceneRecord* scene);
// The newest step of the scene, or null.
const LevelPropertyStep* level_undo_newest(const SceneRecord* scene);
