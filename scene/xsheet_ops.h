// X-sheet operations and the x-sheet window's column commands: making x-sheets and levels (with
// new content names for their exposure columns), renaming and renumbering the exposed drawings of
// a range of cells, reversing frames, stepping picture modes, re-timing runs, keeping levels in
// step with the movie's level templates, and renumbering the numbered objects of a container.
// Every command records its changes in the change history and the column's change window and
// ends with scene_commit_pending.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/object_store.h"

struct SceneRecord;
struct XsheetRecord;
struct ColumnEntry;
struct ExposureColumn;
struct MovieRecord;

constexpr uint32_t kDefaultLevelCount = 8;

// Commands of column_cells_step_mode besides a code whose bits 8-11 replace the mode.
constexpr uint32_t kStepModeToggleR = 4093;
constexpr uint32_t kStepModeUp = 4094;
constexpr uint32_t kStepModeDown = 4095;

// Options of xsheet_add_levels.
constexpr int32_t kAddOwnGroup = 0x1;
constexpr int32_t kAddClearCopiedMask = 0x2;
constexpr int32_t kAddClearNewMask = 0x4;
constexpr int32_t kAddPrivateColumn = -1;

XsheetRecord* xsheet_new(SceneRecord* scene, const char* name, XsheetRecord* follow, int32_t count);
// A named x-sheet of the scene (of a new scene, its first reference taken, when none is given),
// not linked yet; null, after releasing a scene made here, when memory is short.
XsheetRecord* xsheet_unlinked_new(SceneRecord* scene, const char* name);
void xsheet_link(XsheetRecord* xsheet, SceneRecord* scene, XsheetRecord* follow);
ColumnEntry* xsheet_add_levels(XsheetRecord* xsheet, ColumnEntry* follow, ColumnEntry* copy,
                               ColumnEntry* reuse, ExposureColumn* share, uint32_t owner_key,
                               uint32_t count, int32_t options);
ColumnEntry* xsheet_levels_create(XsheetRecord* xsheet, ColumnEntry* follow, uint32_t count);
void objects_renumber(SceneRecord* scene, const char* path, ObjectId container, int32_t n);
// Gives the object a new head record with the new name (same header and chain) and moves it to
// its place in the name list; false when that cannot be done (the old head then stays).
bool object_rename(SceneRecord* scene, ObjectSlot* slot, NameNode** list, const char* name);

void column_cells_rename(const char* text, ColumnEntry* level, uint32_t first, uint32_t end);
void column_cells_renumber(ColumnEntry* level, uint32_t first, uint32_t end, int32_t delta);
void column_frames_reverse(ColumnEntry* level, uint32_t first, uint32_t end);
void column_cells_step_mode(ColumnEntry* level, uint32_t first, uint32_t end, uint32_t command);
void column_runs_retime(ColumnEntry* level, uint32_t first, uint32_t end, uint32_t count);

Status level_template_sync(ColumnEntry* level, int32_t action);
// The text of the movie's first level template set ('+' 1: its name, a zero, the template)
// whose name equals the given one, or null.
char* level_template_find(MovieRecord* movie, const char* name);
int xsheet_has_self_mask(XsheetRecord* xsheet);
// 1 when an enabled level with an exposure column shows only one eye (either of the flag
// bits 0x60), else 0.
int xsheet_has_stereo_levels(XsheetRecord* xsheet);
Status level_has_siblings(ColumnEntry* level);
