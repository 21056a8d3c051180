// Morph maps: one entry a pixel of a width x height picture naming the source pixel (an index
// row * width + column) it takes its colour from. Plain entries are 32-bit words of two kinds:
// kind 1 strength << 24 | 24-bit index (strength 0: no entry), kind 2 bit 31 presence and a
// 31-bit index. Inside a morph item the map is coded row by row as differences, so that it
// packs well with the picture codec: an absent entry becomes the transparent word 0x0000FFFF,
// a present one keeps its top byte (kind 1) or presence bit (kind 2) and carries its index as
// the difference from the previous present entry of the row, the first from the first index
// of the last row that began with a present entry.
#pragma once
#include <cstdint>

#include "foundation/status.h"

constexpr uint32_t kMorphAbsentCoded = 0x0000FFFF;
constexpr uint32_t kMorphAbsent1 = 0x00FFFFFF;  // kind 1 without an entry, as written
constexpr uint32_t kMorphAbsent2 = 0x7FFFFFFF;  // kind 2 without an entry, as written
constexpr uint32_t kMorphPresent2 = 0x80000000;
constexpr uint32_t kMorphIndex1 = 0x00FFFFFF;
constexpr uint32_t kMorphIndex2 = 0x7FFFFFFF;
// The largest map, in entries.
constexpr uint64_t kMorphMapLimit = 0xFFFFFF;

inline bool morph_entry_present(uint32_t word, int kind) {
  return kind == 2 ? (word & kMorphPresent2) != 0 : (word >> 24) != 0;
}
inline uint32_t morph_entry_index(uint32_t word, int kind) {
  return word & (kind == 2 ? kMorphIndex2 : kMorphIndex1);
}

// 0 when every present entry of a plain map names a pixel of the map (an index below
// width * height), else 1004; a width or height of 0 is refused as well.
Status morph_map_check(const uint32_t* entries, int32_t width, int32_t height, int kind);
// The same for a coded map (as a morph item holds it once decoded from its picture data).
Status morph_map_coded_check(const uint32_t* coded, int32_t width, int32_t height, int kind);

// Codes a plain map in place (kind 1 or 2). Answers 1004, leaving the map partly coded, when a
// present entry names no pixel of the map.
Status morph_map_code(uint32_t* map, int32_t width, int32_t height, int kind);
// Undoes the coding of a picture-data record of the given subtag in place: 1 (kind 1, per
// row; absent entries become 0x00FFFFFF), 2 (kind 2, per row; absent 0x7FFFFFFF), 0 (kind 1,
// one running difference over the whole map), anything else a map without entries. Answers
// whether a present kind-1 entry has a strength below 255.
bool morph_map_uncode(uint32_t* map, int32_t width, int32_t height, int subtag);
