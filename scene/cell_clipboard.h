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
// The hold a paste gives each entry of the scene's clipboard for a Step value: the Step for a
// clipboard filled from picked objects (one drawing per entry), 1 for cells copied from a
// column, which keep their own timing.
uint32_t clipboard_hold(const SceneRecord* scene, uint32_t step);
// The frames a paste of the scene's clipboard inserts with that Step value.
uint32_t sequence_length(SceneRecord* scene, uint32_t factor, int numbered);
// Pastes clipboard entries of the cursor column's scene at the cursor, the first skip frames
// left out, each entry held by the rule of clipboard_hold; records the change. The frames
// inserted are those sequence_length gives, less the skip.
Status column_insert_clipboard(ColumnCursor* cursor, const ClipEntry* entries, uint32_t count,
                               uint32_t hold, uint32_t skip, int numbered);
