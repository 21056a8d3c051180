// Attribute chains: singly linked lists of small tagged records in handle memory that hold all
// variable data of the document model. An object is the head record of its chain; scenes,
// x-sheets, exposure columns and levels keep their settings in chains of their own, and a
// setting missing on a level is looked up on its exposure column, its x-sheet and its scene.
// The header fields are host words; the data after them is big-endian.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"

struct SceneRecord;
struct XsheetRecord;
struct ExposureColumn;
struct ColumnEntry;

struct AttributeRecord {
  MemHandle next;  // next record of the chain; 0 ends it
  uint8_t owner;   // '1' scene, '2' x-sheet, '3' exposure column, '4' level, 0 object; object mark
  uint8_t tag;     // kind of data; on an object's head record the object kind
  uint8_t subtag;
  uint8_t flags;
  uint32_t size;   // data bytes that follow; on an object's head record its ObjectId
};
static_assert(sizeof(AttributeRecord) == 12);

constexpr uint32_t kAttributeHeaderSize = 12;

inline uint8_t* attribute_data(AttributeRecord* record) {
  return reinterpret_cast<uint8_t*>(record) + kAttributeHeaderSize;
}
inline AttributeRecord* attribute_header(void* data) {
  return reinterpret_cast<AttributeRecord*>(static_cast<uint8_t*>(data) - kAttributeHeaderSize);
}
// The record a handle names, or null when the handle translates to nothing.
AttributeRecord* attribute_record(MemHandle handle);

AttributeRecord* attribute_add(MemHandle* chain, uint32_t size);
void* scene_attribute_add(SceneRecord* scene, uint32_t size, uint8_t tag, uint8_t subtag);
void* xsheet_attribute_add(XsheetRecord* xsheet, uint32_t size, uint8_t tag, uint8_t subtag);
void* column_attribute_add(ExposureColumn* column, uint32_t size, uint8_t tag, uint8_t subtag);
void* level_attribute_add(ColumnEntry* level, uint32_t size, uint8_t tag, uint8_t subtag);

// Subtag 0 matches any subtag; with predecessor, the record visited before the match is stored
// there (left untouched when the match is the first record).
void* attribute_find(MemHandle chain, uint8_t tag, uint8_t subtag, AttributeRecord** predecessor);
// The subtag is always compared (0 matches only 0).
void* attribute_find_simple(MemHandle chain, uint8_t tag, uint8_t subtag,
                            AttributeRecord** predecessor);
void* attribute_find_exact(MemHandle chain, uint8_t tag, uint8_t subtag);
void* attribute_find_any(MemHandle chain, uint8_t tag, uint8_t subtag);
void* scene_attribute_find(SceneRecord* scene, uint8_t tag, uint8_t subtag);
void* xsheet_attribute_find(XsheetRecord* xsheet, uint8_t tag, uint8_t subtag);
void* column_attribute_find(ExposureColumn* column, uint8_t tag, uint8_t subtag);
void* level_attribute_find(ColumnEntry* level, uint8_t tag, uint8_t subtag);
// The subtag of the first '*' record whose name equals the given one; 0 when none.
uint8_t group_number_by_name(MemHandle chain, const char* name);

// Unlinks a record found with its predecessor (null when it is the chain's first) and frees it.
void attribute_remove(MemHandle* chain, AttributeRecord* record, AttributeRecord* predecessor);

// Copies the first n records (0 = all) in front of the target's chain; answers how many.
uint32_t chain_copy(const MemHandle* source, MemHandle* target, uint32_t n);
// Frees the first n records (0 = all); the holder then names the first remaining record.
void chain_free(MemHandle* chain, uint32_t n);
// Frees the whole chain; answers the size word of its first record (an object's id).
uint32_t chain_free_at(MemHandle first);
// The sum that tells attribute chains apart cheaply before they are compared byte for byte.
uint32_t attribute_chain_sum(MemHandle first);
// 0 when both attribute chains (after their heads) hold the same records, 41487 otherwise.
uint32_t attribute_chains_equal(MemHandle first, MemHandle second);
