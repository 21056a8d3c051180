// The cell clipboard of a scene: a table of exposure entries copied from one column (or one
// entry per frame for a list of objects picked in a level window). The scene that filled its
// clipboard last is the clipboard owner; the table follows objects whose ids change and is
// cleared when one of its objects is removed.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/exposure_column.h"

struct SceneRecord;

void clipboard_fill(SceneRecord* scene, const ColumnCursor* cursor, uint32_t frames);
void clipboard_clear(SceneRecord* scene);
void clipboard_drop_ids(SceneRecord* scene, uint32_t value, uint32_t mask);
void clipboard_rename_ids(SceneRecord* scene, uint32_t old_value, uint32_t new_value,
                          uint32_t mask);
Status clipboard_state(SceneRecord* scene);
SceneRecord* clipboard_owner();
// Forgets the clipboard owner (module start).
void clipboard_owner_reset();
uint32_t sequence_length(SceneRecord* scene, uint32_t factor, int numbered);
