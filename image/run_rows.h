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

// Rewrites every pixel word of the stored rows in place through rule(word) → word; count words,
// the words a run leaves unread and repeat words stay. Nothing for an empty size.
template <typename Rule>
inline void run_pixels_rewrite(uint32_t* words, int32_t width, int32_t height, Rule&& rule) {
  if (width <= 0 || height <= 0) return;
  run_rows_walk(
      words, width, height,
      [&](uint32_t* row) {
        int32_t x = 0;
        while (x < width) {
          if (word_is_count(row[x])) {
            row[x + 1] = rule(row[x + 1]);
            x += int32_t(row[x]) + 1;
          } else {
            row[x] = rule(row[x]);
            ++x;
          }
        }
        return true;
      },
      [](uint32_t*, int32_t) {});
}
