// The object store of a scene: every drawing, sound, camera move and container is an object, the
// head record of an attribute chain whose data is its name. The scene's id table gives each
// object a 32-bit ObjectId: pages of 256 slots kept in a list sorted by key, with a cache of the
// page found last so that the common lookup is one compare.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/name_collation.h"
#include "foundation/status.h"
#include "scene/attribute_chain.h"

using ObjectId = uint32_t;

constexpr uint32_t kIdBit = 0x80000000u;
constexpr uint32_t kIdPageMask = 0xFFF00000u;
constexpr uint32_t kIdPageStep = 0x100000u;
constexpr uint32_t kIdSlotStep = 0x1000u;
constexpr uint32_t kIdModifierMask = 0xFFFu;
constexpr uint32_t kFirstObjectId = 0x80000000u;
constexpr int kSlotsPerPage = 256;

// Answer of object_insert when the id's slot is occupied; a taken name answers
// STATUS_NAME_PRESENT (12).
constexpr Status STATUS_SLOT_TAKEN = 5;

constexpr uint32_t kParentIsContainer = 0x2;

struct SceneRecord;

// An object's place in the id table. Its node links it into its container's sorted name list
// while occupied and into its page's free list while free; node.name is the head record's data,
// null for a free slot.
struct ObjectSlot {
  NameNode node;
  uint32_t parent;  // occupied: container id (bits 31-12), bit 1 for a container; free: index
  MemHandle head;   // the object's head record
  union {
    NameNode* children;     // a container: its sorted children list
    ObjectSlot* container;  // any other object: its container's slot
  };
  uint32_t swap[3];  // picture swap state
};

inline ObjectSlot* object_slot_of(NameNode* node) { return reinterpret_cast<ObjectSlot*>(node); }

struct IdTablePage {
  IdTablePage* next;
  IdTablePage* previous;
  IdTablePage** back_link;
  NameNode* free_head;  // free slots, linked through their nodes
  uint32_t free_count;
  uint32_t key;  // page key in id form: bits 31-20
  ObjectSlot slots[kSlotsPerPage];
};

// Where names are looked up and objects created: one container of a scene (or its root list).
struct PathContext {
  ObjectId container_id;  // 0 = the scene's root
  SceneRecord* scene;
  ObjectSlot* container_slot;  // none at the root
  NameNode** list_head;        // the container's children list or the scene's root list
  NameNode* found;             // last lookup's object or insertion point; search hint
  uint32_t mode;
};

inline AttributeRecord* object_head(const ObjectSlot* slot) { return attribute_record(slot->head); }

ObjectSlot* object_slot_find(SceneRecord* scene, ObjectId id);
ObjectSlot* object_slot_address(SceneRecord* scene, ObjectId id);
IdTablePage* id_page_find(SceneRecord* scene, uint32_t key);
IdTablePage* id_page_new(SceneRecord* scene, uint32_t key);
Status object_insert(AttributeRecord* head, MemHandle handle, PathContext* context);
Status object_remove(ObjectId id, SceneRecord* scene);
Status object_remove_id(ObjectId id, SceneRecord* scene);
ObjectId object_id_first(SceneRecord* scene);
ObjectId object_id_end(SceneRecord* scene);
Status object_mark_set(AttributeRecord* head, uint8_t value);
uint8_t object_mark_get(const AttributeRecord* head);
void* object_attribute_find_kind(SceneRecord* scene, uint8_t kind, uint8_t tag, uint8_t subtag);

// The kind letter of the object a code in id form names ('P', 'S', ...), or 0 when there is none.
uint8_t object_kind_of(SceneRecord* scene, uint32_t code);
// Frees every page of the scene's id table (the objects' chains are the caller's).
void id_table_free(SceneRecord* scene);
