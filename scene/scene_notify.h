// Telling the watchers of a scene, an x-sheet or a level what changed: objects, container
// contents, the selection, the replacement of one object by another, the modified state and the
// numbered messages about attributes, x-sheets, levels and exposure columns. Every list is walked
// so that a callback may add or remove watchers; each walk reverses the list's order.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/object_store.h"

struct SceneRecord;
struct XsheetRecord;

// Numbered messages; the low three bits name the kind of record concerned.
constexpr int32_t kNotifyMovieAttribute = 0;
constexpr int32_t kNotifySceneAttribute = 1;
constexpr int32_t kNotifyXsheetAttribute = 2;
constexpr int32_t kNotifyLevelAttribute = 3;
constexpr int32_t kNotifyColumnAttribute = 4;
constexpr int32_t kNotifyObjectAttribute = 6;
constexpr int32_t kNotifyRemoved = 32;  // added to 1-4: the attribute was removed
constexpr int32_t kNotifyXsheetAdded = 66;
constexpr int32_t kNotifyLevelImported = 67;
constexpr int32_t kNotifyColumnAdded = 68;
constexpr int32_t kNotifyRangeSelected = 69;
// The subtag of kNotifyRangeSelected when the selected frames went into the cell clipboard (a
// selection past the end of its column copies nothing).
constexpr uint8_t kRangeSelectedCopied = 1;
constexpr int32_t kNotifyLevelsRead = 83;
constexpr int32_t kNotifyLevelsAdded = 84;
constexpr int32_t kNotifyColumnFreed = 100;
constexpr int32_t kNotifyColumnsFreed = 116;

void scene_set_modified(SceneRecord* scene, int flag);
Status scene_notify_contents(SceneRecord* scene, ObjectId container);
void scene_notify_object(SceneRecord* scene, ObjectId id);
void scene_select_object(SceneRecord* scene, ObjectId id);
void scene_notify_replaced(SceneRecord* scene, ObjectId gone, ObjectId replacement);
Status scene_notify(SceneRecord* scene, int32_t number, void* object, uint8_t tag, uint8_t subtag);
void scene_notify_object_and_container(SceneRecord* scene, ObjectId id);
void xsheet_notify_group_changes(XsheetRecord* xsheet);
// Tells every level watcher of the level (change callback).
void level_notify_watchers(ColumnEntry* level);
// Tells the x-sheet watchers whose flags share a bit with the mask (change callback with no
// level and no groups).
void xsheet_notify_flags(XsheetRecord* xsheet, uint32_t mask);
