// Class registry: pages of 32 base slots, each slot a list of records newest first.
#include "foundation/class_registry.h"

#include <cstdlib>

namespace {
ClassPage* g_pages = nullptr;
int32_t g_start_count = 0;
// Only its address counts: a non-null descriptor is what makes g_registry_class live.
const char kEmptyDescriptor[1] = {0};
ClassRecord g_registry_class = {nullptr, nullptr, nullptr, make_tag("OPER"), make_tag("BASE"),
                                nullptr, kEmptyDescriptor};

// Takes back a slot whose last record is gone. The page pointer must be read before next_free
// overwrites it, as the two share a union. Once all 32 slots are free the page itself is released,
// so pointers to its slots must not be kept.
void slot_free(ClassSlot* slot) {
  ClassPage* page = slot->page;
  page->free_count += 1;
  if (page->free_count == kClassSlotsPerPage) {
    *page->link = page->next;
    if (page->next) {
      page->next->link = page->link;
      page->next->previous = page->previous;
    }
    std::free(page);
    return;
  }
  slot->tag = 0;
  slot->head = nullptr;
  slot->next_free = page->free_list;
  page->free_list = slot;
}
}  // namespace

ClassSlot* class_find(Tag tag) {
  for (ClassPage* page = g_pages; page; page = page->next) {
    for (ClassSlot& slot : page->slots) {
      // Free slots carry tag 0, so a search for 0 must not match them.
      if (slot.tag == tag && tag != 0) return &slot;
    }
  }
  return nullptr;
}

// A newly claimed slot has no records and stays in use until class_unregister removes the last
// record put into it.
ClassSlot* class_slot_get(Tag tag) {
  if (ClassSlot* found = class_find(tag)) return found;
  if (tag == 0) return nullptr;
  for (ClassPage* page = g_pages; page; page = page->next) {
    if (!page->free_list) continue;
    ClassSlot* slot = page->free_list;
    page->free_list = slot->next_free;
    page->free_count -= 1;
    slot->tag = tag;
    slot->page = page;
    slot->head = nullptr;
    return slot;
  }
  ClassPage* page = static_cast<ClassPage*>(std::calloc(1, sizeof(ClassPage)));
  if (!page) return nullptr;
  page->next = g_pages;
  page->previous = nullptr;
  page->link = &g_pages;
  if (g_pages) {
    g_pages->previous = page;
    g_pages->link = &page->next;
  }
  g_pages = page;
  // Slot 0 goes straight to the caller, so the free list starts at slot 1 and free_count at 31.
  for (int i = 1; i < kClassSlotsPerPage; ++i) {
    page->slots[i].tag = 0;
    page->slots[i].next_free = (i + 1 < kClassSlotsPerPage) ? &page->slots[i + 1] : nullptr;
    page->slots[i].head = nullptr;
  }
  page->free_list = &page->slots[1];
  page->free_count = kClassSlotsPerPage - 1;
  ClassSlot* slot = &page->slots[0];
  slot->tag = tag;
  slot->page = page;
  slot->head = nullptr;
  return slot;
}

Status class_register(ClassSlot* slot, ClassRecord* record) {
  if (record->link) return STATUS_OK;
  if (!slot) slot = class_slot_get(record->base);
  if (!slot) return STATUS_NO_MEMORY;
  // The newest record with the tag decides: with a descriptor it blocks the new one; without, the
  // new record goes in ahead and hides it from searches.
  for (ClassRecord* r = slot->head; r; r = r->next) {
    if (r->tag == record->tag) {
      if (r->descriptor) return STATUS_EXISTS;
      break;
    }
  }
  // A slot given by the caller overrides the record's own base; class_unregister later finds the
  // slot through this tag.
  record->base = slot->tag;
  record->next = slot->head;
  record->previous = nullptr;
  record->link = &slot->head;
  if (slot->head) {
    slot->head->previous = record;
    slot->head->link = &record->next;
  }
  slot->head = record;
  return STATUS_OK;
}

void class_unregister(ClassRecord* record) {
  if (!record->link) return;
  // link points to the slot's head or to the previous record's next, so one path serves the first
  // and middle records. A record with no neighbours leaves the slot empty, and the slot is handed
  // back.
  if (record->next) {
    record->next->link = record->link;
    record->next->previous = record->previous;
    *record->link = record->next;
  } else if (record->previous) {
    record->previous->next = nullptr;
  } else {
    ClassSlot* slot = class_find(record->base);
    if (slot) {
      slot->head = nullptr;
      slot_free(slot);
    }
  }
  record->link = nullptr;
  record->next = nullptr;
  record->previous = nullptr;
}

const void* class_record_find(Tag tag, ClassSlot* slot, ClassRecord** record_out) {
  ClassRecord* found = nullptr;
  if (slot) {
    for (ClassRecord* r = slot->head; r; r = r->next) {
      if (r->tag == tag) {
        found = r;
        break;
      }
    }
  }
  if (record_out) *record_out = found;
  // A record without a descriptor is reported through record_out but answers null, just like no
  // record.
  return found ? found->descriptor : nullptr;
}

const void* class_handler_find(Tag tag, Tag base, ClassRecord** record_out) {
  return class_record_find(tag, class_find(base), record_out);
}

Status registry_init() {
  Status status = STATUS_OK;
  // Pages that still hold records of other bases from an earlier start are kept: those records
  // are still linked into them.
  if (g_start_count == 0) status = class_register(nullptr, &g_registry_class);
  // Counted even when registering failed, so that each registry_init pairs with one registry_exit;
  // class_unregister ignores an unlinked record.
  g_start_count += 1;
  return status;
}

void registry_exit() {
  if (g_start_count <= 0) return;
  g_start_count -= 1;
  if (g_start_count == 0) class_unregister(&g_registry_class);
}
