// Run-coded pictures: compression, expansion and the operations that read them in place.
#include "image/run_coded_image.h"

#include <algorithm>
#include <cstring>

#include "foundation/band_loop.h"
#include "foundation/loop_threads.h"
#include "image/pixel_word.h"
#include "image/run_compress_bands.h"
#include "image/run_rows.h"
#include "image/stored_row.h"

namespace {

int64_t row_offset(int32_t y, int32_t width) { return int64_t(y) * width; }

// Each row is compared raw with the raw last stored row, which is compressed only once the row
// after it turns out to differ; equal rows get the repeat word of their group.
template <bool kCount>
uint32_t* compress_rows(uint32_t* words, int32_t width, int32_t height, int32_t* count_out) {
  uint32_t* stored = words;
  uint32_t* group = nullptr;
  int32_t repeated = 0;
  size_t bytes = size_t(width) * sizeof(uint32_t);
  for (int32_t y = 1; y < height; ++y) {
    uint32_t* row = words + row_offset(y, width);
    if (std::memcmp(row, stored, bytes) == 0 && !(group && *group == kRepeatWordLast)) {
      if (group) {
        ++*group;
      } else {
        group = row;
        *row = kRepeatWordFirst;
      }
      ++repeated;
    } else {
      compress_stored_row(stored, width);
      stored = row;
      group = nullptr;
    }
  }
  compress_stored_row(stored, width);
  if constexpr (kCount) *count_out = height - repeated;
  return stored;
}

inline void expand_row(uint32_t* row, int32_t width) {
  int32_t i = 0;
  while (i < width) {
    uint32_t w = row[i];
    if (w > kRunCountMax) {
      ++i;
      continue;
    }
    uint32_t pixel = row[i + 1];
    int32_t end = std::min(i + int32_t(w) + 1, width);
    std::fill(row + i, row + end, pixel);
    i = end;
  }
}

// The rows of one band of a band-parallel expansion: the band begins inside a repeat group when
// left > 0, its first `left` rows copies of the stored row `source`.
struct ExpandBand {
  int32_t first, end;
  int32_t source, left;
};
constexpr int32_t kExpandBandsMost = 256;
constexpr int32_t kExpandSerialWidth = 64;

void expand_rows_serial(uint32_t* words, int32_t width, int32_t height) {
  size_t bytes = size_t(width) * sizeof(uint32_t);
  int32_t y = 0;
  while (y < height) {
    uint32_t* row = words + row_offset(y, width);
    expand_row(row, width);
    ++y;
    if (y >= height) break;
    uint32_t* next = row + width;
    if (!word_is_repeat(next[0])) continue;
    int32_t k = std::min(int32_t(next[0] - kRepeatWordBase), height - y);
    for (int32_t i = 0; i < k; ++i) std::memcpy(next + row_offset(i, width), row, bytes);
    y += k;
  }
}

// Walks the stored rows and repeat groups once (reading only the first word of a row that
// follows a stored one) and notes for each band whether it begins inside a group.
void expand_bands_plan(const uint32_t* words, int32_t width, int32_t height, ExpandBand* bands, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    row_band(height, k, count, &bands[k].first, &bands[k].end);
    bands[k].source = bands[k].left = 0;
  }
  int32_t k = 0, y = 0;
  while (y < height) {
    const int32_t next = y + 1;
    if (next >= height) break;
    const uint32_t word = words[row_offset(next, width)];
    if (!word_is_repeat(word)) {
      y = next;
      continue;
    }
    const int32_t end = next + std::min(int32_t(word - kRepeatWordBase), height - next);
    while (k < count && bands[k].first < end) {
      if (bands[k].first >= next) {
        bands[k].source = y;
        bands[k].left = end - bands[k].first;
      }
      ++k;
    }
    y = end;
  }
}

// One band: its stored rows expanded in place (copies false), or its repeated rows copied from
// the expanded stored rows (copies true). Each pass writes only the band's own rows.
void expand_band(uint32_t* words, int32_t width, const ExpandBand& band, bool copies) {
  const size_t bytes = size_t(width) * sizeof(uint32_t);
  int32_t y = band.first;
  const int32_t group_end = std::min(band.first + band.left, band.end);
  if (copies)
    for (int32_t i = y; i < group_end; ++i)
      std::memcpy(words + row_offset(i, width), words + row_offset(band.source, width), bytes);
  y = group_end;
  while (y < band.end) {
    uint32_t* row = words + row_offset(y, width);
    if (!copies) expand_row(row, width);
    ++y;
    if (y >= band.end) break;
    const uint32_t word = row[width];
    if (!word_is_repeat(word)) continue;
    // The group may run on into the next band, which copies its own rows of it.
    const int32_t end = std::min(y + int32_t(word - kRepeatWordBase), band.end);
    if (copies)
      for (int32_t i = y; i < end; ++i) std::memcpy(words + row_offset(i, width), row, bytes);
    y = end;
  }
}

// The common colour of visible pixels seen so far.
struct UniformColour {
  uint32_t first = 0;
  bool mixed = false;
  inline void see(uint32_t w) {
    if (!pixel_is_visible(w)) return;
    if (first == 0)
      first = w;
    else if ((w ^ first) & 0x00FFFFFF)
      mixed = true;
  }
  uint32_t answer() const { return mixed ? 2 : first == 0 ? 1 : first | 0xFF000000; }
};

}  // namespace

uint32_t* compress_runs_serial(uint32_t* words, int32_t width, int32_t height) {
  return compress_rows<false>(words, width, height, nullptr);
}

uint32_t* compress_runs_counted_serial(uint32_t* words, int32_t width, int32_t height,
                                       int32_t* count_out) {
  return compress_rows<true>(words, width, height, count_out);
}

void compress_runs(uint32_t* words, int32_t width, int32_t height) {
  if (width <= 1 || height <= 0 || !words) return;
  if (width > kRunCodedMaxWidth || height > kRunCodedMaxHeight) return;  // stays raw
  compress_runs_bands(words, width, height);
}

int32_t compress_runs_counted(uint32_t* words, int32_t width, int32_t height) {
  if (width <= 1 || height <= 0 || !words) return 0;
  if (width > kRunCodedMaxWidth || height > kRunCodedMaxHeight) return height;  // stays raw
  return compress_runs_counted_bands(words, width, height);
}

void expand_runs(uint32_t* words, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const int32_t threads = width < kExpandSerialWidth ? 0 : loop_thread_count(height >> 6);
  if (threads < 2) {
    expand_rows_serial(words, width, height);
    return;
  }
  const int32_t count = std::min(band_count(threads, height, kBandRowsLeast), kExpandBandsMost);
  ExpandBand bands[kExpandBandsMost];
  expand_bands_plan(words, width, height, bands, count);
  // Every stored row is expanded before any repeated row is copied from one: a group may reach
  // into the next band.
  band_pool_run(threads, count, [&](int32_t k) { expand_band(words, width, bands[k], false); });
  band_pool_run(threads, count, [&](int32_t k) { expand_band(words, width, bands[k], true); });
}

uint32_t runs_pixel_at(const uint32_t* words, int32_t x, int32_t y, int32_t width) {
  const uint32_t* stored = words;
  int32_t row = 0;
  bool after_stored = true;
  while (row < y) {
    const uint32_t* next = words + row_offset(row + 1, width);
    if (after_stored && word_is_repeat(next[0])) {
      row += int32_t(next[0] - kRepeatWordBase);
      after_stored = false;
      if (row >= y) break;
    } else {
      ++row;
      stored = next;
      after_stored = true;
    }
  }
  int32_t i = 0;
  for (;;) {
    uint32_t w = stored[i];
    if (w > kRunCountMax) {
      if (x == 0) return w;
      --x;
      ++i;
    } else {
      if (x <= int32_t(w)) return stored[i + 1];
      x -= int32_t(w) + 1;
      i += int32_t(w) + 1;
    }
  }
}

void runs_copy(const uint32_t* source, uint32_t* destination, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  run_rows_walk(
      source, width, height,
      [&](const uint32_t* row) {
        uint32_t* out = destination + (row - source);
        int32_t i = 0;
        while (i < width) {
          uint32_t w = row[i];
          out[i] = w;
          if (w > kRunCountMax) {
            ++i;
          } else {
            out[i + 1] = row[i + 1];
            i += int32_t(w) + 1;
          }
        }
        return true;
      },
      [&](const uint32_t* row, int32_t) { destination[row - source] = row[0]; });
}

void runs_put_uniform(uint32_t* words, uint32_t pixel, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  if (width > kRunCodedMaxWidth || height > kRunCodedMaxHeight) {
    fill_words(words, pixel, int64_t(width) * height);  // too large for the form: raw
    return;
  }
  if (width > 1) {
    words[0] = uint32_t(width - 1);
    words[1] = pixel;
  } else {
    words[0] = pixel;
  }
  if (height > 1) words[width] = 0x7FFE + uint32_t(height);
}

void fill_words(uint32_t* words, uint32_t value, int64_t n) {
  if (n > 0) std::fill_n(words, n, value);
}

void fill_rect_words(uint32_t* words, int32_t width, int32_t height, int64_t stride,
                     uint32_t value) {
  if (width <= 0) return;
  for (int32_t y = 0; y < height; ++y) std::fill_n(words + y * stride, width, value);
}

uint32_t runs_uniform_colour(const uint32_t* words, int32_t width, int32_t height) {
  UniformColour test;
  run_rows_walk(
      words, width, height,
      [&](const uint32_t* row) {
        int32_t i = 0;
        while (i < width) {
          uint32_t w = row[i];
          if (w > kRunCountMax) {
            test.see(w);
            ++i;
          } else {
            test.see(row[i + 1]);
            i += int32_t(w) + 1;
          }
        }
        return !test.mixed;
      },
      [](const uint32_t*, int32_t) {});
  return test.answer();
}

uint32_t runs_uniform_colour_guarded(const uint32_t* words, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 1;
  return runs_uniform_colour(words, width, height);
}

uint32_t raw_uniform_colour(const uint32_t* words, int64_t n) {
  UniformColour test;
  for (int64_t i = 0; i < n; ++i) {
    test.see(words[i]);
    if (test.mixed) return 2;
  }
  return test.answer();
}

// Each stored row is walked with the previous pixel and the open run (the run item that the
// following equal pixels join); rows under repeat words copy the changed row above.
void runs_reduce_precision(uint32_t* words, int32_t width, int32_t height, int32_t bits) {
  uint32_t k = std::min(uint32_t(bits), 4u);
  uint32_t mask = ((1u << k) - 1) * 0x01010101u;
  uint32_t strength_mask = mask & 0x00FF0000;
  run_rows_walk(
      words, width, height,
      [&](uint32_t* row) {
        uint32_t previous = kPixelTransparent;
        uint32_t* open_run = nullptr;
        int32_t i = 0;
        while (i < width) {
          uint32_t w = row[i];
          if (w > kRunCountMax) {
            if (w <= kPixelTransparent) {
              previous = w;
              open_run = nullptr;
            } else {
              uint32_t v = w | (pixel_is_visible(w) ? mask : strength_mask);
              if (v == previous) {
                if (open_run) {
                  *open_run += 1;
                } else {
                  row[i - 1] = 1;
                  row[i] = v;
                  open_run = row + i - 1;
                }
              } else {
                row[i] = v;
                previous = v;
                open_run = nullptr;
              }
            }
            ++i;
            continue;
          }
          uint32_t pixel = row[i + 1];
          if (pixel <= kPixelTransparent) {
            previous = pixel;
            open_run = nullptr;
          } else if (pixel == previous) {
            if (open_run) {
              *open_run += w + 1;
            } else {
              row[i - 1] = w + 1;
              row[i] = pixel;
              open_run = row + i - 1;
            }
          } else {
            open_run = row + i;
            previous = pixel;
          }
          i += int32_t(w) + 1;
        }
        return true;
      },
      [](uint32_t*, int32_t) {});
}

void runs_reduce_precision_guarded(uint32_t* words, int32_t width, int32_t height,
                                   int32_t bits) {
  if (width <= 0 || height <= 0) return;
  runs_reduce_precision(words, width, height, bits);
}
