// Deleting one item of a scene for good.
#include "scene/item_delete.h"

#include "scene/cell_clipboard.h"
#include "scene/change_history.h"
#include "scene/column_edits.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"

namespace {
// Takes an item or an empty folder out of a scene. The three item functions share item_remove and
// differ in two arguments: the item shown in its place and whether the change history stays. What
// is needed from the slot is taken first; then the id is removed, the chain freed, and the id's
// remaining uses rewritten.
constexpr uint32_t kIdCompareMask = 0xFFFFF000u;  // the id without its modifier bits

Status item_remove(SceneRecord* scene, ObjectId id, ObjectId kept, bool history_stays) {
  ObjectSlot* slot = scene ? object_slot_find(scene, id) : nullptr;
  if (!slot || object_is_container(slot)) return STATUS_NONE;
  id = object_id_of(slot);
  const uint8_t kind = object_head(slot)->tag;
  if (kind == 'P' || kind == 'X') object_swap_release(scene, slot);
  // Copied before object_remove, as the slot cannot be counted on to hold the item afterwards; the
  // chain is freed through this copy.
  MemHandle head = slot->head;
  object_remove(id, scene);
  chain_free_at(head);
  if (!history_stays) change_history_clear(scene);
  if (kept) clipboard_rename_ids(scene, id, kept & kIdCompareMask, kIdCompareMask);
  else clipboard_drop_ids(scene, id, kIdCompareMask);
  // Without a kept item the new id is 0, the empty cell.
  scene_replace_id(scene, id, kept & kIdCompareMask, kIdCompareMask);
  scene_select_object(scene, id);
  return STATUS_OK;
}
}  // namespace

Status scene_item_delete(SceneRecord* scene, ObjectId id) { return item_remove(scene, id, 0, false); }

Status scene_item_replace(SceneRecord* scene, ObjectId id, ObjectId kept) {
  return item_remove(scene, id, kept, false);
}

Status scene_item_unmake(SceneRecord* scene, ObjectId id) { return item_remove(scene, id, 0, true); }

Status scene_folder_delete(SceneRecord* scene, ObjectId id) {
  ObjectSlot* slot = scene ? object_slot_find(scene, id) : nullptr;
  if (!slot || !object_is_container(slot) || slot->children) return STATUS_NONE;
  id = object_id_of(slot);
  MemHandle head = slot->head;
  object_remove(id, scene);
  chain_free_at(head);
  scene_select_object(scene, id);
  return STATUS_OK;
}
