// Translation of the object ids stored in a native scene file to the ids the objects get in the
// scene they are loaded into. Stored ids are relative to a base; an object that could not keep
// its natural place (stored id + base) is recorded in pages of 128 id slots, and every stored
// reference (object heads, cells, remap tables, column owners) is looked up through them.
// Files of versions 0-2 use an older id form (bit 24 set, an 8-bit low part) that is converted.
#pragma once
#include <cstdint>

#include "foundation/status.h"

constexpr uint32_t TKS_REMAP_PAGE_SLOTS = 128;

struct IdRemapPage {
  IdRemapPage* next;  // pages in ascending key order
  uint32_t key;
  uint32_t entries[TKS_REMAP_PAGE_SLOTS];
};

struct TksIdRemap {
  IdRemapPage* pages;
  uint32_t base;    // added to stored ids that have no entry
  uint8_t version;  // file version: 0-2 the older id form, 3 and above the current one
};

// Records that the object stored as `file_id` now has `new_id`; `kind` is its kind letter.
// A missing page is made with every entry at its natural place. STATUS_NO_MEMORY without memory.
Status tks_id_remap_set(TksIdRemap* remap, uint32_t file_id, uint32_t new_id, char kind);

// The id a stored value stands for in the loaded scene.
uint32_t tks_id_remap_lookup(uint32_t base, uint8_t version, const IdRemapPage* pages,
                             uint32_t stored);

// An older file's object head id in the current form, before the base is added.
uint32_t tks_old_head_id(uint32_t stored, char kind);

void tks_id_remap_free(TksIdRemap* remap);
