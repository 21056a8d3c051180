// The id table of a scene: pages of 256 object slots in a list sorted by key, the page cache,
// giving out and taking back ids, and the object mark.
#include "scene/object_store.h"

#include <cstdlib>

#include "foundation/log.h"
#include "scene/scene_list.h"
#include "scene/scene_record.h"

namespace {
// Page keys use bits 31-20 with bit 31 set, so this is the highest one; a further step would wrap
// to 0, the value first_free_key answers when no key is left.
constexpr uint32_t kLastPageKey = 0xFFF00000u;

// Each node's link holds the address of the pointer that leads to it, the list head or the
// previous node's next. The old first node must therefore be pointed at the new node's next, or
// unlinking it later would overwrite the list head.
void node_link_head(NameNode** head, NameNode* node) {
  node->next = *head;
  node->previous = nullptr;
  node->link = head;
  if (node->next) {
    node->next->previous = node;
    node->next->link = &node->next;
  }
  *head = node;
}

void page_free_slots_build(IdTablePage* page) {
  page->free_head = nullptr;
  // Counting down while linking at the head leaves slot 0 first, so a new page gives out its ids
  // in ascending order.
  for (int i = kSlotsPerPage - 1; i >= 0; --i) {
    ObjectSlot* slot = &page->slots[i];
    slot->parent = uint32_t(i);
    slot->node.name = nullptr;
    slot->head = 0;
    node_link_head(&page->free_head, &slot->node);
  }
  page->free_count = kSlotsPerPage;
}

// Gives a slot back to its page; frees the page when it is all free again.
void slot_release(SceneRecord* scene, IdTablePage* page, ObjectSlot* slot) {
  // The node must already be out of its name list, because it is either relinked into the free
  // list here or freed with the page.
  page->free_count += 1;
  if (page->free_count == kSlotsPerPage) {
    list_unlink(page);
    // The cache has to be dropped before the page is freed, or id_page_find would answer the freed
    // page for the same key.
    if (scene->cached_page == page) {
      scene->cached_page = nullptr;
      scene->cached_key = 0;
    }
    std::free(page);
    return;
  }
  slot->parent = uint32_t(slot - page->slots);
  slot->node.name = nullptr;
  slot->head = 0;
  node_link_head(&page->free_head, &slot->node);
}

// The key the next new page takes when no key is asked for; 0 when all 2,048 keys are in use.
uint32_t first_free_key(const SceneRecord* scene) {
  const IdTablePage* page = scene->pages;
  if (!page) return kFirstObjectId;
  // Room below the first page is used before gaps and the end: with a first key of 0x80200000 the
  // answer is 0x80100000.
  if (page->key > kFirstObjectId) return page->key - kIdPageStep;
  for (; page->next; page = page->next) {
    // Takes the first gap: pages 0x80000000 and 0x80300000 give 0x80100000.
    if (page->next->key != page->key + kIdPageStep) return page->key + kIdPageStep;
  }
  return page->key == kLastPageKey ? 0 : page->key + kIdPageStep;
}
}  // namespace

IdTablePage* id_page_find(SceneRecord* scene, uint32_t key) {
  key &= kIdPageMask;
  // Key 0 marks an empty cache; no page can have it, since id_page_new gives every page a key with
  // bit 31 set.
  if (scene->cached_key != 0 && key == scene->cached_key) return scene->cached_page;
  IdTablePage* page = scene->pages;
  while (page && page->key < key) page = page->next;
  // The list is sorted, so the walk stops at the first key not below the one wanted. A miss leaves
  // the cache as it was.
  if (!page || page->key != key) return nullptr;
  scene->cached_page = page;
  scene->cached_key = key;
  return page;
}

// Finds the slot whether it is occupied or free. Id 0x80123000 splits into page key 0x80100000 and
// slot 0x23; the low 12 bits play no part.
ObjectSlot* object_slot_address(SceneRecord* scene, ObjectId id) {
  IdTablePage* page = id_page_find(scene, id);
  return page ? &page->slots[(id >> 12) & 0xFF] : nullptr;
}

// Unlike object_slot_address, this answers null for a free slot, which is known by its null name.
ObjectSlot* object_slot_find(SceneRecord* scene, ObjectId id) {
  ObjectSlot* slot = object_slot_address(scene, id);
  return slot && slot->node.name ? slot : nullptr;
}

IdTablePage* id_page_new(SceneRecord* scene, uint32_t key) {
  // A key without bit 31 asks for the next free one. With bit 31 the caller must have checked that
  // the page does not exist, as no duplicate test is made here.
  if (!(key & kIdBit)) {
    key = first_free_key(scene);
    if (key == 0) {
      log_error("scene: every object id of the scene is in use");
      return nullptr;
    }
  }
  key &= kIdPageMask;
  auto* page = static_cast<IdTablePage*>(std::malloc(sizeof(IdTablePage)));
  if (!page) return nullptr;
  page->key = key;
  page_free_slots_build(page);
  IdTablePage* before = nullptr;
  // Stops at the last page whose key is not above the new one, keeping the order that id_page_find
  // and first_free_key depend on.
  for (IdTablePage* at = scene->pages; at && at->key <= key; at = at->next) before = at;
  if (before) {
    list_link_after(before, page);
  } else {
    list_link_head(&scene->pages, page);
  }
  return page;
}

// Enters a head record in the id table and in the context's name list. In a head record the size
// field holds the object's id: with bit 31 set that exact slot is wanted, otherwise a free slot is
// chosen and its id written back.
Status object_insert(AttributeRecord* head, MemHandle handle, PathContext* context) {
  SceneRecord* scene = context->scene;
  IdTablePage* page = nullptr;
  ObjectSlot* slot = nullptr;
  if (head->size & kIdBit) {
    page = id_page_find(scene, head->size);
    if (!page) {
      page = id_page_new(scene, head->size);
      if (!page) return STATUS_NO_MEMORY;
    }
    slot = &page->slots[(head->size >> 12) & 0xFF];
    if (slot->node.name) return STATUS_SLOT_TAKEN;
  } else {
    page = scene->pages;
    while (page && !page->free_head) page = page->next;
    if (!page) {
      page = id_page_new(scene, 0);
      // Tells the two failures apart: STATUS_NONE when the ids have run out, STATUS_NO_MEMORY when
      // the allocation failed.
      if (!page) return first_free_key(scene) == 0 ? STATUS_NONE : STATUS_NO_MEMORY;
    }
    slot = object_slot_of(page->free_head);
    // Slot 3 of page 0x80100000 gives id 0x80103000, with the modifier bits zero.
    head->size = page->key + uint32_t(slot - page->slots) * kIdSlotStep;
  }
  // The same node serves the free list and the name list, so it must leave the first before it can
  // join the second.
  name_list_remove(&slot->node);
  page->free_count -= 1;
  // The name is not a copy: it points into the head record, which must stay in place as long as
  // the slot is occupied.
  slot->node.name = reinterpret_cast<const char*>(attribute_data(head));
  slot->head = handle;
  scene->object_count += 1;
  if (name_list_insert(&slot->node, context->list_head, &context->found, kNameNatural) != STATUS_OK) {
    // The insertion failed, so the node is in no list and can go straight back; a page made just
    // for this object is freed again.
    slot_release(scene, page, slot);
    scene->object_count -= 1;
    return STATUS_NAME_PRESENT;
  }
  // Clearing the low 12 bits of the container id leaves room for the container flag, which decides
  // whether children or container of the union is valid.
  slot->parent = context->container_id & ~kIdModifierMask;
  if (head->tag == 'D') {
    slot->parent |= kParentIsContainer;
    slot->children = nullptr;
  } else {
    slot->container = context->container_slot;
  }
  slot->swap[0] = slot->swap[1] = slot->swap[2] = 0;
  return STATUS_OK;
}

// Frees only the slot; the attribute chain stays with the caller, who needs to keep its handle
// beforehand. An id without a page counts as already removed, while a free slot in an existing
// page is reported as damage.
Status object_remove_id(ObjectId id, SceneRecord* scene) {
  IdTablePage* page = id_page_find(scene, id);
  if (!page) return STATUS_OK;
  ObjectSlot* slot = &page->slots[(id >> 12) & 0xFF];
  if (!slot->node.name) return STATUS_DAMAGED;
  name_list_remove(&slot->node);
  slot_release(scene, page, slot);
  scene->object_count -= 1;
  return STATUS_OK;
}

Status object_remove(ObjectId id, SceneRecord* scene) {
  if (!(id & kIdBit)) return STATUS_DAMAGED;
  return object_remove_id(id, scene);
}

ObjectId object_id_first(SceneRecord* scene) {
  IdTablePage* page = scene->pages;
  if (!page) return kFirstObjectId;
  for (int i = 0; i < kSlotsPerPage; ++i) {
    if (page->slots[i].node.name) return page->key + uint32_t(i) * kIdSlotStep;
  }
  return page->key;
}

// One step past the highest occupied slot: if that is slot 4 of page 0x80100000, the answer is
// 0x80105000.
ObjectId object_id_end(SceneRecord* scene) {
  IdTablePage* page = scene->pages;
  if (!page) return kFirstObjectId;
  while (page->next) page = page->next;
  for (int i = kSlotsPerPage - 1; i >= 0; --i) {
    if (page->slots[i].node.name) return page->key + uint32_t(i + 1) * kIdSlotStep;
  }
  return page->key;
}

// Bit 7 tells a set mark from other owner values, so 5 is stored as 0x85, and both 0 and 0x80
// clear it. STATUS_OK means nothing changed, STATUS_NONE that the mark did.
Status object_mark_set(AttributeRecord* head, uint8_t value) {
  uint8_t mark = (value & 0x7F) ? uint8_t(value | 0x80) : 0;
  if (head->owner == mark) return STATUS_OK;
  head->owner = mark;
  return STATUS_NONE;
}

uint8_t object_mark_get(const AttributeRecord* head) {
  return head->owner >= 0x80 ? head->owner : 0;
}

// Searches in id order. Tag 0 answers the head record itself, any other tag the attribute's data;
// objects of the right kind that lack the attribute are passed over.
void* object_attribute_find_kind(SceneRecord* scene, uint8_t kind, uint8_t tag, uint8_t subtag) {
  for (IdTablePage* page = scene->pages; page; page = page->next) {
    for (ObjectSlot& slot : page->slots) {
      if (!slot.node.name) continue;
      AttributeRecord* head = object_head(&slot);
      if (!head || head->tag != kind) continue;
      if (tag == 0) return head;
      void* data = attribute_find(head->next, tag, subtag, nullptr);
      if (data) return data;
    }
  }
  return nullptr;
}

uint8_t object_kind_of(SceneRecord* scene, uint32_t code) {
  if (!scene || !(code & kIdBit)) return 0;
  ObjectSlot* slot = object_slot_find(scene, code);
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  return head ? head->tag : 0;
}

void id_table_free(SceneRecord* scene) {
  while (scene->pages) {
    IdTablePage* page = scene->pages;
    // Unlinking moves scene->pages on to the next page, which is what ends the loop. Name list
    // nodes live inside the pages, so no name list may be walked afterwards.
    list_unlink(page);
    std::free(page);
  }
  scene->cached_page = nullptr;
  scene->cached_key = 0;
  scene->object_count = 0;
}
