// SHARPNESS, THICKNESS and CLONE. The two neighbourhood rules visit each pixel against its
// neighbour in four passes (rightward, leftward, downward, upward), each pass seeing the
// results of the ones before; CLONE walks backwards when its source lies before its target.
#include "paint/neighbour_modes.h"

#include <algorithm>

#include "paint/colour_mode_rules.h"
#include "paint/paint_rules.h"
#include "raster/square_root_table.h"

namespace {

using namespace colour_rules;

// Runs rule(P, N, m) for every pixel with coverage m > 0 that has a neighbour further on in
// each of the four pass directions.
template <typename Rule>
void directional_passes(const NeighbourJob& job, Rule&& rule) {
  // The 64-bit stride makes the offset y * s + x 64 bits wide, so large canvases do not overflow
  // it.
  const int64_t s = job.stride;
  auto at = [&](int32_t x, int32_t y) { return job.canvas + y * s + x; };
  auto m_at = [&](int32_t x, int32_t y) { return int32_t(job.mask[y * s + x]); };
  auto visit = [&](int32_t x, int32_t y, int32_t nx, int32_t ny) {
    const int32_t m = m_at(x, y);
    if (m != 0) rule(*at(x, y), *at(nx, ny), m);
  };
  // Each pass walks toward the neighbour it reads, so that neighbour is still unchanged by this
  // pass. In the opposite order one opaque pixel could spread along a whole line in a single pass.
  for (int32_t y = 0; y < job.rows; ++y)
    for (int32_t x = 0; x + 1 < job.cols; ++x) visit(x, y, x + 1, y);
  for (int32_t y = job.rows - 1; y >= 0; --y)
    for (int32_t x = job.cols - 1; x > 0; --x) visit(x, y, x - 1, y);
  for (int32_t x = 0; x < job.cols; ++x)
    for (int32_t y = 0; y + 1 < job.rows; ++y) visit(x, y, x, y + 1);
  for (int32_t x = job.cols - 1; x >= 0; --x)
    for (int32_t y = job.rows - 1; y > 0; --y) visit(x, y, x, y - 1);
}

int32_t clamp_byte(int32_t v, int32_t low) { return std::clamp(v, low, 255); }

void sharpen(uint32_t& p, uint32_t n, int32_t f) {
  const int32_t a = alpha_of(p);
  if (a == 0) {
    const int32_t b = strength_of(p);
    if (b == 0) return;
    // The target mirrors the neighbour's opacity about the pixel's own: 100 beside 80 aims at 120,
    // and f = 128 moves it to 110. The floor of 1 keeps sharpening from erasing a pixel.
    const int32_t t = clamp_byte(2 * b - opacity_of(n), 1);
    p = with_strength(p, b + ((f * (t - b)) >> 8));
    return;
  }
  if (alpha_of(n) == 0) {
    const int32_t t = clamp_byte(2 * a - strength_of(n), 1);
    p = with_alpha(p, a + ((f * (t - a)) >> 8));
    return;
  }
  const int32_t t = clamp_byte(2 * a - alpha_of(n), 1);
  uint32_t q = p;
  if (rgb_differs(p, n)) {
    // Channels are pushed away from the neighbour in the same way, but may reach 0.
    auto ch = [f](int32_t c, int32_t d) {
      const int32_t u = clamp_byte(2 * c - d, 0);
      return c + (((u - c) * f) >> 8);
    };
    q = rgb_word(p, ch(red_of(p), red_of(n)), ch(green_of(p), green_of(n)), ch(blue_of(p), blue_of(n)));
  }
  p = with_alpha(q, a + (((t - a) * f) >> 8));
}

void soften(uint32_t& p, uint32_t n, int32_t f) {
  const int32_t a = alpha_of(p);
  // An empty pixel takes the neighbour's colour at f / 256 of its opacity: alpha 100 with f = 129
  // gives 50. A result of 0 leaves the pixel untouched.
  if (is_empty(p)) {
    if (alpha_of(n) == 0) {
      if (const int32_t v = (f * strength_of(n)) >> 8; v != 0) p = with_strength(n, v);
    } else if (const int32_t v = (f * alpha_of(n)) >> 8; v != 0) {
      p = with_alpha(n, v);
    }
    return;
  }
  if (a == 0) {
    const int32_t b = strength_of(p);
    // The shift rounds down, so strength 1 beside opacity 0 would drop to 0; the maximum holds it
    // at 1.
    p = with_strength(p, std::max(1, b + ((f * (opacity_of(n) - b)) >> 8)));
    return;
  }
  if (alpha_of(n) == 0) {
    p = with_alpha(p, std::max(1, a + ((f * (strength_of(n) - a)) >> 8)));
    return;
  }
  uint32_t q = p;
  if (rgb_differs(p, n)) {
    auto ch = [f](int32_t c, int32_t d) { return c + (((d - c) * f) >> 8); };
    q = rgb_word(p, ch(red_of(p), red_of(n)), ch(green_of(p), green_of(n)), ch(blue_of(p), blue_of(n)));
  }
  // No floor is needed here: both alphas are at least 1 and the result lies between them.
  p = with_alpha(q, a + (((alpha_of(n) - a) * f) >> 8));
}

void grow(uint32_t& p, uint32_t n, int32_t w) {
  const int32_t o = opacity_of(p), no = opacity_of(n);
  if (no <= o) return;
  const int32_t d = no - o;
  // The pixel takes the neighbour's colour and closes up to about three quarters of the gap, at
  // least one step: 50 beside 150 with w = 255 becomes 50 + 1 + 75 = 126. It never passes the
  // neighbour's opacity.
  p = with_opacity(n, o + 1 + (((w + 1) * (d - ((d + 3) >> 2))) >> 8));
}

void thin(uint32_t& p, uint32_t n, int32_t w) {
  const int32_t o = opacity_of(p), no = opacity_of(n);
  if (o == 0) return;
  // Beside an empty neighbour the pixel keeps its colour and loses at most half its opacity, so
  // 200 becomes 100 while 1 stays 1. Beside a fainter one it takes that colour and closes up to
  // half the gap.
  if (no == 0) p = with_opacity(p, o - (((w + 1) * (o >> 1)) >> 8));
  else if (no < o) p = with_opacity(n, o - (((w + 1) * ((o - no) >> 1)) >> 8));
}

}  // namespace

void sharpness_apply(const NeighbourJob& job, int32_t v) {
  // l is odd and so never 0: v = 127 gives -1 and v = 128 gives 1. Both ends of the control reach
  // the same force, f = 129 at full coverage, and the added 2 gives faint coverage some effect.
  const int32_t l = 2 * v - 255;
  if (l >= 0) {
    directional_passes(job, [l](uint32_t& p, uint32_t n, int32_t m) { sharpen(p, n, ((m * (l + 1)) >> 9) + 2); });
  } else {
    directional_passes(job, [l](uint32_t& p, uint32_t n, int32_t m) { soften(p, n, ((m * (1 - l)) >> 9) + 2); });
  }
}

void thickness_apply(const NeighbourJob& job, int32_t v) {
  const int32_t l = 2 * v - 255;
  if (l >= 0) {
    directional_passes(job, [l](uint32_t& p, uint32_t n, int32_t m) {
      // A zero weight has to be skipped here, since grow would still add one step and copy the
      // neighbour's colour.
      if (const int32_t w = (m * (l + 1)) >> 8; w != 0) grow(p, n, w);
    });
  } else {
    directional_passes(job, [l](uint32_t& p, uint32_t n, int32_t m) {
      if (const int32_t w = (m * (1 - l)) >> 8; w != 0) thin(p, n, w);
    });
  }
}

namespace {
template <bool L>
bool clone_walk(const NeighbourJob& job, uint32_t c, int32_t dx, int32_t dy) {
  const uint8_t* root = L ? sqrt_table() : nullptr;
  // The added 1 lets full opacity and full coverage give 256 * 255 >> 8 = 255, the weight at which
  // write copies the source word as it is.
  const int32_t s1 = opacity_of(c) + 1;
  const int64_t offset = int64_t(dy) * job.stride + dx;
  // Sources above, or to the left in the same row, must be read before the walk overwrites them,
  // hence the reversed order. With dy not 0 the source is in another row, so the sign of dx does
  // not matter.
  const bool backwards = dy < 0 || (dy == 0 && dx < 0);
  bool wrote = false;
  for (int32_t j = 0; j < job.rows; ++j) {
    const int32_t y = backwards ? job.rows - 1 - j : j;
    uint32_t* row = job.canvas + int64_t(y) * job.stride;
    const uint8_t* mrow = job.mask + int64_t(y) * job.stride;
    for (int32_t i = 0; i < job.cols; ++i) {
      const int32_t x = backwards ? job.cols - 1 - i : i;
      const int32_t k = (s1 * mrow[x]) >> 8;
      // The bitwise or runs write for every weighted pixel; a short-circuiting one would stop
      // painting after the first palette reference.
      if (k != 0) wrote |= paint_rules::write<L>(root, row[x], row[x + offset], k);
    }
  }
  return wrote;
}
}  // namespace

bool clone_apply(const NeighbourJob& job, uint32_t c, int32_t dx, int32_t dy, bool light_correct) {
  // Only the opacity of c enters the copy, not its colour; an empty c leaves the canvas unchanged.
  if (paint_rules::is_empty(c)) return false;
  return light_correct ? clone_walk<true>(job, c, dx, dy) : clone_walk<false>(job, c, dx, dy);
}
