// Reading the mover attributes: path checks, the key list, the key-value table, and replacing a
// record whole.
#include "camera/mover_records.h"

#include <cstring>

#include "foundation/byte_order.h"

// Finds, checks and rebuilds the attribute records that hang behind a mover's head. The lookups
// walk the chain by handle word, not just by record, so that a caller can pass the word on to
// attribute_replace or record_splice. Those two insert the new record in front of the old one,
// fill it, and only then free the old one, so pointers into the old data are dead after a
// successful call. The two size tables here drive the path check, where a length of 0 marks an
// invalid kind.
uint32_t segment_record_size(uint8_t flags) {
  static const uint32_t sizes[4] = {0, 20, 24, 36};
  return sizes[flags & kSegmentKindMask];
}

uint32_t segment_cache_size(uint8_t flags) {
  static const uint32_t sizes[4] = {0, 15, 16, 37};
  return sizes[flags & kSegmentKindMask];
}

// The first match wins. The outputs are written only on a match, so callers preset them.
uint8_t* mover_attribute(const AttributeRecord* head, uint8_t subtag, uint32_t* size_out,
                         MemHandle** link_out) {
  if (!head) return nullptr;
  MemHandle* link = const_cast<MemHandle*>(&head->next);
  for (AttributeRecord* record = attribute_record(*link); record;
       link = &record->next, record = attribute_record(*link)) {
    if (record->tag == 'M' && record->subtag == subtag) {
      if (size_out) *size_out = record->size;
      if (link_out) *link_out = link;
      return attribute_data(record);
    }
  }
  return nullptr;
}

// Walks the segments by the length each flag byte implies. A head, a line and a spline take 20 +
// 20 + 36 = 76 bytes and 27 + 15 + 37 = 79 cache doubles. After a false answer the view may be
// partly filled and must not be used.
bool mover_path_view(const AttributeRecord* head, PathView* view) {
  uint32_t size = 0;
  const uint8_t* data = mover_attribute(head, kMoverPath, &size, nullptr);
  if (!data || size < kKeySize) return false;
  *view = {data, size, 0, kPathCacheHead};
  // A head alone is a usable path only when it says it is static.
  if (data[kKeyFlags] & kPathStatic) return true;
  if (size == kKeySize) return false;
  uint32_t offset = kKeySize;
  for (;;) {
    // The fixed part of the key must fit before its flag byte is read; the 64-bit sum cannot wrap.
    if (uint64_t(offset) + kKeySize > size) return false;
    uint8_t flags = data[offset + kKeyFlags];
    uint32_t length = segment_record_size(flags);
    if (length == 0 || uint64_t(offset) + length > size) return false;
    view->segments += 1;
    view->cache_doubles += segment_cache_size(flags);
    if (flags & kPathLast) return true;
    offset += length;
  }
}

// The answer counts stored words, not valid keys: it includes -1 padding and can exceed the 15
// entries filled.
uint32_t mover_keys_read(const AttributeRecord* head, uint32_t* keys) {
  for (int i = 0; i < kMaxKeys; ++i) keys[i] = kNoKey;
  uint32_t size = 0;
  const uint8_t* data = mover_attribute(head, kMoverKeyList, &size, nullptr);
  if (!data || size < 4) return 0;
  uint32_t count = size / 4;
  uint32_t read = count < uint32_t(kMaxKeys) ? count : uint32_t(kMaxKeys);
  for (uint32_t i = 0; i < read; ++i) keys[i] = be32_read(data + 4 * i);
  return count;
}

// Each record passed takes its entries off n. With records of 3 and 2 entries, n = 4 becomes 1 in
// the second, at offset 16. The outputs are updated at each non-empty record, so an n past the end
// leaves them on the last entry.
uint8_t* mover_key_value_locate(const AttributeRecord* head, uint32_t n, MemHandle** link_out,
                                uint32_t* offset_out) {
  if (!head) return nullptr;
  uint8_t* last = nullptr;
  MemHandle* link = const_cast<MemHandle*>(&head->next);
  for (AttributeRecord* record = attribute_record(*link); record;
       link = &record->next, record = attribute_record(*link)) {
    if (record->tag != 'M' || record->subtag != kMoverKeyValues) continue;
    uint32_t entries = record->size / 16;
    if (entries == 0) continue;
    uint32_t entry = n < entries ? n : entries - 1;
    if (link_out) *link_out = link;
    if (offset_out) *offset_out = 16 * entry;
    last = attribute_data(record) + 16 * entry;
    if (n < entries) return last;
    n -= entries;
  }
  return last;
}

uint8_t* mover_key_value_data(const AttributeRecord* head, uint32_t n) {
  return mover_key_value_locate(head, n, nullptr, nullptr);
}

bool mover_key_value(const AttributeRecord* head, uint32_t n, Similarity* out) {
  const uint8_t* data = mover_key_value_data(head, n);
  *out = data ? similarity_read(data) : kSimilarityIdentity;
  return data != nullptr;
}

uint32_t mover_key_value_count(const AttributeRecord* head) {
  uint32_t count = 0;
  if (!head) return 0;
  for (AttributeRecord* record = attribute_record(head->next); record;
       record = attribute_record(record->next)) {
    if (record->tag == 'M' && record->subtag == kMoverKeyValues) count += record->size / 16;
  }
  return count;
}

uint8_t* attribute_replace(MemHandle* link, bool replace, uint8_t tag, uint8_t subtag,
                           uint32_t size) {
  // Must be resolved before the add, after which *link names the new record.
  AttributeRecord* old = replace ? attribute_record(*link) : nullptr;
  AttributeRecord* fresh = attribute_add(link, size);
  if (!fresh) return nullptr;
  fresh->tag = tag;
  fresh->subtag = subtag;
  uint8_t* data = attribute_data(fresh);
  // Bytes beyond the copied part stay zero when the record grows.
  std::memset(data, 0, size);
  if (old) {
    fresh->owner = old->owner;
    fresh->flags = old->flags;
    std::memcpy(data, attribute_data(old), old->size < size ? old->size : size);
    chain_free(&fresh->next, 1);
  }
  return data;
}

// The caller keeps offset + remove within the old size, or the unsigned lengths wrap. Offset 20,
// remove 20, insert 36 turns a 40-byte record into one of 56.
uint8_t* record_splice(MemHandle* link, uint32_t offset, uint32_t remove, uint32_t insert) {
  AttributeRecord* old = attribute_record(*link);
  AttributeRecord* fresh = attribute_add(link, old->size - remove + insert);
  if (!fresh) return nullptr;
  fresh->owner = old->owner;
  fresh->tag = old->tag;
  fresh->subtag = old->subtag;
  fresh->flags = old->flags;
  const uint8_t* from = attribute_data(old);
  uint8_t* to = attribute_data(fresh);
  std::memcpy(to, from, offset);
  std::memset(to + offset, 0, insert);
  std::memcpy(to + offset + insert, from + offset + remove, old->size - offset - remove);
  chain_free(&fresh->next, 1);
  return to;
}
