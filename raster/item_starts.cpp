// The kept item starts of a run-coded picture: their memory, which only grows, and their binding
// to one picture.
#include "raster/item_starts.h"

#include <algorithm>
#include <cstdlib>

#include "image/stored_row.h"

// Ties a set of item starts to one picture and keeps its row marks in step with that picture.
// Binding comes first and must succeed: it leaves each row unknown unless the same picture and
// size were bound already. Learning repeated rows and compressing raw rows then work on the bound
// picture, while forgetting only breaks the tie, so the memory serves the next binding.
bool item_starts_bind(ItemStarts* starts, const uint32_t* picture, int32_t width, int32_t height) {
  if (starts->picture == picture && starts->width == width && starts->height == height) return true;
  item_starts_forget(starts);
  const int32_t row_words = start_words(width);
  const int64_t words = int64_t(row_words) * height;
  if (words > starts->bits_capacity) {
    std::free(starts->bits);
    starts->bits = static_cast<uint64_t*>(std::malloc(size_t(words) * sizeof(uint64_t)));
    starts->bits_capacity = starts->bits ? words : 0;
  }
  if (height > starts->rows_capacity) {
    std::free(starts->known);
    starts->known = static_cast<uint8_t*>(std::malloc(size_t(height) * 2));
    // A failed allocation leaves capacity 0, so the next bind tries again.
    starts->rows_capacity = starts->known ? height : 0;
  }
  if (!starts->bits || !starts->known) return false;
  std::memset(starts->known, 0, size_t(height));
  // Both mark arrays share one block, split at its capacity and not at the current height.
  starts->repeated = starts->known + starts->rows_capacity;
  starts->rows_known = false;
  starts->picture = picture;
  starts->width = width;
  starts->height = height;
  starts->row_words = row_words;
  return true;
}

void item_starts_rows_learn(ItemStarts* starts) {
  const int32_t width = starts->width, height = starts->height;
  int32_t y = 0;
  while (y < height) {
    const uint32_t first = starts->picture[int64_t(y) * width];
    if (y > 0 && word_is_repeat(first)) {
      // A word of kRepeatWordBase + 3 at row 5 marks rows 5 to 7, and row 8 is read next; the
      // minimum stops a count at the picture's end.
      const int32_t k = std::min(int32_t(first - kRepeatWordBase), height - y);
      std::memset(starts->repeated + y, 1, size_t(k));
      y += k;
    } else {
      starts->repeated[y++] = 0;
    }
  }
  starts->rows_known = true;
}

void item_starts_raw_rows_compress(ItemStarts* starts, uint32_t* picture) {
  if (starts->picture != picture) return;
  const int32_t width = starts->width;
  for (int32_t y = 0; y < starts->height; ++y) {
    if (starts->known[y] != kStartsRawRow) continue;
    uint32_t* row = picture + int64_t(y) * width;
    compress_stored_row(row, width);
    uint64_t* bits = item_starts_row(starts, y);
    // start_set only adds bits, so the raw row's starts must be cleared first.
    std::memset(bits, 0, size_t(starts->row_words) * sizeof(uint64_t));
    int32_t items = 0;
    for (int32_t x = 0; x < width; ++items) {
      start_set(bits, x);
      // A count word n spans n + 1 columns.
      x += word_is_count(row[x]) ? int32_t(row[x]) + 1 : 1;
    }
    start_set(bits, width);
    // As many items as columns means nothing was merged, so the row is still raw.
    starts->known[y] = items == width ? kStartsRawRow : 1;
  }
}

void item_starts_forget(ItemStarts* starts) {
  starts->picture = nullptr;
  starts->width = starts->height = 0;
}

// Only for a set that owns its blocks: one from item_starts_band points into the whole set's
// memory.
void item_starts_release(ItemStarts* starts) {
  std::free(starts->bits);
  std::free(starts->known);
  *starts = ItemStarts{};
}
