// Clipped Bresenham lines with levels, contrast pens and dotted patterns; blocks and 8 x 8 text
// in run-coded pictures.
#include "raster/line_drawing.h"

#include <algorithm>
#include <cstdlib>

#include "image/pixel_word.h"
#include "raster/font8x8.h"
#include "raster/pixel_rules.h"

namespace {

constexpr int64_t kPieceLimit = 30000;
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kAll = 0xFFFFFF;

// The contrast pen on the chosen channels: the pixel's top two bits of each, flipped against
// the colour; the colour's alpha. An alpha of 0 leaves the transparent word.
uint32_t contrast(uint32_t p, uint32_t c, uint32_t channels) {
  const uint32_t pen = ((p & 0xC0C0C0) ^ (c ^ 0x808080)) & channels;
  return tamlo::rules::guard_alpha0((c & 0xFF000000) | (p & ~channels & kAll) | pen);
}

// What one drawn pixel becomes; x and y are the segment's own coordinates (for the patterns).
struct PixelOp {
  uint32_t colour;
  int32_t level;
  int32_t mode;  // the pattern's mode byte, or 0 for the level rule

  // False where a dotted pattern leaves the pixel out.
  bool drawn(int64_t x, int64_t y) const {
    switch (mode) {
      case 0:
      case kLineContrastRed: case kLineContrastGreenBlue: case kLineContrastRedGreen:
      case kLineContrastBlue: case kLineContrastGreen: case kLineContrastRedBlue:
        return true;
      case kLineDotsEvenColumns: return (x & 1) == 0;
      case kLineDotsOddColumns: return (x & 1) != 0;
      case kLineDotsEvenChecker: return ((x + y) & 1) == 0;
      case kLineDotsOddChecker: return ((x + y) & 1) != 0;
      case kLineDotsOddRows: return (y & 1) != 0;
      default: return (y & 1) == 0;
    }
  }

  uint32_t apply(uint32_t p) const {
    switch (mode) {
      case 0: break;
      case kLineContrastRed: return contrast(p, colour, kRed);
      case kLineContrastGreenBlue: return contrast(p, colour, kGreen | kBlue);
      case kLineContrastRedGreen: return contrast(p, colour, kRed | kGreen);
      case kLineContrastBlue: return contrast(p, colour, kBlue);
      case kLineContrastGreen: return contrast(p, colour, kGreen);
      case kLineContrastRedBlue: return contrast(p, colour, kRed | kBlue);
      default: return contrast(p, colour, kAll);
    }
    if (level == 0) return contrast(p, colour, kAll);
    const int32_t f = 256 - level;
    if (colour < 0x01000000) {
      // A colour without alpha only scales the alpha of direct colours; it is never written
      // itself, since it would read as a palette reference (or a control word).
      if (!pixel_is_visible(p)) return p;
      return tamlo::rules::guard_alpha0((((p >> 24) * uint32_t(f)) >> 8) << 24 | (p & kAll));
    }
    if (level == 255) return colour;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int32_t c = int32_t((colour >> shift) & 0xFF), b = int32_t((p >> shift) & 0xFF);
      out |= uint32_t(c + (((b - c) * f) >> 8)) << shift;
    }
    return tamlo::rules::guard_alpha0(out);
  }
};

PixelOp pixel_op(uint32_t colour, int32_t level, uint32_t flags) {
  const uint32_t low = flags & 0xFF;
  const uint32_t mode = low & ~(kLineSkipFirst | kLineDouble);
  const bool patterned = low >= 8 && mode >= 32 && mode <= 74;
  return PixelOp{colour, level & 0xFF, patterned ? int32_t(mode) : 0};
}

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// The offsets [lo, hi] along an axis from start in direction s that keep a coordinate inside
// [low, high).
void axis_range(int64_t start, int64_t s, int64_t low, int64_t high, int64_t* lo, int64_t* hi) {
  if (s > 0) {
    *lo = low - start;
    *hi = high - 1 - start;
  } else {
    *lo = start - (high - 1);
    *hi = start - low;
  }
}

void draw_piece(uint32_t* pixels, const Rect* clip, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                const PixelOp& op, int32_t row_length, int32_t xoff, int32_t yoff, bool skip_first) {
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const bool x_major = std::abs(dx) >= std::abs(dy);
  const int64_t mj = x_major ? std::abs(dx) : std::abs(dy);
  const int64_t mn = x_major ? std::abs(dy) : std::abs(dx);
  const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const int64_t m0 = x_major ? x0 : y0, n0 = x_major ? y0 : x0;
  const int64_t sm = x_major ? sx : sy, sn = x_major ? sy : sx;
  const int64_t h = mj >> 1;

  // The steps i in [first, last] whose pixels lie inside the clip, found arithmetically: the
  // major coordinate moves by one a step, the minor one after floor((h + i * mn) / mj) steps.
  int64_t first = 0, last = mj;
  if (clip) {
    int64_t lo, hi;
    axis_range(m0, sm, x_major ? clip->x1 : clip->y1, x_major ? clip->x2 : clip->y2, &lo, &hi);
    first = std::max(first, lo);
    last = std::min(last, hi);
    int64_t kl, kh;
    axis_range(n0, sn, x_major ? clip->y1 : clip->x1, x_major ? clip->y2 : clip->x2, &kl, &kh);
    if (kh < 0 || kl > mn) return;
    if (mn > 0) {
      if (kl > 0) first = std::max(first, ceil_div(kl * mj - h, mn));
      if (kh < mn) last = std::min(last, floor_div((kh + 1) * mj - 1 - h, mn));
    }
  }
  if (skip_first && first == 0) first = 1;
  if (first > last) return;

  int64_t k = mj > 0 ? (h + first * mn) / mj : 0;
  int64_t e = mj > 0 ? (h + first * mn) % mj : 0;
  for (int64_t i = first; i <= last; ++i) {
    const int64_t m = m0 + sm * i, n = n0 + sn * k;
    const int64_t x = x_major ? m : n, y = x_major ? n : m;
    if (op.drawn(x, y)) {
      uint32_t& p = pixels[(y + yoff) * int64_t(row_length) + x + xoff];
      p = op.apply(p);
    }
    e += mn;
    if (e >= mj) {
      e -= mj;
      ++k;
    }
  }
}

}  // namespace

void raw_draw_line_segment(uint32_t* pixels, const Rect* clip, const Rect* segment, uint32_t colour,
                           int32_t level, int32_t row_length, int32_t xoff, int32_t yoff, uint32_t flags) {
  draw_piece(pixels, clip, segment->x1, segment->y1, segment->x2, segment->y2, pixel_op(colour, level, flags),
             row_length, xoff, yoff, flags & kLineSkipFirst);
}

void raw_draw_line(uint32_t* pixels, const Rect* clip, const Rect* segment, uint32_t colour, int32_t level,
                   int32_t row_length, int32_t xoff, int32_t yoff, uint32_t flags) {
  const PixelOp op = pixel_op(colour, level, flags);
  const int64_t x0 = segment->x1, y0 = segment->y1;
  const int64_t dx = int64_t(segment->x2) - x0, dy = int64_t(segment->y2) - y0;
  const int64_t adx = std::abs(dx), ady = std::abs(dy);
  const bool twice = flags & kLineDouble;
  const int64_t shift_x = adx > ady ? 0 : 1, shift_y = adx > ady ? 1 : 0;
  const int64_t pieces = std::max(adx, ady) / kPieceLimit + 1;
  const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  int64_t ex = pieces >> 1, ey = pieces >> 1;
  int64_t cx = x0, cy = y0;
  for (int64_t piece = 0; piece < pieces; ++piece) {
    // Each piece takes its share of the extents; the error terms hand out the remainders.
    int64_t px = adx / pieces, py = ady / pieces;
    ex -= adx % pieces;
    if (ex < 0) {
      ex += pieces;
      ++px;
    }
    ey -= ady % pieces;
    if (ey < 0) {
      ey += pieces;
      ++py;
    }
    const int64_t nx = cx + sx * px, ny = cy + sy * py;
    const bool skip = piece > 0 || (flags & kLineSkipFirst);
    draw_piece(pixels, clip, cx, cy, nx, ny, op, row_length, xoff, yoff, skip);
    if (twice) {
      draw_piece(pixels, clip, cx + shift_x, cy + shift_y, nx + shift_x, ny + shift_y, op, row_length, xoff, yoff,
                 skip);
    }
    cx = nx;
    cy = ny;
  }
}

void runs_put_block(uint32_t* position, int32_t length, int32_t count, int64_t step, uint32_t pixel) {
  if (length < 1 || count < 1) return;
  for (int32_t c = 0; c < count; ++c) {
    uint32_t* p = position + c * step;
    if (length == 1) {
      p[0] = pixel;
    } else {
      p[0] = uint32_t(length - 1);
      p[1] = pixel;
    }
  }
}

void runs_draw_text8(uint32_t* position, const char* text, int64_t stride, uint32_t ink, uint32_t paper,
                     int32_t left_margin, int32_t right_margin) {
  for (int32_t r = 0; r < 8; ++r) {
    uint32_t* p = position + r * stride;
    runs_put_block(p, left_margin, 1, 0, paper);
    p += left_margin;
    for (const char* c = text; c && *c; ++c) {
      const uint8_t bits = font8x8_glyph(uint8_t(*c))[r];
      for (int32_t b = 0; b < 8; ++b) p[b] = (bits << b) & 0x80 ? ink : paper;
      p += 8;
    }
    runs_put_block(p, right_margin, 1, 0, paper);
  }
}
