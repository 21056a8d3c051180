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

// Radial: r runs as a second-order difference along each row, kept with 16 fraction bits so
// that the truncation of the steps does not drift across the ellipse.
void radial(const Frame& f, int64_t dx, int64_t dy, int32_t x0, int32_t y0) {
  const double cx = 1069547520.0 / (double(dx) * double(dx)), cy = 1069547520.0 / (double(dy) * double(dy));
  auto column_term = [&](int64_t k) {
    const double m = double(int64_t(x0) - f.r.x1 - k);
    return trunc64(m * m * cx * 65536.0);
  };
  const int64_t c0 = column_term(0), c1 = column_term(1), c2 = column_term(2);
  const int64_t d0 = c1 - c0, s = (c2 - c1) - (c1 - c0);
  for (int32_t y = f.r.y1; y < f.r.y2; ++y) {
    const double m = double(int64_t(y0) - y);
    const int64_t row_term = trunc64(m * m * cy) + 1;
    int64_t r16 = c0, d = d0;
    uint8_t* p = &f.at(f.r.x1, y);
    for (int32_t x = f.r.x1; x < f.r.x2; ++x, ++p) {
      const int64_t r = (r16 >> 16) + row_term;
      if (r <= 0) *p = 255;
      else if (r <= 1065369600) *p = uint8_t(255 - (int64_t(std::sqrt(double(r))) >> 7));
      r16 += d;
      d += s;
    }
  }
}

void conical(const Frame& f, int64_t dx, int64_t d, int64_t e, int64_t ff, int32_t x0, int32_t y0) {
  for (int32_t y = f.r.y1; y < f.r.y2; ++y) {
    const double py0 = double(e) * double(int64_t(y) - y0), qy0 = double(ff) * double(int64_t(y) - y0);
    uint8_t* p = &f.at(f.r.x1, y);
    for (int32_t x = f.r.x1; x < f.r.x2; ++x, ++p) {
      const double px = double(dx) * double(int64_t(x) - x0) + py0;
      const double qx = double(d) * double(int64_t(x) - x0) + qy0;
      if (px == 0 && qx == 0) {
        *p = 0;
        continue;
      }
      int64_t j = abs64(trunc64(std::atan2(qx, px) * 81.169021069));
      if (j > 255) j = 511 - j;
      *p = uint8_t(j);
    }
  }
}

void spiral(const Frame& f, int64_t dx, int64_t d, int64_t e, int64_t ff, int32_t x0, int32_t y0, double ratio) {
  const double g = 65025.0 / (double(dx) * double(dx) + double(d) * double(d));
  const double n = ratio * ratio;
  for (int32_t y = f.r.y1; y < f.r.y2; ++y) {
    const double my = double(int64_t(y0) - y);
    const double row_term = double(trunc64(my * my * n)) + 1.0;
    const double py0 = double(e) * double(int64_t(y) - y0), qy0 = double(ff) * double(int64_t(y) - y0);
    uint8_t* p = &f.at(f.r.x1, y);
    for (int32_t x = f.r.x1; x < f.r.x2; ++x, ++p) {
      const double mx = double(int64_t(x0) - x);
      const double k = mx * mx + row_term;
      const double px = double(dx) * double(int64_t(x) - x0) + py0;
      const double qx = double(d) * double(int64_t(x) - x0) + qy0;
      const double radius = std::sqrt(k * g);
      if (px == 0 && qx == 0) *p = uint8_t(trunc64(radius) & 0xFF);
      else *p = uint8_t((128 - trunc64(40.5845105346 * std::atan2(qx, px) + radius)) & 0xFF);
    }
  }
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
