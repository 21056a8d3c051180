// Deleting one item of a scene for good: nothing of it stays behind in the id table, the cells,
// the cell clipboard or the change history.
#pragma once
#include "foundation/status.h"
#include "scene/object_store.h"

// Removes a non-container item: a picture's swap file and proxy are released, its chain freed,
// its id taken out of the id table, the change history cleared, the id dropped from the cell
// clipboard and replaced by an empty cell everywhere, and the watchers' select slot told.
// STATUS_NONE when the scene holds no such item or it is a folder (nothing changes).
Status scene_item_delete(SceneRecord* scene, ObjectId id);
// As scene_item_delete, but the cells and the cell clipboard show the kept item instead.
Status scene_item_replace(SceneRecord* scene, ObjectId id, ObjectId kept);
// As scene_item_delete for an item that a change now taken back had made: the change history
// stays, as every step it still holds is older than the item and none names it.
Status scene_item_unmake(SceneRecord* scene, ObjectId id);
// Removes an empty folder; STATUS_NONE for no such folder or one that still holds items.
Status scene_folder_delete(SceneRecord* scene, ObjectId id);
