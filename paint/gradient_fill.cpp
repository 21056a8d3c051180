// The four coverage gradients. Linear and Radial step by additions per pixel; Conical and Spiral
// take one arc tangent (and Spiral one square root) per pixel.
#include "paint/gradient_fill.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

int64_t saturate(__int128 v) {
  if (v > kInt64Max) return kInt64Max;
  if (v < -kInt64Max) return -kInt64Max;
  return int64_t(v);
}

// trunc(v) as a 64-bit integer; values out of range saturate, NaN gives 0.
int64_t trunc64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return kInt64Max;
  if (v <= -9.2e18) return -kInt64Max;
  return int64_t(v);
}

int significant_bits(int64_t v) {
  int n = 0;
  while (v > 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

struct Frame {
  uint8_t* mask;
  int64_t stride;
  Rect r;
  uint8_t& at(int32_t x, int32_t y) const { return mask[int64_t(y) * stride + x]; }
};

void linear(const Frame& f, int64_t dx, int64_t dy, int64_t e_prime, int32_t x1, int32_t y1) {
  const int64_t rows = int64_t(f.r.y2) - f.r.y1, cols = int64_t(f.r.x2) - f.r.x1;
  int64_t s = 0;
  if (dy != 0) s = std::max(s, rows / abs64(dy));
  if (e_prime != 0) s = std::max(s, rows / abs64(e_prime));
  if (dx != 0) s = std::max(s, cols / abs64(dx));
  const int shift = s == 0 ? 22 : std::max(0, 23 - significant_bits(s));
  const double e = 255.0 * std::ldexp(1.0, shift) / (double(dx) * double(dx) + double(dy) * double(e_prime));
  const int64_t w = trunc64(double(dx) * e), a = trunc64(double(e_prime) * e);
  int64_t row_acc = saturate(__int128(int64_t(f.r.x1) - x1) * w + __int128(int64_t(f.r.y1) - y1) * a);
  for (int32_t y = f.r.y1; y < f.r.y2; ++y, row_acc += a) {
    int64_t acc = row_acc;
    uint8_t* p = &f.at(f.r.x1, y);
    for (int32_t x = f.r.x1; x < f.r.x2; ++x, ++p, acc += w) {
      const int64_t v = acc >> shift;
      if (v > 0) *p = uint8_t(std::min<int64_t>(v, 255));
    }
  }
}

// Radial: r runs as a second-order difference along each row; the column terms are truncated
// to whole numbers before their differences are taken, and the differences stay exact integers.
void radial(const Frame& f, int64_t dx, int64_t dy, int32_t x0, int32_t y0) {
  const double cx = 1069547520.0 / (double(dx) * double(dx)), cy = 1069547520.0 / (double(dy) * double(dy));
  auto column_term = [&](int64_t k) {
    const double m = double(int64_t(x0) - f.r.x1 - k);
    return trunc64(m * m * cx);
  };
  const int64_t c0 = column_term(0), c1 = column_term(1), c2 = column_term(2);
  const int64_t d0 = c1 - c0, s = (c2 - c1) - (c1 - c0);
  for (int32_t y = f.r.y1; y < f.r.y2; ++y) {
    const double m = double(int64_t(y0) - y);
    int64_t r = c0 + trunc64(m * m * cy) + 1, d = d0;
    uint8_t* p = &f.at(f.r.x1, y);
    for (int32_t x = f.r.x1; x < f.r.x2; ++x, ++p) {
      if (r <= 0) *p = 255;
      else if (r <= 1065369600) *p = uint8_t(255 - (int64_t(std::sqrt(double(r))) >> 7));
      r += d;
      d += s;
    }
  }
}

// The rotated frame of Conical and Spiral: p = dx (x - x0) + e (y - y0) along the line and
// q = d (x - x0) + ff (y - y0) across it, kept as exact integers (dx and d added per column, e
// and ff per row) so that a zero is always a plain zero for the arc tangent. row(y) starts each
// row; pixel(byte, x, p, q) sets a byte.
template <typename Row, typename Pixel>
void rotated_walk(const Frame& f, int64_t dx, int64_t d, int64_t e, int64_t ff, int32_t x0, int32_t y0, Row&& row,
                  Pixel&& pixel) {
  const __int128 left = int64_t(f.r.x1) - x0;
  for (int32_t y = f.r.y1; y < f.r.y2; ++y) {
    row(y);
    const __int128 up = int64_t(y) - y0;
    __int128 p = dx * left + e * up, q = d * left + ff * up;
    uint8_t* b = &f.at(f.r.x1, y);
    for (int32_t x = f.r.x1; x < f.r.x2; ++x, ++b, p += dx, q += d) pixel(*b, x, p, q);
  }
}

void conical(const Frame& f, int64_t dx, int64_t d, int64_t e, int64_t ff, int32_t x0, int32_t y0) {
  rotated_walk(f, dx, d, e, ff, x0, y0, [](int32_t) {}, [](uint8_t& b, int32_t, __int128 p, __int128 q) {
    if (p == 0 && q == 0) {
      b = 0;
      return;
    }
    int64_t j = abs64(trunc64(std::atan2(double(q), double(p)) * 81.169021069));
    if (j > 255) j = 511 - j;
    b = uint8_t(j);
  });
}

void spiral(const Frame& f, int64_t dx, int64_t d, int64_t e, int64_t ff, int32_t x0, int32_t y0, double ratio) {
  const double g = 65025.0 / (double(dx) * double(dx) + double(d) * double(d));
  const double n = ratio * ratio;
  double row_term = 0.0;
  auto row = [&](int32_t y) {
    const double my = double(int64_t(y0) - y);
    row_term = double(trunc64(my * my * n)) + 1.0;
  };
  rotated_walk(f, dx, d, e, ff, x0, y0, row, [&](uint8_t& b, int32_t x, __int128 p, __int128 q) {
    const double mx = double(int64_t(x0) - x);
    const double radius = std::sqrt((mx * mx + row_term) * g);
    if (p == 0 && q == 0) b = uint8_t(trunc64(radius) & 0xFF);
    else b = uint8_t((128 - trunc64(40.5845105346 * std::atan2(double(q), double(p)) + radius)) & 0xFF);
  });
}

}  // namespace

int64_t PixelAspect::scale(int64_t v) const { return square ? v : saturate(__int128(v) * B / height); }

PixelAspect pixel_aspect(int64_t picture_aspect, int32_t canvas_width, int32_t canvas_height) {
  PixelAspect a{true, canvas_height, canvas_height};
  if (picture_aspect <= 0 || picture_aspect >= 65536 || canvas_width <= 0 || canvas_height <= 0) return a;
  const int64_t b = (65536 - picture_aspect) * int64_t(canvas_width) / picture_aspect;
  if (b <= 0) return a;
  a.square = false;
  a.B = b;
  return a;
}

void gradient_mask_fill(const PictureWindowState* state, uint8_t* mask, Rect* rect, const StrokeElement& el,
                        int32_t type) {
  Rect r{std::max(rect->x1, 0), std::max(rect->y1, 0), std::min(rect->x2, state->canvas_width),
         std::min(rect->y2, state->canvas_height)};
  const int64_t dx = int64_t(el.x0) - el.x1, dy = int64_t(el.y0) - el.y1;
  auto empty = [&]() { *rect = Rect{r.x1, r.y1, r.x1, r.y1}; };
  if (type == kGradientRadial) {
    if (dx == 0 || dy == 0) return empty();
    r.x1 = int32_t(std::max<int64_t>(r.x1, el.x0 - abs64(dx)));
    r.x2 = int32_t(std::min<int64_t>(r.x2, el.x0 + abs64(dx)));
    r.y1 = int32_t(std::max<int64_t>(r.y1, el.y0 - abs64(dy)));
    r.y2 = int32_t(std::min<int64_t>(r.y2, el.y0 + abs64(dy)));
    *rect = r;
    if (r.x2 <= r.x1 || r.y2 <= r.y1) return;
    radial(Frame{mask, state->canvas_width, r}, dx, dy, el.x0, el.y0);
    return;
  }
  if (dx == 0 && dy == 0) return empty();
  const PixelAspect aspect = pixel_aspect(state->picture_aspect, state->canvas_width, state->canvas_height);
  const int64_t d = aspect.scale(dy), e = aspect.scale(d), ff = aspect.scale(-dx);
  // A line whose aspect-scaled direction has no length (a one-pixel rise on a canvas of wide
  // pixels) has no finite gradient: it draws nothing, like a line of no length.
  if (dx == 0 && (type == kGradientLinear || type == kGradientConical ? e == 0 : d == 0)) return empty();
  *rect = r;
  if (r.x2 <= r.x1 || r.y2 <= r.y1) return;
  const Frame f{mask, state->canvas_width, r};
  if (type == kGradientLinear) linear(f, dx, dy, e, el.x1, el.y1);
  else if (type == kGradientConical) conical(f, dx, d, e, ff, el.x0, el.y0);
  else spiral(f, dx, d, e, ff, el.x0, el.y0, aspect.ratio());
}
