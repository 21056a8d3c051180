// The class registry: the directory of pluggable things. A module owns a ClassRecord (usually
// static) and registers it under a base tag: 'BASE' for started modules, 'FHND' for file-format
// handlers, 'HWFB' for framebuffer devices, 'VDIG' for video digitizers. Users find it again by
// its tag and base. Records of one base are listed newest first.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "foundation/tag.h"

// The handler slot's true signature belongs to the base (for 'BASE' records it is the class's
// settings callback); the registry only stores it.
using ClassHandler = void (*)();

struct ClassRecord {
  ClassRecord* next;
  ClassRecord* previous;
  ClassRecord** link;  // the pointer that points to this record; non-null while registered
  Tag tag;
  Tag base;
  ClassHandler handler;
  const void* descriptor;  // non-null means live
};

struct ClassPage;

struct ClassSlot {
  Tag tag;  // the base tag; 0 while free
  union {
    ClassPage* page;      // while in use: the page holding the slot
    ClassSlot* next_free; // while free: the next free slot of the page
  };
  ClassRecord* head;
};

constexpr int kClassSlotsPerPage = 32;

struct ClassPage {
  ClassPage* next;
  ClassPage* previous;
  ClassPage** link;
  ClassSlot* free_list;
  int32_t free_count;
  ClassSlot slots[kClassSlotsPerPage];
};

// Registers a record under its base tag (slot null) or in the given slot. 0 done (also when the
// record is already registered), 4 when the tag is live under the base, 1000 no memory.
Status class_register(ClassSlot* slot, ClassRecord* record);
void class_unregister(ClassRecord* record);
ClassSlot* class_find(Tag tag);
ClassSlot* class_slot_get(Tag tag);
const void* class_handler_find(Tag tag, Tag base, ClassRecord** record_out);
const void* class_record_find(Tag tag, ClassSlot* slot, ClassRecord** record_out);

Status registry_init();
void registry_exit();
