// The placeholder picture swap release: deletes the swap file and forgets the swap words.
#include "scene/picture_swap_placeholder.h"

#include "scene/object_store.h"
#include "scene/temp_file_numbers.h"

void object_swap_release(SceneRecord* scene, ObjectSlot* slot) {
  (void)scene;
  if (slot->swap[0]) temp_file_release(slot->swap[0]);
  slot->swap[0] = slot->swap[1] = slot->swap[2] = 0;
}
