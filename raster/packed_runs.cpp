// The packed run form: marking against a reference, packing, unpacking and the exchange of two
// pictures, each a walk over the items of the full form.
#include "raster/packed_runs.h"

#include <algorithm>
#include <utility>

#include "image/pixel_word.h"
#include "raster/flat_band_launch.h"

namespace {

constexpr uint32_t kEqualRows = 0x800000;     // + rows
constexpr uint32_t kEqualPixels = 0xC00000;   // + pixels

// The rows a row-start word codes as equal to the reference (0: none), at row y of height.
int32_t equal_rows_of(uint32_t w, int32_t y, int32_t height) {
  return w > kEqualRows && w - kEqualRows <= uint32_t(height - y) ? int32_t(w - kEqualRows) : 0;
}

// The pixels an in-row word codes as equal to the reference (0: none), at column x of width.
int32_t equal_pixels_of(uint32_t w, int32_t x, int32_t width) {
  return w >= kEqualPixels + 2 && w - kEqualPixels <= uint32_t(width - x) ? int32_t(w - kEqualPixels) : 0;
}

// The pixels an item covers whose first word is w.
int32_t item_pixels(uint32_t w) { return word_is_count(w) ? int32_t(w) + 1 : 1; }
int32_t item_words(uint32_t w) { return word_is_count(w) ? 2 : 1; }

// Where the reference's stored rows and repeat groups lie, found row by row as the picture's
// walk moves down.
class ReferenceRows {
 public:
  ReferenceRows(const uint32_t* reference, int32_t width) : r_(reference), width_(width) {}

  // Moves on to row y (never backwards).
  void reach(int32_t y) {
    while (next_ <= y) {
      const uint32_t first = r_[int64_t(next_) * width_];
      if (next_ > 0 && word_is_repeat(first)) {
        group_first_ = next_;
        next_ += int32_t(first - kRepeatWordBase);
        group_end_ = next_;
      } else {
        next_ += 1;
      }
    }
    y_ = y;
  }
  // Row y holds the reference's own items (it is not covered by a repeat word).
  bool stored() const { return y_ >= group_end_ || y_ < group_first_; }
  // Row y is the first row of a reference repeat group.
  bool group_starts() const { return y_ == group_first_ && group_end_ > group_first_; }

 private:
  const uint32_t* r_;
  int32_t width_;
  int32_t next_ = 0, y_ = 0;
  int32_t group_first_ = 0, group_end_ = 0;
};

// Marks one stored row against the reference's stored row at the same place: each stretch of
// equal items of two words or more gets the equal-pixels code at its first word. Answers true,
// marking nothing, when the whole row is one such stretch (an equal row, coded by the caller).
bool mark_row(uint32_t* row, const uint32_t* ref, int32_t width, int64_t* count) {
  int32_t x = 0, rx = 0;
  int32_t start = -1, pixels = 0, words = 0;
  auto close = [&] {
    if (start >= 0 && words >= 2) {
      *count += words - 1;
      row[start] = kEqualPixels + uint32_t(pixels);
    }
    start = -1, pixels = 0, words = 0;
  };
  while (x < width) {
    while (rx < x) rx += item_pixels(ref[rx]);
    const uint32_t w = row[x];
    const bool equal = rx == x && w == ref[rx] && (!word_is_count(w) || row[x + 1] == ref[rx + 1]);
    if (equal) {
      if (start < 0) start = x;
      pixels += item_pixels(w);
      words += item_words(w);
    } else {
      close();
    }
    x += item_pixels(w);
  }
  if (start == 0 && pixels == width && words >= 2) {
    *count += words - 1;
    return true;
  }
  close();
  return false;
}

// Copies the items of a row (or of the pixels [x, end) of it) from one picture to another at
// the same positions.
void copy_items(const uint32_t* from, uint32_t* to, uint32_t* second, int32_t x, int32_t end) {
  while (x < end) {
    const uint32_t w = from[x];
    to[x] = w;
    if (second) second[x] = w;
    if (word_is_count(w)) {
      to[x + 1] = from[x + 1];
      if (second) second[x + 1] = from[x + 1];
    }
    x += item_pixels(w);
  }
}

// Unpacks into target (and second), reading the difference codes from the reference when one
// is given.
void unpack(const uint32_t* packed, uint32_t* second, uint32_t* target, const uint32_t* reference, int32_t width,
            int32_t height) {
  if (width <= 0 || height <= 0) return;
  int64_t i = 0;
  int32_t y = 0;
  auto put = [&](int64_t at, uint32_t w) {
    target[at] = w;
    if (second) second[at] = w;
  };
  while (y < height) {
    const int64_t row = int64_t(y) * width;
    const uint32_t first = packed[i];
    if (y > 0 && word_is_repeat(first)) {
      put(row, first);
      ++i;
      y += int32_t(first - kRepeatWordBase);
      continue;
    }
    if (int32_t k = reference ? equal_rows_of(first, y, height) : 0) {
      ++i;
      const int32_t end = y + k;
      while (y < end) {
        const int64_t at = int64_t(y) * width;
        const uint32_t w = reference[at];
        if (y > 0 && word_is_repeat(w)) {
          put(at, w);
          y += int32_t(w - kRepeatWordBase);
        } else {
          copy_items(reference + at, target + at, second ? second + at : nullptr, 0, width);
          y += 1;
        }
      }
      continue;
    }
    int32_t x = 0;
    while (x < width) {
      const uint32_t w = packed[i++];
      if (word_is_count(w)) {
        put(row + x, w);
        put(row + x + 1, packed[i++]);
        x += int32_t(w) + 1;
      } else if (int32_t n = reference ? equal_pixels_of(w, x, width) : 0) {
        copy_items(reference + row, target + row, second ? second + row : nullptr, x, x + n);
        x += n;
      } else {
        put(row + x, w);
        x += 1;
      }
    }
    ++y;
  }
}

// The item words of a run-coded picture in order: each literal, each run's count and pixel
// word, each repeat word. advance() takes the word at the current position, read before
// anything is written there.
class ItemWords {
 public:
  ItemWords(int32_t width, int32_t height) : width_(width), total_(int64_t(width) * height), row_end_(width) {}

  bool done() const { return pos_ >= total_; }
  int64_t pos() const { return pos_; }

  void advance(uint32_t w) {
    if (run_end_ > 0) {
      pos_ = run_end_;
      run_end_ = 0;
      after_item();
      return;
    }
    if (pos_ == row_end_ - width_ && pos_ > 0 && word_is_repeat(w)) {
      pos_ += int64_t(w - kRepeatWordBase) * width_;
      row_end_ = pos_ + width_;
      return;
    }
    if (word_is_count(w)) {
      run_end_ = pos_ + int64_t(w) + 1;
      pos_ += 1;
      return;
    }
    pos_ += 1;
    after_item();
  }

 private:
  void after_item() {
    if (pos_ >= row_end_) row_end_ += width_;
  }
  int32_t width_;
  int64_t total_;
  int64_t pos_ = 0;
  int64_t row_end_;
  int64_t run_end_ = 0;  // after a count word: where its run ends
};

}  // namespace

int64_t runs_diff_mark(uint32_t* picture, const uint32_t* reference, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  ReferenceRows ref(reference, width);
  int64_t count = 0;
  uint32_t* open = nullptr;  // first word of the open run of equal rows
  uint32_t open_rows = 0;
  auto close_rows = [&] {
    if (open) *open = kEqualRows + open_rows;
    open = nullptr;
    open_rows = 0;
  };
  int32_t y = 0;
  while (y < height) {
    uint32_t* row = picture + int64_t(y) * width;
    ref.reach(y);
    if (y > 0 && word_is_repeat(row[0])) {
      const int32_t k = int32_t(row[0] - kRepeatWordBase);
      if (open && ref.group_starts() && reference[int64_t(y) * width] == row[0]) {
        open_rows += uint32_t(k);
        count += 1;
      } else {
        close_rows();
      }
      y += k;
      continue;
    }
    const bool equal_row = ref.stored() && mark_row(row, reference + int64_t(y) * width, width, &count);
    if (equal_row) {
      if (!open) open = row;
      open_rows += 1;
    } else {
      close_rows();
    }
    ++y;
  }
  close_rows();
  return count;
}

int64_t runs_pack(uint32_t* picture, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  int64_t out = 0;
  int32_t y = 0;
  while (y < height) {
    const int64_t row = int64_t(y) * width;
    const uint32_t first = picture[row];
    if (y > 0 && word_is_repeat(first)) {
      picture[out++] = first;
      y += int32_t(first - kRepeatWordBase);
      continue;
    }
    if (int32_t k = equal_rows_of(first, y, height)) {
      picture[out++] = first;
      y += k;
      continue;
    }
    int32_t x = 0;
    while (x < width) {
      const uint32_t w = picture[row + x];
      if (word_is_count(w)) {
        const uint32_t pixel = picture[row + x + 1];
        picture[out++] = w;
        picture[out++] = pixel;
        x += int32_t(w) + 1;
      } else {
        picture[out++] = w;
        const int32_t n = equal_pixels_of(w, x, width);
        x += n ? n : 1;
      }
    }
    ++y;
  }
  return out;
}

void runs_unpack_diff(const uint32_t* packed, uint32_t* target, const uint32_t* reference, int32_t width,
                      int32_t height) {
  unpack(packed, nullptr, target, reference, width, height);
}

void runs_unpack(const uint32_t* packed, uint32_t* second_target, uint32_t* target, int32_t width, int32_t height) {
  unpack(packed, second_target, target, nullptr, width, height);
}

void runs_swap(uint32_t* a, uint32_t* b, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  ItemWords wa(width, height), wb(width, height);
  while (!wa.done() || !wb.done()) {
    const int64_t p = std::min(wa.done() ? INT64_MAX : wa.pos(), wb.done() ? INT64_MAX : wb.pos());
    const uint32_t old_a = a[p], old_b = b[p];
    const bool in_a = !wa.done() && wa.pos() == p, in_b = !wb.done() && wb.pos() == p;
    if (in_b) a[p] = old_b;
    if (in_a) b[p] = old_a;
    if (in_a) wa.advance(old_a);
    if (in_b) wb.advance(old_b);
  }
}

void raw_swap(uint32_t* a, uint32_t* b, int64_t n) {
  pixel_bands_run(n, [=](int64_t begin, int64_t end) { std::swap_ranges(a + begin, a + end, b + begin); });
}
