// Copying the objects that another scene's cell clipboard refers to into a target scene, so
// that pasted cells find them there. Each object cell of the clipboard is written as text in its
// scene and read back in the target container; a cell that does not name an object there has
// its object copied (with its whole attribute chain, swapped out at once).
#include <string>

#include "scene/attribute_chain.h"
#include "scene/cell_clipboard.h"
#include "scene/cell_texts.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"

namespace {
// The object a clipboard entry shows, or 0 for effects, empty cells and remap-range cells
// whose object is not recorded.
ObjectId entry_object(const ClipEntry& entry) {
  if (entry.stored & kIdBit) return entry.stored & ~kIdModifierMask;
  if (cell_is_remap(entry.stored) && (entry.resolved & kIdBit)) {
    return entry.resolved & ~kIdModifierMask;
  }
  return 0;
}

uint32_t chain_length(MemHandle chain) {
  uint32_t n = 0;
  for (AttributeRecord* r = attribute_record(chain); r; r = attribute_record(r->next)) ++n;
  return n;
}

// Makes (or empties) the object of the same path in the target context and gives it a copy of
// the source object's head bytes and chain. 0, 14 when the object cannot be made, 1000 when its
// chain cannot be copied whole (the new object is then left empty).
Status object_copy(SceneRecord* target, PathContext* from, PathContext* to, ObjectSlot* slot) {
  AttributeRecord* source = object_head(slot);
  char path[kPathTextSize];
  if (object_path_build(from, slot, path) != STATUS_OK) return STATUS_DENIED;
  AttributeRecord* made = object_create_at_path(path, to, source->tag, 0);
  if (!made) return STATUS_DENIED;
  made->owner = source->owner;
  made->subtag = source->subtag;
  made->flags = source->flags;
  chain_free(&made->next, 0);
  const ObjectId id = made->size & ~kIdModifierMask;
  Status status = STATUS_OK;
  if (chain_copy(&source->next, &made->next, 0) != chain_length(source->next)) {
    chain_free(&made->next, 0);
    status = STATUS_NO_MEMORY;
  }
  if (made->next) picture_swap_out_slot(object_slot_find(target, id));
  scene_notify_object_and_container(target, id);
  return status;
}
}  // namespace

Status clipboard_objects_copy(SceneRecord* target, ObjectId container, ColumnEntry* level,
                              int copy) {
  SceneRecord* source = clipboard_owner();
  if (!source || source == target || !source->clipboard.table) return STATUS_OK;
  const CellClipboard& clip = source->clipboard;
  PathContext from = path_context_at(source, clip.source_key);
  PathContext to = path_context_at(target, container);
  ExposureColumn* column = level ? level->column : nullptr;
  for (uint64_t i = 0; i < clip.entry_count; ++i) {
    const ClipEntry& entry = clip.table[i];
    const ObjectId id = entry_object(entry);
    if (id == 0) continue;
    const std::string text = clipboard_entry_text(&from, entry);
    if (text.empty()) continue;
    uint32_t code = cell_text_parse(&to, text.c_str(), column);
    if (column) code = column_resolve_code(column, code);
    if (code & kIdBit) continue;  // the target has the object already
    if (!copy) return STATUS_NONE;
    picture_swap_in(source, id);
    Status status = STATUS_OK;
    ObjectSlot* slot = object_slot_find(source, id);
    if (slot && !object_is_container(slot) && object_head(slot)->tag != 'D') {
      status = object_copy(target, &from, &to, slot);
    }
    picture_release(source, id, 0);
    if (status != STATUS_OK) return status;
  }
  return STATUS_OK;
}
