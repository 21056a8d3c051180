// Coding, uncoding and checking morph maps.
#include "scene/morph_map.h"

namespace {
// Converts a map's indexes in place to differences and back, and checks both forms. Each present
// entry is coded against the previous present one in its row. A row begins from the last index
// seen in the first column, or 0 before there is one. Coding, uncoding and checking must move
// these two references in the same way, and absent entries leave them alone.
uint64_t entry_count(int32_t width, int32_t height) {
  return width < 1 || height < 1 ? 0 : uint64_t(width) * uint64_t(height);
}
}  // namespace

Status morph_map_check(const uint32_t* entries, int32_t width, int32_t height, int kind) {
  uint64_t n = entry_count(width, height);
  if (n == 0) return STATUS_DAMAGED;
  for (uint64_t i = 0; i < n; ++i) {
    if (morph_entry_present(entries[i], kind) && morph_entry_index(entries[i], kind) >= n) {
      return STATUS_DAMAGED;
    }
  }
  return STATUS_OK;
}

// Follows the differences without writing, so a map can be checked before morph_map_uncode, which
// does no range check.
Status morph_map_coded_check(const uint32_t* coded, int32_t width, int32_t height, int kind) {
  uint64_t n = entry_count(width, height);
  if (n == 0) return STATUS_DAMAGED;
  uint32_t mask = kind == 2 ? kMorphIndex2 : kMorphIndex1;
  uint32_t row_reference = 0;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t previous = row_reference;
    const uint32_t* row = coded + uint64_t(y) * uint32_t(width);
    for (int32_t x = 0; x < width; ++x) {
      if (!morph_entry_present(row[x], kind)) continue;
      uint32_t index = (previous + row[x]) & mask;
      if (index >= n) return STATUS_DAMAGED;
      previous = index;
      if (x == 0) row_reference = index;
    }
  }
  return STATUS_OK;
}

Status morph_map_code(uint32_t* map, int32_t width, int32_t height, int kind) {
  uint64_t n = entry_count(width, height);
  if (n == 0) return STATUS_DAMAGED;
  uint32_t mask = kind == 2 ? kMorphIndex2 : kMorphIndex1;
  uint32_t row_reference = 0;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t previous = row_reference;
    uint32_t* row = map + uint64_t(y) * uint32_t(width);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t word = row[x];
      if (!morph_entry_present(word, kind)) {
        row[x] = kMorphAbsentCoded;
        continue;
      }
      uint32_t index = morph_entry_index(word, kind);
      if (index >= n) return STATUS_DAMAGED;
      // From 10 to 7 the difference is -3, kept in the mask's bits; adding 10 and masking gives 7
      // again. Bits outside the mask stay as they are.
      row[x] = (word & ~mask) | ((index - previous) & mask);
      previous = index;
      if (x == 0) row_reference = index;
    }
  }
  return STATUS_OK;
}

bool morph_map_uncode(uint32_t* map, int32_t width, int32_t height, int subtag) {
  uint64_t n = entry_count(width, height);
  bool weak = false;
  // An unknown subtag turns the whole map absent.
  if (subtag != 0 && subtag != 1 && subtag != 2) {
    for (uint64_t i = 0; i < n; ++i) map[i] = kMorphAbsent1;
    return false;
  }
  int kind = subtag == 2 ? 2 : 1;
  uint32_t mask = kind == 2 ? kMorphIndex2 : kMorphIndex1;
  uint32_t absent = kind == 2 ? kMorphAbsent2 : kMorphAbsent1;
  uint32_t row_reference = 0, previous = 0;
  for (int32_t y = 0; y < height; ++y) {
    // With subtag 0 the reference runs on from the end of one row into the next.
    if (subtag != 0) previous = row_reference;
    uint32_t* row = map + uint64_t(y) * uint32_t(width);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t word = row[x];
      if (!morph_entry_present(word, kind)) {
        row[x] = absent;
        continue;
      }
      uint32_t index = (previous + word) & mask;
      row[x] = (word & ~mask) | index;
      previous = index;
      if (x == 0) row_reference = index;
      // Reports whether a present entry of kind 1 has a top byte below 255.
      if (kind == 1 && (word >> 24) < 255) weak = true;
    }
  }
  return weak;
}
