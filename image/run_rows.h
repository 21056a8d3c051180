// The row walk shared by the operations that read run-coded pictures in place: stored rows in
// order, each repeat group once, never a row under a repeat word.
#pragma once
#include <cstdint>

#include "image/pixel_word.h"

// Calls stored(row) for every stored row (a false answer ends the walk) and group(row, k) for
// every repeat word, which covers k rows; a group reaching the last row ends the walk.
template <typename Word, typename Stored, typename Group>
inline void run_rows_walk(Word* words, int32_t width, int32_t height, Stored&& stored,
                          Group&& group) {
  int32_t y = 0;
  bool after_stored = false;
  while (y < height) {
    Word* row = words + int64_t(y) * width;
    if (after_stored && word_is_repeat(row[0])) {
      int32_t k = int32_t(row[0] - kRepeatWordBase);
      group(row, k);
      y += k;
      after_stored = false;
      continue;
    }
    if (!stored(row)) return;
    ++y;
    after_stored = true;
  }
}
