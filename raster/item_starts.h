// Where the items of run-coded rows begin, one bit a column: bit x of a row's bits is set where
// an item begins at x, and bit width as well (the row's end counts as a start). The run walk
// finds the first-picture item under a second-picture run's far end from them in a few steps.
//
// ItemStarts keeps them for a whole picture from one walk to the next: a picture that takes
// layer after layer (a composed frame) has each row's items followed once, when a walk first
// needs them, and afterwards each walk brings up to date only the columns its second picture
// changes, so that a layer costs what it holds, not what the picture below it holds. The owner
// forgets them whenever anything else writes the picture.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "image/pixel_word.h"

// Words of one row's bits (columns 0 to width), and the most any row needs.
inline int32_t start_words(int32_t width) { return (width + 64) / 64; }
constexpr int32_t kStartWordsMax = (kRunCodedMaxWidth + 64) / 64;

inline void start_set(uint64_t* bits, int32_t x) { bits[x >> 6] |= uint64_t(1) << (x & 63); }

// Clears the bits of columns from to to - 1.
inline void starts_clear(uint64_t* bits, int32_t from, int32_t to) {
  if (from >= to) return;
  int32_t i = from >> 6;
  const int32_t last = (to - 1) >> 6;
  const uint64_t head = ~uint64_t(0) << (from & 63);
  const uint64_t tail = ~uint64_t(0) >> (63 - ((to - 1) & 63));
  if (i == last) {
    bits[i] &= ~(head & tail);
    return;
  }
  bits[i] &= ~head;
  for (++i; i < last; ++i) bits[i] = 0;
  bits[last] &= ~tail;
}

// Sets the bits of columns from to to - 1.
inline void starts_fill(uint64_t* bits, int32_t from, int32_t to) {
  if (from >= to) return;
  int32_t i = from >> 6;
  const int32_t last = (to - 1) >> 6;
  const uint64_t head = ~uint64_t(0) << (from & 63);
  const uint64_t tail = ~uint64_t(0) >> (63 - ((to - 1) & 63));
  if (i == last) {
    bits[i] |= head & tail;
    return;
  }
  bits[i] |= head;
  for (++i; i < last; ++i) bits[i] = ~uint64_t(0);
  bits[last] |= tail;
}

// The last item start at or before x (x from 0 to width; column 0 is always a start).
inline int32_t start_at_or_before(const uint64_t* bits, int32_t x) {
  int32_t i = x >> 6;
  uint64_t m = bits[i] & (~uint64_t(0) >> (63 - (x & 63)));
  while (m == 0) m = bits[--i];
  return i * 64 + 63 - std::countl_zero(m);
}

// The known mark of a row whose bits hold its items and which holds only literals.
constexpr uint8_t kStartsRawRow = 2;

// The item starts of a whole picture, row by row, with the rows whose bits are current.
// With them, which rows of the picture a repeat word covers, once a walk has passed over every
// row since the binding (a walk's first pass sees the repeat words of every row).
struct ItemStarts {
  uint64_t* bits;           // row_words words a row
  uint8_t* known;           // one a row: 1 when the row's bits hold its items, kStartsRawRow
                            // when besides the row holds no count word
  uint8_t* repeated;        // one a row: 1 when a repeat word covers the row (not stored)
  const uint32_t* picture;  // the picture they belong to, null when forgotten
  int32_t width, height, row_words;
  int64_t bits_capacity;    // words bits holds
  int32_t rows_capacity;    // rows known and repeated can hold
  bool rows_known;          // repeated holds for every row
};

// Makes the starts those of picture (width x height): kept when they already belong to it at
// that size, else every row unknown. False (and the starts forgotten) when memory for them
// cannot be had.
bool item_starts_bind(ItemStarts* starts, const uint32_t* picture, int32_t width, int32_t height);
// Learns which rows of the bound picture a repeat word covers from the picture itself.
void item_starts_rows_learn(ItemStarts* starts);
// Run-codes the rows of the bound picture (picture, writable) that hold only literals by their
// mark, and gives them the bits of their new items: rows the walks wrote out raw hold an item
// a pixel, which everything that reads the picture item by item would pay for. A row without a
// stretch of equal pixels stays raw and keeps its mark.
void item_starts_raw_rows_compress(ItemStarts* starts, uint32_t* picture);
// Makes every row unknown: the picture was written by something else.
void item_starts_forget(ItemStarts* starts);
void item_starts_release(ItemStarts* starts);

inline uint64_t* item_starts_row(const ItemStarts* starts, int32_t y) {
  return starts->bits + int64_t(y) * starts->row_words;
}

// The starts of rows first to first + rows - 1 of a bound set, as a set bound to that band of
// its picture; it shares the whole set's memory, so a walk over the band keeps them for later
// walks over the whole picture. Bands of one set may be walked at the same time.
inline ItemStarts item_starts_band(const ItemStarts* whole, int32_t first, int32_t rows) {
  ItemStarts band = *whole;
  band.bits = item_starts_row(whole, first);
  band.known = whole->known + first;
  band.repeated = whole->repeated + first;
  band.picture = whole->picture + int64_t(first) * whole->width;
  band.height = rows;
  band.bits_capacity = int64_t(rows) * whole->row_words;
  band.rows_capacity = rows;
  return band;
}
