// Sound items: a sound is an object of kind 'S' whose attribute chain holds a header ('H'),
// data blocks ('F' for the chained code, 'N' for the XOR-delta code), named sections ('*' 1-255)
// and markers ('U'). All attribute data is big-endian.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"
#include "scene/attribute_chain.h"

constexpr uint8_t kSoundKind = 'S';
constexpr uint8_t kSoundHeaderTag = 'H';
constexpr uint8_t kSoundChainedBlockTag = 'F';
constexpr uint8_t kSoundXorBlockTag = 'N';
constexpr uint8_t kSoundSectionTag = '*';
constexpr uint8_t kSoundMarkerTag = 'U';
constexpr uint32_t kSoundDefaultRate = 22050;
// The highest sample rate a sound is read with or mixed at.
constexpr uint32_t kSoundMaxRate = 768000;
constexpr uint32_t kSoundHeaderSize = 16;

// The header as the mixer and the copy read it; an item without a full 16-byte header is mono
// with 16 bits and the chained code.
struct SoundHeader {
  uint32_t rate;
  uint32_t second_rate;
  uint32_t length;  // samples per channel; 0 when not known
  uint8_t bits;
  uint8_t coding;
  uint8_t stereo;      // 1 = two channels
  uint8_t mute_class;  // 1-3: silent in a mix with flag 0x40, 0x80 or 0x100
  bool full;           // the record had all 16 bytes
};

// Reads the 'H' record of the chain (rate 22050 and length 0 without one).
SoundHeader sound_header_read(MemHandle chain);
// The data tag of the blocks of a coding.
inline uint8_t sound_block_tag(uint32_t coding) {
  return coding == 0 ? kSoundChainedBlockTag : kSoundXorBlockTag;
}
// The sample count of a data block; 0 for a record too short to hold one.
uint32_t sound_block_count(AttributeRecord* block);

// Names section n (1-255) of the item at a sample position.
Status sound_section_set(AttributeRecord* item, uint32_t position, const char* name, uint8_t n);
// The position of section n of the chain; 0 when the section is absent.
uint32_t sound_section_position(MemHandle chain, uint8_t n);

// Appends to the chain held in *destination a copy of samples from..to (exclusive) of the item
// whose chain starts at first, with the rates scaled by factor / 65536. 0 when the end of the
// source was reached; 1000 when memory ran out or a cut block is too large; 1004 when a cut
// block's stored samples are damaged.
Status sound_item_copy_range(MemHandle first, MemHandle* destination, uint32_t from, uint32_t to,
                             uint32_t factor);
