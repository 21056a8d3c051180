// Id remap pages of the native scene file reader.
#include "scene/tks_id_remap.h"

#include <cstdlib>

namespace {

bool old_form(uint8_t version) { return version < 3; }

uint32_t page_key(uint8_t version, uint32_t id) {
  return old_form(version) ? id & 0xFFFF8000u : id & 0xFFF80000u;
}

uint32_t page_index(uint8_t version, uint32_t id) {
  return (old_form(version) ? id >> 8 : id >> 12) & (TKS_REMAP_PAGE_SLOTS - 1);
}

// The low part an older id keeps: its low byte; movers move bits 5-6 to bits 8-9.
uint32_t old_low_part(uint32_t stored, char kind) {
  if (kind == 'M') return (stored & 0x9Fu) | ((stored & 0x60u) << 3);
  return stored & 0xFFu;
}

// An older id's slot part in the current form. The low byte is left out: it is carried by the
// low part, and multiplied in it would spill into the slot bits.
uint32_t old_slot(uint32_t stored) { return 16u * ((stored & 0xFFFFFF00u) - 0x01000000u); }

const IdRemapPage* page_find(const IdRemapPage* pages, uint32_t key) {
  for (; pages && pages->key <= key; pages = pages->next)
    if (pages->key == key) return pages;
  return nullptr;
}

}  // namespace

uint32_t tks_old_head_id(uint32_t stored, char kind) {
  return 0x80000000u | old_slot(stored) | old_low_part(stored, kind);
}

Status tks_id_remap_set(TksIdRemap* remap, uint32_t file_id, uint32_t new_id, char kind) {
  uint32_t key = page_key(remap->version, file_id);
  IdRemapPage** link = &remap->pages;
  while (*link && (*link)->key < key) link = &(*link)->next;
  IdRemapPage* page = *link;
  if (!page || page->key != key) {
    page = static_cast<IdRemapPage*>(std::malloc(sizeof(IdRemapPage)));
    if (!page) return STATUS_NO_MEMORY;
    page->key = key;
    uint32_t first = old_form(remap->version) ? (old_slot(key) + remap->base) | 0x80000000u
                                              : key + remap->base;
    for (uint32_t i = 0; i < TKS_REMAP_PAGE_SLOTS; ++i) page->entries[i] = first + 4096u * i;
    page->next = *link;
    *link = page;
  }
  uint32_t entry = new_id & 0xFFFFF000u;
  if (old_form(remap->version)) entry |= uint8_t(kind);
  page->entries[page_index(remap->version, file_id)] = entry;
  return STATUS_OK;
}

uint32_t tks_id_remap_lookup(uint32_t base, uint8_t version, const IdRemapPage* pages,
                             uint32_t stored) {
  const IdRemapPage* page = page_find(pages, page_key(version, stored));
  if (!old_form(version)) {
    if (!page) return stored + base;
    return (stored & 0x80000FFFu) | page->entries[page_index(version, stored)];
  }
  if (!page) return 0x80000000u | (base + old_slot(stored)) | (stored & 0xFFu);
  uint32_t entry = page->entries[page_index(version, stored)];
  return (entry & 0x7FFFF000u) | 0x80000000u | old_low_part(stored, char(entry & 0xFF));
}

void tks_id_remap_free(TksIdRemap* remap) {
  while (IdRemapPage* page = remap->pages) {
    remap->pages = page->next;
    std::free(page);
  }
}
