// Where a sound cell starts its sound, and the sound classes export options leave out.
#include "formats/sound_cells.h"
#include "sound/sound_item.h"

// Derives a sound's start sample from its cell code, and its filter class from the sound header;
// both read the record after the item's head.
uint64_t sound_cell_offset(AttributeRecord* item, uint32_t code, uint32_t frame_rate) {
  const uint32_t k = code & 0xFFF;
  if (k == 0 || frame_rate == 0) return 0;
  if (k >= 256) {
    const SoundHeader header = sound_header_read(item->next);
    // frame_rate counts 1/256 frames a second: k = 257 at 48000 samples and 6400 (25 frames) gives
    // 2 * 48000 * 256 / 6400 = 3840.
    return uint64_t(k - 255) * header.rate * 256 / frame_rate;
  }
  return sound_section_position(item->next, uint8_t(k));
}

uint32_t sound_class_of(AttributeRecord* item) {
  const SoundHeader header = sound_header_read(item->next);
  return header.full ? header.mute_class : 0;
}

bool sound_class_filtered(AttributeRecord* item, uint32_t filters) {
  switch (sound_class_of(item)) {
    case 1: return filters & 0x4;
    case 2: return filters & 0x8;
    case 3: return filters & 0x10;
    default: return false;
  }
}
