// Writing and reading a movie's attribute chain in its contents cache.
#include "scene/movie_chain_file.h"

#include <cstring>

#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"

namespace {
constexpr uint32_t kChainEnd = 0xFFFFFFFFu;
constexpr uint32_t kRecordHead = 8;
}  // namespace

bool movie_chain_write(MemHandle chain, std::vector<uint8_t>& out) {
  std::vector<AttributeRecord*> records;
  for (AttributeRecord* record = attribute_record(chain); record;
       record = attribute_record(record->next)) {
    records.push_back(record);
  }
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    AttributeRecord* record = *it;
    uint8_t head[kRecordHead];
    be32_write(head, record->size);
    head[4] = record->owner;
    head[5] = record->tag;
    head[6] = record->subtag;
    head[7] = record->flags;
    out.insert(out.end(), head, head + kRecordHead);
    const uint8_t* data = attribute_data(record);
    out.insert(out.end(), data, data + record->size);
  }
  uint8_t end[4];
  be32_write(end, kChainEnd);
  out.insert(out.end(), end, end + 4);
  return true;
}

bool movie_chain_read(const uint8_t** at, const uint8_t* end, MemHandle* chain) {
  const uint8_t* p = *at;
  MemHandle read = 0;
  for (;;) {
    if (end - p < 4) break;
    const uint32_t size = be32_read(p);
    if (size == kChainEnd) {
      // Records were added newest first; the chain keeps the newest record at its head.
      chain_free(chain, 0);
      *chain = read;
      *at = p + 4;
      return true;
    }
    if (uint64_t(end - p) < kRecordHead + uint64_t(size)) break;
    AttributeRecord* record = attribute_add(&read, size);
    if (!record) break;
    record->owner = p[4];
    record->tag = p[5];
    record->subtag = p[6];
    record->flags = p[7];
    std::memcpy(attribute_data(record), p + kRecordHead, size);
    p += kRecordHead + size;
  }
  chain_free(&read, 0);
  return false;
}
