// Change steps: every edit of a scene happens inside a step. The first change of a step marks the
// scene modified, stamps when the scene was first changed and enters it into the process's list
// of changed scenes; committing the step closes it in the change history, tells the scene's
// watchers, lets frame notes follow inserted and removed frames and tells the watchers of the
// levels and x-sheets that changed during the step.
#pragma once
#include "foundation/status.h"

struct SceneRecord;
struct ColumnEntry;

Status scene_begin_change(SceneRecord* scene);
SceneRecord* scene_commit_undo_step(SceneRecord* scene);
// Commits only when levels, x-sheets or exposure columns carry changes to announce.
SceneRecord* scene_commit_pending(SceneRecord* scene);
void level_set_name(ColumnEntry* level, const char* text);

// The process's list of changed scenes.
SceneRecord* changed_scenes_first();
void changed_scenes_reset();
// Takes the scene out of the list of changed scenes (when it is in it).
void changed_scenes_unlink(SceneRecord* scene);
