// Reading a sound item's header and its blocks' sample counts.
#include "foundation/byte_order.h"
#include "sound/sound_item.h"

// Each field is read only when the record is long enough to hold it; the others keep their
// defaults. A record of 8 bytes gives both rates but leaves length 0, and one of 4 bytes leaves
// second_rate at 22050 whatever the rate.
SoundHeader sound_header_read(MemHandle chain) {
  SoundHeader header = {kSoundDefaultRate, kSoundDefaultRate, 0, 16, 0, 0, 0, false};
  auto* data = static_cast<uint8_t*>(attribute_find_simple(chain, kSoundHeaderTag, 0, nullptr));
  if (!data) return header;
  const uint32_t size = attribute_header(data)->size;
  if (size >= 4) header.rate = be32_read(data);
  if (size >= 8) header.second_rate = be32_read(data + 4);
  if (size >= 12) header.length = be32_read(data + 8);
  if (size >= kSoundHeaderSize) {
    header.bits = data[12];
    header.coding = data[13];
    header.stereo = data[14];
    header.mute_class = data[15];
    header.full = true;
  }
  return header;
}

uint32_t sound_block_count(AttributeRecord* block) {
  return block->size >= 4 ? be32_read(attribute_data(block)) : 0;
}
