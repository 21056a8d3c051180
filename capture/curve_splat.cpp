// The curve splat and its resolve.
#include "capture/curve_splat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "paint/spline_items.h"

namespace {

// The point of the segment's cubic at t = i / 16.
void curve_point(const SplineSegment& g, int64_t i, int64_t* x, int64_t* y) {
  // The four cubic weights are whole numbers that sum to 16 cubed, hence the division by 4096; i 0
  // and 16 give the end points exactly.
  const int64_t u = 16 - i;
  const int64_t a = u * u * u, b = 3 * u * u * i, c = 3 * u * i * i, d = i * i * i;
  *x = (a * g.start_x + b * g.control1_x + c * g.control2_x + d * g.end_x) / 4096;
  *y = (a * g.start_y + b * g.control1_y + c * g.control2_y + d * g.end_y) / 4096;
}

}  // namespace

void curve_splat_accumulate(const uint32_t* picture, uint32_t* accumulator, const SplineList* splines, int32_t width,
                            int32_t height, int32_t exponent) {
  if (width <= 0 || height <= 0) return;
  std::memset(accumulator, 0, size_t(width) * size_t(height) * 16);
  const int32_t step = exponent < 0 ? 1 : 1 << std::min(exponent, 15);
  for (int32_t y = 0; y < height; y += step)
    for (int32_t x = 0; x < width; x += step) {
      const uint32_t p = picture[int64_t(y) * width + x];
      if (!(p >> 24)) continue;
      SplineSegment g;
      spline_blend(&g, splines, x, y);
      int64_t px[17], py[17];
      // Starting at 1 counts the final point and keeps the division below valid when the whole
      // curve falls on one pixel.
      int64_t length = 1;
      for (int64_t i = 0; i <= 16; ++i) {
        curve_point(g, i, &px[i], &py[i]);
        if (i) length += std::max(std::llabs(px[i] - px[i - 1]), std::llabs(py[i] - py[i - 1]));
      }
      // The length equals the number of points drawn below, so a pixel's alpha times 256 is shared
      // out among them. A span of 10 pixels has 11 points, and alpha 255 gives each 65280 / 11 =
      // 5934.
      const uint32_t v = uint32_t(int64_t(p >> 24) * 256 / length);
      const uint32_t red = p >> 16 & 0xFF, green = p >> 8 & 0xFF, blue = p & 0xFF;
      auto add = [&](int64_t cx, int64_t cy) {
        // Points outside the picture are dropped and their share of the weight with them.
        if (cx < 0 || cy < 0 || cx >= width || cy >= height) return;
        uint32_t* cell = accumulator + (cy * width + cx) * 4;
        cell[0] += v;
        cell[1] += v * red;
        cell[2] += v * green;
        cell[3] += v * blue;
      };
      // Each straight sub-step without its end point; the curve's last point once.
      for (int64_t i = 0; i < 16; ++i) {
        const int64_t dx = px[i + 1] - px[i], dy = py[i + 1] - py[i];
        const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
        // Two equal neighbouring points give 0 steps, so the loop is skipped before it can divide
        // by zero.
        for (int64_t k = 0; k < steps; ++k) add(px[i] + dx * k / steps, py[i] + dy * k / steps);
      }
      add(px[16], py[16]);
    }
}

void accumulator_resolve(const uint32_t* accumulator, uint32_t* pixels, int64_t count, int32_t exponent) {
  // Sampling one pixel in 4^e calls for a factor of 4^e, and 256 takes back the scale of the
  // splat. With e 1 the shift is -6, so weight 12800 becomes alpha 200.
  const int32_t shift = 2 * exponent - 8;
  for (int64_t i = 0; i < count; ++i) {
    const uint32_t* cell = accumulator + i * 4;
    const uint64_t weight = cell[0];
    if (!weight) {
      pixels[i] = 0x0000FFFF;
      continue;
    }
    const uint64_t alpha = shift >= 0 ? weight << std::min(shift, 40) : weight >> std::min(-shift, 63);
    const auto channel = [&](uint32_t sum) { return uint32_t(std::min<uint64_t>(sum / weight, 255)); };
    const uint32_t a = uint32_t(std::min<uint64_t>(alpha, 255));
    // A weight too small to reach alpha 1 also gives the transparent word.
    pixels[i] = a ? a << 24 | channel(cell[1]) << 16 | channel(cell[2]) << 8 | channel(cell[3]) : 0x0000FFFF;
  }
}
