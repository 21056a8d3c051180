// Edges, ellipses, rectangles and transparency into bitmasks, and masks applied to pictures.
#include "raster/bitmask_drawing.h"

#include <algorithm>
#include <cmath>

#include "image/pixel_word.h"
#include "raster/pixel_rules.h"

namespace {

// Draws shapes into a 1-bit mask and carries a mask over to pixels. Column x is bit x & 31 of word
// x >> 5 in its row, and the row stride counts bytes. Ellipses and rectangles OR whole spans into
// the rows, while edges XOR from their column to the row's end, so a polygon is filled only once
// its closed path has been drawn completely. bitmask_apply_alpha then reads the bits back to
// choose pixels. A mask without a buffer is left alone throughout.
int32_t row_words(const Bitmask* mask) { return mask->row_stride / 4; }
int32_t mask_rows(const Bitmask* mask) {
  return mask->row_stride > 0 ? int32_t(mask->size / mask->row_stride) : 0;
}
uint32_t* mask_row(const Bitmask* mask, int32_t y) {
  return mask->buffer + int64_t(y) * row_words(mask);
}

// Sets the bits [a, b) of one row: whole words at once, the partial words by their masks.
void set_span(uint32_t* row, int32_t a, int32_t b) {
  if (b <= a) return;
  int32_t first = a >> 5, last = (b - 1) >> 5;
  uint32_t head = ~0u << (a & 31);
  // Working from b - 1 keeps the shift within 0 to 31 when b is a multiple of 32. For a = 30 and b
  // = 35 the head covers bits 30 and 31 of word 0, the tail bits 0 to 2 of word 1.
  uint32_t tail = ~0u >> (31 - ((b - 1) & 31));
  if (first == last) {
    row[first] |= head & tail;
    return;
  }
  row[first] |= head;
  std::fill(row + first + 1, row + last, ~0u);
  row[last] |= tail;
}

// Inverts the bits of row y from column x (held inside the clip's columns) to the row's end.
void xor_from(Bitmask* mask, int32_t y, int32_t x, const Rect* clip) {
  if (y < clip->y1 || y >= clip->y2 || y < 0 || y >= mask_rows(mask)) return;
  // An edge left of the clip still inverts from the clip's first column, so the parity inside the
  // clip stays right.
  int32_t col = std::clamp(x, clip->x1, clip->x2);
  if (col < 0) col = 0;
  const int32_t words = row_words(mask);
  int32_t w = col >> 5;
  if (w >= words) return;
  uint32_t* row = mask_row(mask, y);
  row[w] ^= ~0u << (col & 31);
  // The inversion runs on past the clip; the path's next crossing of the row undoes it. Crossings
  // at columns 3 and 10 leave only bits 3 to 9 inverted.
  for (++w; w < words; ++w) row[w] = ~row[w];
}

uint32_t clear_alpha(uint32_t p) {
  return pixel_is_visible(p) ? kPixelTransparent : p;
}

}  // namespace

void bitmask_xor_edge(Bitmask* mask, const Rect* edge, const Rect* clip, int32_t flag) {
  if (!mask->buffer) return;
  const int32_t x0 = edge->x1, y0 = edge->y1, x1 = edge->x2, y1 = edge->y2;
  const bool skip_first = flag & 1;
  if (y0 == y1) {
    xor_from(mask, y0, skip_first ? x1 : x0, clip);
    return;
  }
  const int32_t dir = y1 > y0 ? 1 : -1;
  const int64_t dy = std::abs(int64_t(y1) - y0);
  const int64_t dx = int64_t(x1) - x0;
  const int64_t adx = std::abs(dx);
  const int64_t sign = dx < 0 ? -1 : 1;
  int64_t small, large, r;
  if (adx > dy) {
    small = sign * (adx / dy);
    large = sign * (adx / dy + 1);
    r = adx % dy;
  } else {
    small = 0;
    large = sign;
    r = adx;
  }
  // The counter e stays within 0 to dy - 1, which gives exactly r large steps in dy rows, so the
  // walk ends on x1. From (0, 0) to (7, 3) the steps are 2 or 3 with r = 1, and x runs 0, 2, 5, 7.
  int64_t e = dy >> 1;
  const int64_t g = dy - r;
  int64_t x = x0;
  int64_t y = y0;
  auto step = [&]() {
    if (e < r) {
      x += large;
      e += g;
    } else {
      x += small;
      e -= r;
    }
    y += dir;
  };
  int64_t rows = dy + 1;
  if (skip_first) {
    step();
    rows = dy;
  }
  for (int64_t i = 0; i < rows; ++i) {
    if (y >= clip->y1 && y < clip->y2) {
      xor_from(mask, int32_t(y), int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)), clip);
    }
    if (i + 1 < rows) step();
  }
}

void bitmask_fill_ellipse(Bitmask* mask, const Rect* bounds, const Rect* clip) {
  if (!mask->buffer) return;
  const int64_t x0 = bounds->x1, y0 = bounds->y1, x1 = bounds->x2, y1 = bounds->y2;
  const int64_t h = std::abs(y1 - y0), w = std::abs(x1 - x0);
  // The centre is rounded both down and up, so odd and even sizes both fill their bounds
  // symmetrically.
  const int64_t cxl = (x0 + x1) >> 1, cxh = (x0 + x1 + 1) >> 1;
  const int64_t cyl = (y0 + y1) >> 1, cyh = (y0 + y1 + 1) >> 1;
  const double k = h > 0 ? double(w) / double(2 * h) : 0.0;
  const int64_t top = std::max<int64_t>(clip->y1, 0), bottom = std::min<int64_t>(clip->y2, mask_rows(mask));
  const int64_t left = std::max<int64_t>(clip->x1, 0);
  const int64_t right = std::min<int64_t>(clip->x2, int64_t(row_words(mask)) * 32);
  int64_t f = w >> 1;
  auto span = [&](int64_t y) {
    if (y < top || y >= bottom) return;
    const int64_t a = std::max(cxl - f, left), b = std::min(cxh + f, right);
    if (b > a) set_span(mask_row(mask, int32_t(y)), int32_t(a), int32_t(b));
  };
  // Rows are filled in pairs from the middle outwards; with an odd height the first pair is one
  // row set twice, which is harmless. An 8 x 8 ellipse gets half widths 4, 4, 3, 3.
  for (int64_t i = 0; 4 * i + 1 <= 2 * h; ++i) {
    span(cyh - 1 - i);
    span(cyl + i);
    const int64_t d = h * h - (2 * i + 2) * (2 * i + 2);
    f = d > 0 ? int64_t(std::floor(std::sqrt(double(d)) * k + 0.5)) : 0;
  }
}

void bitmask_fill_rect(Bitmask* mask, const Rect* rect) {
  if (!mask->buffer) return;
  const int32_t x1 = std::max(rect->x1, 0), x2 = std::min(rect->x2, row_words(mask) * 32);
  const int32_t y1 = std::max(rect->y1, 0), y2 = std::min(rect->y2, mask_rows(mask));
  for (int32_t y = y1; y < y2; ++y) set_span(mask_row(mask, y), x1, x2);
}

void bitmask_from_transparent(const uint32_t* pixels, Bitmask* mask, int32_t width, int32_t height) {
  if (!mask->buffer || width < 1 || height < 1) return;
  const int32_t words = row_words(mask);
  const int32_t rows = std::min(height, mask_rows(mask));
  for (int32_t y = 0; y < rows; ++y) {
    const uint32_t* p = pixels + int64_t(y) * width;
    uint32_t* row = mask_row(mask, y);
    for (int32_t w = 0; w < words; ++w) {
      uint32_t bits = 0;
      // Past the picture's width n is zero or negative, so the padding bits of the row are
      // cleared.
      const int32_t base = w * 32, n = std::min(32, width - base);
      for (int32_t i = 0; i < n; ++i) bits |= uint32_t(p[base + i] < 0x10000) << i;
      row[w] = bits;
    }
  }
}

// The rectangle is in mask coordinates and is not clipped here, so it must lie inside the mask.
void bitmask_apply_alpha(const Bitmask* mask, uint32_t* pixels, const Rect* rect, uint32_t colour,
                         int32_t level, int32_t row_length) {
  if (!mask->buffer || rect->x2 <= rect->x1 || rect->y2 <= rect->y1) return;
  const int32_t l = level & 0xFF;
  const int32_t m = 256 - l;
  auto change = [&](uint32_t p) -> uint32_t {
    if (l == 0) return clear_alpha(p);
    if (l == 255) return colour;
    if (colour > 0xFFFFFF) {
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const int32_t c = int32_t((colour >> shift) & 0xFF), b = int32_t((p >> shift) & 0xFF);
        // At level 64, m is 192, and a channel of 100 moving toward 200 becomes 200 - 75 = 125.
        out |= uint32_t(c + (((b - c) * m) >> 8)) << shift;
      }
      return tamlo::rules::guard_alpha0(out);
    }
    if (!pixel_is_visible(p)) return p;
    return tamlo::rules::guard_alpha0(((((p >> 24) * uint32_t(m)) >> 8) << 24) | (p & 0xFFFFFF));
  };
  for (int32_t y = rect->y1; y < rect->y2; ++y) {
    const uint32_t* bits = mask_row(mask, y);
    // Shifting the row back by x1 lets one x index both the mask bits and the pixels.
    uint32_t* row = pixels + int64_t(y - rect->y1) * row_length - rect->x1;
    int32_t x = rect->x1;
    while (x < rect->x2) {
      const uint32_t word = bits[x >> 5] >> (x & 31);
      if (word == 0) {
        // No set bit remains in this word, so x jumps to the next multiple of 32, for example from
        // 37 to 64.
        x = (x | 31) + 1;
        continue;
      }
      if (word & 1) row[x] = change(row[x]);
      ++x;
    }
  }
}
