// Attribute chains: adding records at the head, finding by tag letter and subtag with the
// level -> exposure column -> x-sheet -> scene inheritance, copying, comparing and freeing.
#include "scene/attribute_chain.h"

#include <cstring>

#include "foundation/name_collation.h"
#include "foundation/status.h"
#include "scene/scene_record.h"

namespace {
// Stores tagged data blocks in singly linked chains joined by memory handles, which are turned
// into pointers through one root table fetched on first use. New records go in at the head, so a
// search meets the newest match first. Searches return the data behind the record header, or null,
// and the wider ones move on to the enclosing object when a chain has no match. Copying, removing
// and freeing work on the links themselves, so the caller's head handle is updated in place.
HandleTable* root() {
  static HandleTable* table = nullptr;
  if (!table) mem4_root(&table);
  return table;
}

void* owned_add(MemHandle* chain, uint8_t owner, uint32_t size, uint8_t tag, uint8_t subtag) {
  // The record is already linked when its owner and tags are filled in; the data bytes are left to
  // the caller. When allocation fails the chain is unchanged.
  AttributeRecord* record = attribute_add(chain, size);
  if (!record) return nullptr;
  record->owner = owner;
  record->tag = tag;
  record->subtag = subtag;
  return attribute_data(record);
}

// Walks the chain; with exact, the subtag is always compared, else subtag 0 matches any.
void* chain_find(MemHandle chain, uint8_t tag, uint8_t subtag, bool exact,
                 AttributeRecord** predecessor) {
  AttributeRecord* before = nullptr;
  for (AttributeRecord* record = attribute_record(chain); record;
       record = attribute_record(record->next)) {
    if (record->tag == tag && (record->subtag == subtag || (!exact && subtag == 0))) {
      // The predecessor is written only when a record precedes the match. Callers must set it to
      // null beforehand, since a match at the head leaves it as it was.
      if (predecessor && before) *predecessor = before;
      return attribute_data(record);
    }
    before = record;
  }
  return nullptr;
}
}  // namespace

AttributeRecord* attribute_record(MemHandle handle) {
  HandleTable* table = root();
  // Handle 0 ends a chain, and the null returned for it is what stops the walking loops.
  if (handle == 0 || !table) return nullptr;
  return static_cast<AttributeRecord*>(mem4_block(table, handle));
}

AttributeRecord* attribute_add(MemHandle* chain, uint32_t size) {
  MemHandle handle = 0;
  // Widening to 64 bits keeps a size near the 32-bit limit from wrapping when the header is added.
  auto* record =
      static_cast<AttributeRecord*>(mem4_alloc(uint64_t(size) + kAttributeHeaderSize, &handle));
  if (!record) return nullptr;
  record->next = *chain;
  record->owner = 0;
  record->tag = 0;
  record->subtag = 0;
  record->flags = 0;
  record->size = size;
  *chain = handle;
  return record;
}

void* scene_attribute_add(SceneRecord* scene, uint32_t size, uint8_t tag, uint8_t subtag) {
  // The owner character records which kind of object holds the record: 1 scene, 2 x-sheet, 3
  // exposure column, 4 level.
  return owned_add(&scene->attributes, '1', size, tag, subtag);
}
void* xsheet_attribute_add(XsheetRecord* xsheet, uint32_t size, uint8_t tag, uint8_t subtag) {
  return owned_add(&xsheet->attributes, '2', size, tag, subtag);
}
void* column_attribute_add(ExposureColumn* column, uint32_t size, uint8_t tag, uint8_t subtag) {
  return owned_add(&column->attributes, '3', size, tag, subtag);
}
void* level_attribute_add(ColumnEntry* level, uint32_t size, uint8_t tag, uint8_t subtag) {
  return owned_add(&level->attributes, '4', size, tag, subtag);
}

void* attribute_find(MemHandle chain, uint8_t tag, uint8_t subtag, AttributeRecord** predecessor) {
  return chain_find(chain, tag, subtag, false, predecessor);
}
// Here subtag 0 matches only records whose subtag is 0, while attribute_find takes it as a
// wildcard.
void* attribute_find_simple(MemHandle chain, uint8_t tag, uint8_t subtag,
                            AttributeRecord** predecessor) {
  return chain_find(chain, tag, subtag, true, predecessor);
}
void* attribute_find_exact(MemHandle chain, uint8_t tag, uint8_t subtag) {
  return chain_find(chain, tag, subtag, true, nullptr);
}
void* attribute_find_any(MemHandle chain, uint8_t tag, uint8_t subtag) {
  return chain_find(chain, tag, subtag, false, nullptr);
}

void* scene_attribute_find(SceneRecord* scene, uint8_t tag, uint8_t subtag) {
  return scene ? attribute_find_any(scene->attributes, tag, subtag) : nullptr;
}

void* xsheet_attribute_find(XsheetRecord* xsheet, uint8_t tag, uint8_t subtag) {
  if (!xsheet) return nullptr;
  void* data = attribute_find_any(xsheet->attributes, tag, subtag);
  return data ? data : scene_attribute_find(xsheet->scene, tag, subtag);
}

void* column_attribute_find(ExposureColumn* column, uint8_t tag, uint8_t subtag) {
  if (!column) return nullptr;
  void* data = attribute_find_any(column->attributes, tag, subtag);
  // A column passes straight on to its scene; x-sheet attributes are not consulted from here.
  return data ? data : scene_attribute_find(column->owner, tag, subtag);
}

void* level_attribute_find(ColumnEntry* level, uint8_t tag, uint8_t subtag) {
  // Unlike the scene, x-sheet and column searches, this one needs a level that is not null.
  void* data = attribute_find_any(level->attributes, tag, subtag);
  if (!data && level->column) data = attribute_find_any(level->column->attributes, tag, subtag);
  if (data) return data;
  // Once the level has an x-sheet, that answer is final, including a null. The column's scene is
  // asked only when there is no x-sheet.
  if (level->xsheet) return xsheet_attribute_find(level->xsheet, tag, subtag);
  return level->column ? scene_attribute_find(level->column->owner, tag, subtag) : nullptr;
}

uint8_t group_number_by_name(MemHandle chain, const char* name) {
  for (AttributeRecord* record = attribute_record(chain); record;
       record = attribute_record(record->next)) {
    // The name starts 8 bytes into the data of a '*' record, so a record of 8 bytes or fewer has
    // no room for one.
    if (record->tag != '*' || record->size <= 8) continue;
    const char* text = reinterpret_cast<const char*>(attribute_data(record)) + 8;
    // A terminator must lie inside the record before the text is compared as a string. With size
    // 12, a name of up to 3 characters passes.
    if (std::memchr(text, 0, record->size - 8) && name_compare(text, name, kNameNatural) == kNameEqual) {
      return record->subtag;
    }
  }
  return 0;
}

void attribute_remove(MemHandle* chain, AttributeRecord* record, AttributeRecord* predecessor) {
  // The predecessor must stand directly before the record in this same chain, or be null when the
  // record is the head. The handle is saved from that link before the link is moved past the
  // record.
  MemHandle* link = predecessor ? &predecessor->next : chain;
  MemHandle handle = *link;
  *link = record->next;
  mem4_free(handle);
}

uint32_t chain_copy(const MemHandle* source, MemHandle* target, uint32_t n) {
  // The copies go in front of what the target already held, in source order: copying 2 records of
  // A, B, C onto X gives A, B, X and returns 2.
  const MemHandle former = *target;
  MemHandle* link = target;
  uint32_t copied = 0;
  for (AttributeRecord* from = attribute_record(*source); from && (n == 0 || copied < n);
       from = attribute_record(from->next)) {
    MemHandle handle = 0;
    auto* copy = static_cast<AttributeRecord*>(
        mem4_alloc(uint64_t(from->size) + kAttributeHeaderSize, &handle));
    // Running out of memory ends the copy early. Since each copy already points to the former
    // chain, the target is whole at this point, and the returned count tells how far it got.
    if (!copy) break;
    copy->next = former;
    copy->owner = from->owner;
    copy->tag = from->tag;
    copy->subtag = from->subtag;
    copy->flags = from->flags;
    copy->size = from->size;
    mem_copy_words(reinterpret_cast<const uint32_t*>(attribute_data(from)),
                   reinterpret_cast<uint32_t*>(attribute_data(copy)), (uint64_t(from->size) + 3) / 4);
    *link = handle;
    link = &copy->next;
    copied += 1;
  }
  return copied;
}

void chain_free(MemHandle* chain, uint32_t n) {
  uint32_t freed = 0;
  while (*chain && (n == 0 || freed < n)) {
    // The next handle is read before the record is freed. A handle that does not resolve ends the
    // chain, and n = 0 frees everything.
    AttributeRecord* record = attribute_record(*chain);
    MemHandle handle = *chain;
    *chain = record ? record->next : 0;
    mem4_free(handle);
    freed += 1;
  }
}

uint32_t chain_free_at(MemHandle first) {
  AttributeRecord* record = attribute_record(first);
  uint32_t size = record ? record->size : 0;
  // Only a local copy of the handle is cleared, so the caller must drop its own. The size returned
  // is that of the first record, not of the whole chain.
  MemHandle chain = first;
  chain_free(&chain, 0);
  return size;
}

uint32_t attribute_chains_equal(MemHandle a, MemHandle b) {
  while (a && b) {
    AttributeRecord* x = attribute_record(a);
    AttributeRecord* y = attribute_record(b);
    // Records are compared in order, so the same records in another order count as different. The
    // owner is not compared, so chains of different kinds of object can be equal.
    if (x->size != y->size || x->tag != y->tag || x->subtag != y->subtag || x->flags != y->flags ||
        std::memcmp(attribute_data(x), attribute_data(y), x->size) != 0)
      return STATUS_NONE;
    a = x->next;
    b = y->next;
  }
  return a || b ? STATUS_NONE : STATUS_OK;
}

uint32_t attribute_chain_sum(MemHandle first) {
  uint32_t sum = 0;
  for (MemHandle h = first; h;) {
    AttributeRecord* r = attribute_record(h);
    // A record of size 8 with tag 65, subtag 1 and flags 0 adds 8 + 64 + 1 = 73; the 1 makes even
    // an empty record count. Data bytes and order do not enter the sum, so equal sums do not prove
    // equal chains.
    sum += r->size + (r->tag ^ r->subtag ^ r->flags) + 1;
    h = r->next;
  }
  return sum;
}
