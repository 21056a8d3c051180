// Renumbering the numbered objects of a container: every object whose name is the prefix and a
// number not below N gets its number raised by n, keeping its id, kind, attributes, children and
// picture swap data; an object that already has the new name is replaced by the moving one.
#include <cstring>
#include <string>

#include "foundation/name_collation.h"
#include "scene/cell_clipboard.h"
#include "scene/change_history.h"
#include "scene/column_edits.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "scene/xsheet_ops.h"

namespace {
constexpr uint32_t kIdMask = 0xFFFFF000u;

struct Numbered {
  std::string prefix;
  uint64_t number = 0;
  size_t width = 0;  // digits as written, leading zeros included
  std::string rest;
  bool valid = false;
};

// Splits a name at its first digit into a prefix, a number and what follows the number.
Numbered split(const char* name) {
  Numbered out;
  const char* digit = name;
  while (*digit && !(*digit >= '0' && *digit <= '9')) ++digit;
  if (!*digit) return out;
  const char* after = digit;
  while (*after >= '0' && *after <= '9' && after - digit < 18) {
    out.number = out.number * 10 + uint64_t(*after - '0');
    ++after;
  }
  out.width = size_t(after - digit);
  out.prefix.assign(name, size_t(digit - name));
  out.rest = after;
  out.valid = true;
  return out;
}

void node_unlink(NameNode* node) {
  *node->link = node->next;
  if (node->next) {
    node->next->previous = node->previous;
    node->next->link = node->link;
  }
  node->next = node->previous = nullptr;
  node->link = nullptr;
}


// Removes the object that holds the name the moving object takes; its cells and clipboard
// entries show the moving object from then on.
void object_replace(SceneRecord* scene, ObjectSlot* gone, ObjectId moving) {
  const ObjectId id = object_id_of(gone);
  scene_notify_replaced(scene, id, moving);
  object_swap_release(scene, gone);
  MemHandle head = gone->head;
  object_remove_id(id, scene);
  chain_free_at(head);
  change_history_clear(scene);
  clipboard_rename_ids(scene, id, moving, kIdMask);
  scene_replace_id(scene, id, moving, kIdMask);
  scene_select_object(scene, id);
}
}  // namespace

bool object_rename(SceneRecord* scene, ObjectSlot* slot, NameNode** list, const char* name) {
  const size_t length = std::strlen(name);
  AttributeRecord* old = object_head(slot);
  const MemHandle old_handle = slot->head;
  MemHandle handle = 0;
  auto* head = static_cast<AttributeRecord*>(mem4_alloc(uint64_t(length) + 13, &handle));
  if (!head) return false;
  *head = *old;
  std::memcpy(attribute_data(head), name, length + 1);
  node_unlink(&slot->node);
  slot->node.name = reinterpret_cast<const char*>(attribute_data(head));
  slot->head = handle;
  if (name_list_insert(&slot->node, list, nullptr, kNameNatural) != STATUS_OK) {
    slot->node.name = reinterpret_cast<const char*>(attribute_data(old));
    slot->head = old_handle;
    name_list_insert(&slot->node, list, nullptr, kNameNatural);
    mem4_free(handle);
    return false;
  }
  mem4_free(old_handle);
  undo_select_key(scene, object_id_of(slot));
  return true;
}

void objects_renumber(SceneRecord* scene, const char* path, ObjectId container, int32_t n) {
  if (n < 1) return;
  PathContext context = path_context_root(scene);
  ObjectSlot* start = (container & kIdBit) ? object_slot_find(scene, container) : nullptr;
  path_context_enter(start, &context);
  const uint32_t prefix_length = path_container_prefix(&context, path);
  if (prefix_length > 0) {
    std::string containers(path, prefix_length);
    if (containers != "/") containers.pop_back();
    ObjectSlot* slot = containers == "/" ? nullptr
                                         : object_path_resolve(&context, containers.c_str(), nullptr, nullptr);
    if (containers != "/" && !slot) return;
    path_context_enter(slot, &context);
  }
  const Numbered wanted = split(path + prefix_length);
  if (!wanted.valid) return;
  NameNode* node = *context.list_head;
  while (node && node->next) node = node->next;
  while (node) {
    NameNode* previous = node->previous;
    ObjectSlot* slot = object_slot_of(node);
    Numbered numbered = split(node->name);
    if (numbered.valid && numbered.number >= wanted.number &&
        name_compare(numbered.prefix.c_str(), wanted.prefix.c_str(), kNameNatural) == kNameEqual) {
      std::string number = std::to_string(numbered.number + uint64_t(n));
      if (number.size() < numbered.width) number.insert(0, numbered.width - number.size(), '0');
      std::string name = numbered.prefix + number + numbered.rest;
      const ObjectId id = object_id_of(slot);
      ObjectSlot* holder = path_context_find(&context, name.c_str());
      if (holder && holder != slot && !object_is_container(holder)) {
        if (previous == &holder->node) previous = previous->previous;
        object_replace(scene, holder, id);
      }
      context.found = nullptr;
      if (!object_rename(scene, slot, context.list_head, name.c_str())) return;
      scene_notify_object(scene, id);
      scene_notify_contents(scene, context.container_id);
    }
    node = previous;
  }
}
