// Index-map positions: the row-chain difference code read to absolute positions, and absolute
// full-size positions moved onto a reduced grid and coded again.
#include "image/index_map_positions.h"

namespace {
constexpr uint32_t kNarrowMask = 0x00FFFFFF;  // modes 0 and 1: 24-bit positions
constexpr uint32_t kWideMask = 0x7FFFFFFF;    // mode 2: 31-bit positions

// Walks the marked words of rows of e words in the row-chain code: each marked word gets the
// reference its difference is taken from (the chain for a row's first word and for words before
// the row's first marked one, else the previous marked word of the row). convert(word's
// position bits, reference) answers the word's absolute position and the bits to store.
template <uint32_t kMask, class Convert>
void chain_walk(uint32_t* words, int64_t e, int64_t rows, Convert convert) {
  uint32_t chain = 0;
  for (int64_t y = 0; y < rows; ++y) {
    uint32_t* row = words + y * e;
    bool marked_before = false;
    uint32_t last = 0;
    for (int64_t x = 0; x < e; ++x) {
      const uint32_t w = row[x];
      if ((w & ~kMask) == 0) continue;
      const uint32_t base = (x == 0 || !marked_before) ? chain : last;
      uint32_t absolute = 0;
      const uint32_t stored = convert(w & kMask, base, &absolute);
      if (x == 0) chain = absolute;
      row[x] = (w & ~kMask) | (stored & kMask);
      marked_before = true;
      last = absolute;
    }
  }
}

template <uint32_t kMask>
void reduce_rows(uint32_t* words, int32_t full_width, int32_t full_height, int32_t shift_x,
                 int32_t shift_y) {
  if (full_width <= 0 || full_height <= 0) return;
  const int64_t e = (int64_t(full_width) + (int64_t(1) << shift_x) - 1) >> shift_x;
  const int64_t rows = (int64_t(full_height) + (int64_t(1) << shift_y) - 1) >> shift_y;
  const uint32_t w = uint32_t(full_width);
  chain_walk<kMask>(words, e, rows, [&](uint32_t r, uint32_t base, uint32_t* absolute) {
    *absolute = uint32_t(e * int64_t((r / w) >> shift_y) + int64_t((r % w) >> shift_x));
    return *absolute - base;
  });
}

template <uint32_t kMask>
void rows_absolute(uint32_t* words, int32_t width, int32_t height) {
  chain_walk<kMask>(words, width, height, [](uint32_t d, uint32_t base, uint32_t* absolute) {
    *absolute = (base + d) & kMask;
    return *absolute;
  });
}
}  // namespace

void indexmap_positions_absolute(uint32_t* words, int32_t width, int32_t height, int32_t mode) {
  if (width <= 0 || height <= 0) return;
  if (mode == 1) {
    rows_absolute<kNarrowMask>(words, width, height);
  } else if (mode == 2) {
    rows_absolute<kWideMask>(words, width, height);
  } else if (mode == 0) {
    uint32_t index = 0;
    const int64_t n = int64_t(width) * height;
    for (int64_t i = 0; i < n; ++i) {
      if (words[i] <= kNarrowMask) continue;
      index = (index + words[i]) & kNarrowMask;
      words[i] = (words[i] & ~kNarrowMask) | index;
    }
  }
}

void indexmap_reduce_rows(uint32_t* words, int32_t full_width, int32_t full_height,
                          int32_t shift_x, int32_t shift_y) {
  reduce_rows<kNarrowMask>(words, full_width, full_height, shift_x, shift_y);
}

void indexmap_reduce_rows_wide(uint32_t* words, int32_t full_width, int32_t full_height,
                               int32_t shift_x, int32_t shift_y) {
  reduce_rows<kWideMask>(words, full_width, full_height, shift_x, shift_y);
}
