// What emptying or freeing an object needs of the picture swap before it exists: giving up the
// object's picture swap file (its temporary file number is kept in the slot's first swap word)
// and its reduced proxies. The picture swap will replace this; until then there are no proxies
// and the swap word is only ever set by tests.
#pragma once

struct SceneRecord;
struct ObjectSlot;

void object_swap_release(SceneRecord* scene, ObjectSlot* slot);
