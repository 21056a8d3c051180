// Thumbnail records: sizes, header words and the pictures read back from a scene entry's chain.
#include "scene/thumbnail_record.h"

#include <algorithm>

#include "foundation/handle_memory.h"
#include "image/picture_data.h"
#include "scene/movie_contents.h"
#include "scene/scene_record.h"

// Works out thumbnail sizes, packs a size and a word count into one header word, and turns stored
// records back into pictures. One side is always 64, so the header needs only the other side and a
// bit telling which one it is. A reader finds the record with thumbnail_record_at and passes it to
// thumbnail_record_decode; nothing is kept between calls.
void thumbnail_size(uint32_t aspect, int32_t* width, int32_t* height) {
  // The clamp keeps both divisors below above zero. An aspect of 0x4000 gives 16384 * 64 / 49152 =
  // 21 by 64.
  aspect = std::clamp(aspect, 1u, 0xFFFFu);
  if (aspect < 0x8000) {
    *width = std::max<int32_t>(1, int32_t(aspect * 64 / (0x10000 - aspect)));
    *height = 64;
  } else {
    *width = 64;
    *height = std::max<int32_t>(1, int32_t((0x400000 - aspect * 64) / aspect));
  }
}

// Side and word count are stored less one, so that 64 fits in 6 bits and 4096 in 12. A 48 x 64
// picture of 100 words gives 0xEF063: both marks, 47 << 12 and 99.
uint32_t thumbnail_header(int32_t width, int32_t height, uint32_t words) {
  uint32_t header = kThumbnailHeaderMark | ((std::clamp(words, 1u, kThumbnailMaxWords) - 1) & 0xFFF);
  if (width < 64) return header | kThumbnailPortrait | (uint32_t(std::clamp(width, 1, 64) - 1) << 12);
  return header | (uint32_t(std::clamp(height, 1, 64) - 1) << 12);
}

uint32_t thumbnail_record_words(const uint32_t* record, uint32_t bytes) {
  if (bytes < 8) return 0;
  const uint32_t header = record[0];
  if (!(header & kThumbnailHeaderMark)) return 0;
  const uint32_t words = (header & 0xFFF) + 1;
  // The header word itself takes 4 of the bytes; the test for 8 above keeps this subtraction from
  // wrapping.
  if (uint64_t(words) * 4 > bytes - 4) return 0;
  return words;
}

bool thumbnail_header_size(uint32_t header, int32_t* width, int32_t* height) {
  if (!(header & kThumbnailHeaderMark)) return false;
  const int32_t side = int32_t((header >> 12) & 0x3F) + 1;
  *width = (header & kThumbnailPortrait) ? side : kThumbnailSide;
  *height = (header & kThumbnailPortrait) ? kThumbnailSide : side;
  return true;
}

const EntrySettingsBlock* thumbnail_record_at(const SceneEntry* entry, uint32_t position) {
  if (!entry || !(entry->flags & kEntrySettingsFollow)) return nullptr;
  MemHandle handle = entry->settings;
  for (uint32_t i = 0; handle; ++i) {
    const auto* block = static_cast<const EntrySettingsBlock*>(mem4_translate(handle));
    if (!block) return nullptr;
    if (i == position) return block;
    handle = block->next;
  }
  return nullptr;
}

Status thumbnail_record_decode(const EntrySettingsBlock* record, int32_t max_height, uint32_t* destination,
                               int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  // The record of an x-sheet that showed nothing holds only the mark and one empty word.
  if (!record || record->word == kThumbnailHeaderMark || !thumbnail_header_size(record->word, &w, &h))
    return STATUS_DAMAGED;
  const auto* stored = reinterpret_cast<const uint32_t*>(entry_settings_data(record));
  const int64_t n = (record->word & 0xFFF) + 1;
  int32_t rw = w, rh = h;
  if (max_height > 0 && h > max_height) {
    // The width shrinks in proportion, but never to 0: 48 x 64 with max_height 32 becomes 24 x 32.
    rh = max_height;
    rw = std::max(1, int32_t(int64_t(w) * max_height / h));
  }
  int32_t rows;
  if (rw == w && rh == h) {
    rows = picture_decode(stored, destination, n, w, h, nullptr);
  } else {
    const ScaledDecodeRequest request{w, h, rw, rh, 0, 0, w, h};
    rows = picture_decode_scaled(&request, stored, destination, n, nullptr);
  }
  if (rows < 0) return STATUS_DAMAGED;
  *width = rw;
  *height = rh;
  return STATUS_OK;
}
