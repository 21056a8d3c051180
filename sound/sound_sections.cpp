// Named sections of a sound item: set in front of the item's data blocks, read by the mixer
// when a cell chooses a section as its start.
#include <cstring>

#include "foundation/byte_order.h"
#include "sound/attribute_splice.h"
#include "sound/sound_item.h"

namespace {

inline bool is_block(const AttributeRecord* record) {
  return record->tag == kSoundChainedBlockTag || record->tag == kSoundXorBlockTag;
}

void section_fill(AttributeRecord* record, uint32_t position, const char* name, uint32_t length) {
  uint8_t* data = attribute_data(record);
  be32_write(data, position);
  be32_write(data + 4, 0);
  std::memcpy(data + 8, name, length);
  data[8 + length] = 0;
}

}  // namespace

Status sound_section_set(AttributeRecord* item, uint32_t position, const char* name, uint8_t n) {
  if (!name) name = "";
  const uint32_t length = uint32_t(std::strlen(name));
  const uint32_t size = length + 9;
  MemHandle* last_section = nullptr;  // the next field of the last section met
  for (MemHandle* link = &item->next; AttributeRecord* record = attribute_record(*link);
       link = &record->next) {
    if (is_block(record)) break;
    if (record->tag != kSoundSectionTag) continue;
    if (record->subtag == n) {
      if ((record->size + 3) / 4 != (size + 3) / 4) {
        record = attribute_replace(link, size);
        if (!record) return STATUS_NO_MEMORY;
      }
      record->size = size;
      section_fill(record, position, name, length);
      return STATUS_OK;
    }
    last_section = &record->next;
  }
  AttributeRecord* record = attribute_add(last_section ? last_section : &item->next, size);
  if (!record) return STATUS_NO_MEMORY;
  record->tag = kSoundSectionTag;
  record->subtag = n;
  section_fill(record, position, name, length);
  return STATUS_OK;
}

uint32_t sound_section_position(MemHandle chain, uint8_t n) {
  auto* data = static_cast<uint8_t*>(attribute_find_simple(chain, kSoundSectionTag, n, nullptr));
  if (!data || attribute_header(data)->size < 4) return 0;
  return be32_read(data);
}
