// The life cycle of scenes: scenes are shared by reference count, and the last release destroys
// the scene: its watchers are told first (they may still read it), then everything it holds is
// freed and the record returns to its allocation block. The same teardown frees single x-sheets,
// levels and exposure columns.
#pragma once

struct SceneRecord;
struct XsheetRecord;
struct ColumnEntry;
struct ExposureColumn;

void scene_release(SceneRecord* scene);
void scene_destroy(SceneRecord* scene);
void scene_free_contents(SceneRecord* scene);
void xsheet_free(XsheetRecord* xsheet);
void level_free(ColumnEntry* level);
void exposure_column_free(ExposureColumn* column, SceneRecord* scene);
// Frees the column as exposure_column_free does, emptying the scene's change history only when
// the history names the column (a column made after every step it holds leaves it whole).
void exposure_column_discard(ExposureColumn* column, SceneRecord* scene);
