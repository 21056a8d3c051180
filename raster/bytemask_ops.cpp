// Byte-mask builders, whole-mask rules, growth and softening for the painting tools.
#include "raster/bytemask_ops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/band_loop.h"
#include "foundation/loop_threads.h"
#include "image/pixel_word.h"

namespace {

// Hands every item of rows first ... end - 1 of a run-coded picture to item(y, x, n, pixel): n
// pixels of the value from column x of row y. A row under a repeat word gets the items of the
// stored row above it again, so every row of the mask is written. The rows begin with `left`
// rows of a repeat group over the stored row `stored` (none when left is 0).
template <class Item>
void runs_items_rows(const uint32_t* picture, int32_t width, int32_t height, int32_t first, int32_t end,
                     const uint32_t* stored, int32_t left, Item& item) {
  int32_t y = first;
  while (y < end) {
    const uint32_t* row = picture + int64_t(y) * width;
    int32_t rows = 1;
    if (left > 0) {
      rows = left;
      left = 0;
    } else if (y > 0 && word_is_repeat(row[0])) {
      rows = std::min<int32_t>(int32_t(row[0] - kRepeatWordBase), height - y);
    } else {
      stored = row;
    }
    rows = std::min(rows, end - y);
    for (int32_t k = 0; k < rows; ++k) {
      int32_t x = 0;
      while (x < width) {
        uint32_t w = stored[x];
        if (word_is_count(w)) {
          int32_t n = std::min<int32_t>(int32_t(w) + 1, width - x);
          item(y + k, x, n, stored[x + 1]);
          x += n;
        } else {
          item(y + k, x, 1, w);
          ++x;
        }
      }
    }
    y += rows;
  }
}

// The rows of a picture in bands on the band pool when it is large, each band's items handed
// over in order; item must write only its own row of the mask.
constexpr int32_t kItemBandsMost = 256;
template <class Item>
void runs_items_by_row(const uint32_t* picture, int32_t width, int32_t height, Item&& item) {
  const int32_t threads = width < 64 ? 0 : loop_thread_count(height >> 6);
  if (threads < 2) {
    runs_items_rows(picture, width, height, 0, height, picture, 0, item);
    return;
  }
  struct ItemBand {
    int32_t first, end;
    const uint32_t* stored;
    int32_t left;
  };
  const int32_t count = std::min(band_count(threads, height, kBandRowsLeast), kItemBandsMost);
  ItemBand bands[kItemBandsMost];
  for (int32_t k = 0; k < count; ++k) {
    row_band(height, k, count, &bands[k].first, &bands[k].end);
    bands[k].stored = picture + int64_t(bands[k].first) * width;
    bands[k].left = 0;
  }
  // The stored rows and repeat groups walked once, reading the first word of the row after each:
  // a band that begins inside a group gets the group's stored row and the rows of it left.
  int32_t k = 0, y = 0;
  while (y + 1 < height && k < count) {
    const int32_t next = y + 1;
    const uint32_t word = picture[int64_t(next) * width];
    if (!word_is_repeat(word)) {
      y = next;
      continue;
    }
    const int32_t end = next + std::min<int32_t>(int32_t(word - kRepeatWordBase), height - next);
    for (; k < count && bands[k].first < end; ++k) {
      if (bands[k].first < next) continue;
      bands[k].stored = picture + int64_t(y) * width;
      bands[k].left = end - bands[k].first;
    }
    y = end;
  }
  band_pool_run(threads, count, [&](int32_t b) {
    const ItemBand& band = bands[b];
    runs_items_rows(picture, width, height, band.first, band.end, band.stored, band.left, item);
  });
}

inline uint32_t coverage(uint32_t p) {
  uint32_t a = p >> 24;
  return a != 0 ? a : (p >> 16) & 0xFF;
}

inline int byte_at(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

// The directional pass of the softening along one line of n bytes `step` apart, the weight of
// each byte from weight(offset of the byte in the mask).
template <class Weight>
void spread_line(uint8_t* mask, int64_t start, int64_t step, int32_t n, const Weight& weight) {
  int32_t v = mask[start];
  bool carrying = v != 0;
  for (int32_t i = 1; i < n; ++i) {
    const int64_t at = start + int64_t(i) * step;
    const int32_t d = mask[at];
    const int32_t w = weight(at);
    if (carrying) {
      if (d != 0) {
        v += ((d - v) * w) >> 8;
        mask[at] = uint8_t(v);
      } else {
        int32_t next = v - ((v * w) >> 8);
        if (next == 0) {
          carrying = false;
        } else {
          mask[at] = uint8_t(next);
          v = next - 1;
          if (v == 0) carrying = false;
        }
      }
    } else if (d != 0) {
      int32_t x = (d * w) >> 8;
      if (x != 0) {
        mask[at] = uint8_t(x);
        v = x;
        carrying = true;
      }
    }
  }
}

template <class Weight>
void spread_passes(uint8_t* mask, int32_t width, int32_t height, const Weight& weight) {
  for (int32_t y = 0; y < height; ++y) spread_line(mask, int64_t(y) * width, 1, width, weight);
  for (int32_t y = 0; y < height; ++y) spread_line(mask, int64_t(y) * width + width - 1, -1, width, weight);
  for (int32_t x = 0; x < width; ++x) spread_line(mask, x, width, height, weight);
  for (int32_t x = 0; x < width; ++x) spread_line(mask, int64_t(height - 1) * width + x, -int64_t(width), height, weight);
}

}  // namespace

void runs_colour_mask(const uint32_t* picture, uint8_t* mask, uint32_t colour, uint32_t tolerance,
                      uint32_t fill, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return;
  const uint8_t value = uint8_t(fill);
  const int64_t t = tolerance & 0xFF;
  auto put = [&](int32_t y, int32_t x, int32_t n, bool different) {
    if (!different) return;
    uint8_t* m = mask + int64_t(y) * width + x;
    if (n == 1) *m = value;
    else std::memset(m, value, size_t(n));
  };
  if (colour > 0xFFFFFF) {
    const int64_t limit = 8 * t * t;
    runs_items_by_row(picture, width, height, [&](int32_t y, int32_t x, int32_t n, uint32_t p) {
      bool different = p <= 0xFFFFFF;
      if (!different) {
        auto sq = [&](int shift) {
          int64_t d = byte_at(p, shift) - byte_at(colour, shift);
          return d * d;
        };
        different = 3 * sq(8) + 2 * sq(24) + 2 * sq(16) + sq(0) > limit;
      }
      put(y, x, n, different);
    });
  } else if (colour == kPixelTransparent) {
    runs_items_by_row(picture, width, height, [&](int32_t y, int32_t x, int32_t n, uint32_t p) {
      put(y, x, n, coverage(p) > uint32_t(t));
    });
  } else {
    runs_items_by_row(picture, width, height, [&](int32_t y, int32_t x, int32_t n, uint32_t p) {
      put(y, x, n, p > 0xFFFFFF || ((p ^ colour) & 0xFFFF) != 0);
    });
  }
}

void runs_coverage_mask(const uint32_t* picture, uint8_t* mask, uint32_t tolerance, int32_t width,
                        int32_t height) {
  if (width < 1 || height < 1) return;
  const uint32_t t = tolerance & 0xFF;
  runs_items_by_row(picture, width, height, [&](int32_t y, int32_t x, int32_t n, uint32_t p) {
    const uint32_t c = coverage(p);
    if (c <= t) return;
    uint8_t* m = mask + int64_t(y) * width + x;
    for (int32_t i = 0; i < n; ++i) m[i] = std::max<uint8_t>(m[i], uint8_t(c));
  });
}

const uint8_t* bytemask_fill_where_zero(const uint8_t* source, uint8_t* mask, uint32_t value, int64_t count) {
  const uint8_t v = uint8_t(value);
  for (int64_t i = 0; i < count; ++i)
    if (source[i] == 0) mask[i] = v;
  return count > 0 ? source + count : source;
}

void raw_edge_mask(const uint32_t* picture, uint8_t* mask, int32_t width, int32_t height) {
  if (width <= 1 || height <= 1) return;
  // Each byte takes the strongest pair it belongs to, read from its four neighbours, so rows
  // are written by one thread each and the result does not depend on the thread count.
#pragma omp parallel for schedule(static)
  for (int32_t y = 0; y < height; ++y) {
    const int64_t row = int64_t(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t i = row + x;
      const uint32_t p = picture[i], own = coverage(p);
      uint32_t m = mask[i];
      auto pair = [&](int64_t j) {
        if (picture[j] != p) m = std::max(m, std::max(own, coverage(picture[j])));
      };
      if (x > 0) pair(i - 1);
      if (x + 1 < width) pair(i + 1);
      if (y > 0) pair(i - width);
      if (y + 1 < height) pair(i + width);
      mask[i] = uint8_t(m);
    }
  }
}

void bytemask_op(uint8_t* mask, uint32_t type, int64_t count) {
  if (count < 1) return;
  // Each loop is a plain byte map, which the compiler turns into 16-byte groups.
  auto map = [&](auto rule) {
    for (int64_t i = 0; i < count; ++i) mask[i] = rule(mask[i]);
  };
  switch (type) {
    case 0: map([](uint8_t b) { return uint8_t(b != 0 ? 64 : 0); }); break;
    case 1: map([](uint8_t b) { return uint8_t(b == 0 ? 64 : 0); }); break;
    case 2: map([](uint8_t b) { return uint8_t(b & 64); }); break;
    case 4: std::memset(mask, 0, size_t(count)); break;
    case 5: map([](uint8_t b) { return uint8_t(b & 0xFE); }); break;
    case 6: map([](uint8_t b) { return uint8_t(b & 0xFC); }); break;
    case 7: map([](uint8_t b) { return uint8_t(b & 0x46); }); break;
    case 8: std::memset(mask, 64, size_t(count)); break;
    case 9: map([](uint8_t b) { return uint8_t(b != 0 ? b | 1 : 0); }); break;
    default: map([](uint8_t b) { return uint8_t(~b & 64); }); break;
  }
}

void bytemask_mark_rect(uint8_t* mask, int32_t width, int32_t height, Rect* rect, int32_t spread) {
  if (width < 1 || height <= 0 || rect->y2 <= rect->y1 || rect->x1 >= rect->x2) return;
  const int32_t left = std::max(rect->x1, 0), right = std::min(rect->x2, width);
  const int32_t top = std::max(rect->y1, 0), bottom = std::min(rect->y2, height);
  bool grow_left = false, grow_right = false, grow_up = false, grow_down = false;
  auto mark = [&](int32_t x, int32_t y) {
    uint8_t& b = mask[int64_t(y) * width + x];
    if (b & 2) return false;
    b |= 1;
    return true;
  };
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) {
      uint8_t& b = mask[int64_t(y) * width + x];
      if (!(b & 128)) continue;
      b |= 1;
      if (!spread || (b & 2)) continue;
      if (x > 0 && mark(x - 1, y) && x - 1 < rect->x1) grow_left = true;
      if (x + 1 < width && mark(x + 1, y) && x + 1 >= rect->x2) grow_right = true;
      if (y > 0 && mark(x, y - 1) && y - 1 < rect->y1) grow_up = true;
      if (y + 1 < height && mark(x, y + 1) && y + 1 >= rect->y2) grow_down = true;
    }
  }
  rect->x1 -= grow_left;
  rect->x2 += grow_right;
  rect->y1 -= grow_up;
  rect->y2 += grow_down;
}

void bytemask_spread(uint8_t* mask, uint32_t amount, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return;
  const int32_t w = int32_t(amount & 0xFF) + 1;
  spread_passes(mask, width, height, [w](int64_t) { return w; });
}

void bytemask_soften(uint8_t* mask, uint32_t amount, int32_t width, int32_t height) {
  const int32_t a = int32_t(amount & 0xFF);
  if (width <= 1 || height <= 1 || a > 252) return;
  if (a >= 240) {
    bytemask_spread(mask, uint32_t(a), width, height);
    return;
  }
  const int64_t n = int64_t(width) * height;
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size_t(n)]);
  if (!copy) {
    bytemask_spread(mask, uint32_t(a), width, height);
    return;
  }
  std::memcpy(copy.get(), mask, size_t(n));
  bytemask_spread(copy.get(), uint32_t(a), width, height);
  const int32_t e = *std::max_element(copy.get(), copy.get() + n);
  if (e == 0) return;
  const int32_t g = a / 2 + a / 4 + 64;
  const int32_t o = 256 * (256 - g) / e + 1;
  const uint8_t* s = copy.get();
  spread_passes(mask, width, height, [&](int64_t at) { return ((o * s[at]) >> 8) + g + 1; });
}
