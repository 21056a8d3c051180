// The "Gradient" fill of the healer: a row pass fills every row run of the region from its end
// colours and keeps each pixel's weight (high near an end) in the mask's weight plane; a column
// pass then blends the column runs' colours into the row results by the two weights.
#include <algorithm>
#include <array>
#include <cmath>

#include "paint/healer.h"

namespace {

// A table index covers half a turn of the cosine, so the fourth power falls from 255 at entry 0
// through 64 at entry 128 to 1 at entry 256, then climbs back.
const std::array<uint8_t, 512> kWeights = [] {
  std::array<uint8_t, 512> t{};
  for (int32_t i = 0; i < 512; ++i) {
    const double c = std::cos(M_PI * i / 512);
    // Entry 256 would come out as 0 without the lower clamp; weights of at least 1 keep the column
    // pass from dividing by a zero sum.
    t[size_t(i)] = uint8_t(std::clamp(std::ceil(255 * c * c * c * c - 1e-9), 1.0, 255.0));
  }
  return t;
}();

constexpr uint32_t kClear = 0xFFFF;
constexpr int32_t kFraction = 22;

bool transparent(uint32_t w) { return w < 0x10000; }
bool direct(uint32_t w) { return w >= 0x1000000; }
int32_t level_of(uint32_t w) { return direct(w) ? int32_t(w >> 24) : int32_t((w >> 16) & 0xFF); }
// The level must lie in 0 ... 255 or it spills out of its byte. A direct word given level 0 no
// longer tests as direct, so callers keep direct levels at 1 or more.
uint32_t with_level(uint32_t w, int32_t l) {
  return direct(w) ? (w & 0xFFFFFF) | uint32_t(l) << 24 : (w & 0xFF00FFFF) | uint32_t(l) << 16;
}

// Value j (0 ... n - 1) of n steps from a towards b, excluding both: a + (b - a)(j + 1)/(n + 1).
int32_t step_value(int32_t a, int32_t b, int32_t j, int32_t n) {
  // The step is a 64-bit fixed-point number, cut toward zero by the division; the final shift
  // rounds down. From 10 to 20 with n = 2 the values are 13 and 16.
  const int64_t step = (int64_t(b - a) * (int64_t(1) << kFraction)) / (n + 1);
  return int32_t(((int64_t(a) << kFraction) + step * (j + 1)) >> kFraction);
}

// The colour of pixel j of a run of n between the end colours g and f.
uint32_t run_colour(uint32_t g, uint32_t f, int32_t j, int32_t n) {
  if (transparent(g)) return f;
  if (transparent(f) || g == f) return g;
  // Two direct words are stepped byte by byte, the level in the top byte along with the three
  // channels.
  if (direct(g) && direct(f)) {
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 32; shift += 8)
      out |= uint32_t(step_value(int32_t((g >> shift) & 0xFF), int32_t((f >> shift) & 0xFF), j, n)) << shift;
    return out;
  }
  // With a palette word at either end the colours cannot be mixed, so only the level glides and
  // the colour switches halfway. In a run of 5, pixels 0 to 2 take g and pixels 3 and 4 take f.
  const int32_t level = step_value(level_of(g), level_of(f), j, n);
  return with_level(j < (n + 1) / 2 ? g : f, level);
}

// The index stays below 512 for every j in the run. The last pixel reads entry 0: a run of 1 gets
// 255, a run of 4 gets 64, 1, 64, 255.
uint8_t run_weight(int32_t j, int32_t n) { return kWeights[size_t((n - 1 - j) * 512 / n)]; }

}  // namespace

const uint8_t* const HealerWeightTable = kWeights.data();

void healer_gradient(RegionWalk* walk, uint8_t* mask, uint8_t flag) {
  const int32_t w = walk->width, h = walk->height;
  // The mask buffer must hold two planes of width * height bytes, the weights directly after the
  // flags.
  uint8_t* weights = mask + int64_t(w) * h;
  const Rect b{std::max(walk->bounds.x1, 0), std::max(walk->bounds.y1, 0), std::min(walk->bounds.x2, w),
               std::min(walk->bounds.y2, h)};
  // A pixel belongs to the region only when every bit of flag is set. Both passes rely on these
  // bits staying put until the final loop.
  auto region = [&](int64_t i) { return (mask[i] & flag) == flag; };
  const uint32_t* source = walk->source_picture;
  uint32_t* target = walk->target_picture;
  // Row pass.
  for (int32_t y = b.y1; y < b.y2; ++y) {
    const int64_t row = int64_t(y) * w;
    for (int32_t x = b.x1; x < b.x2;) {
      if (!region(row + x)) {
        ++x;
        continue;
      }
      int32_t end = x;
      while (end < b.x2 && region(row + end)) ++end;
      const int32_t n = end - x;
      const bool has_left = x != 0, has_right = end < w - 1;
      uint32_t g = has_left ? source[row + x - 1] : 0, f = has_right ? source[row + end] : 0;
      // A lone end colour stands in for the other, so run_colour returns it unchanged along the
      // whole run.
      if (!has_left) g = f;
      if (!has_right) f = g;
      for (int32_t j = 0; j < n; ++j) {
        const int64_t i = row + x + j;
        // Without any end colour the row has no say: kHealWorking records that for the column
        // pass, and no weight is stored.
        if (!has_left && !has_right) {
          target[i] = walk->default_colour;
          mask[i] |= kHealWorking;
        } else {
          target[i] = run_colour(g, f, j, n);
          weights[i] = run_weight(j, n);
        }
      }
      x = end;
    }
  }
  // Column pass.
  for (int32_t x = b.x1; x < b.x2; ++x) {
    for (int32_t y = b.y1; y < b.y2;) {
      const int64_t first = int64_t(y) * w + x;
      if (!region(first)) {
        ++y;
        continue;
      }
      int32_t end = y;
      while (end < b.y2 && region(int64_t(end) * w + x)) ++end;
      const int32_t o = end - y;
      const int64_t last = int64_t(end - 1) * w + x;
      // Hands out the row result of a pixel, if it has one. It must be called before the loop
      // below, which overwrites those results and clears kHealWorking.
      auto row_value = [&](int64_t i, uint32_t* out) {
        if (mask[i] & kHealWorking) return false;
        *out = target[i];
        return true;
      };
      const bool has_up = y != 0, has_down = end < h - 1;
      uint32_t up = has_up ? source[first - w] : 0, down = has_down ? source[last + w] : 0;
      if (!has_up && !has_down) {
        uint32_t v;
        up = row_value(first, &v) ? v : (row_value(last, &v) ? v : walk->default_colour);
        down = row_value(last, &v) ? v : up;
      } else if (!has_up) {
        up = down;
      } else if (!has_down) {
        down = up;
      }
      uint32_t v;
      // A transparent column end borrows the row result of the run's pixel at that end, so the
      // column can still carry colour.
      if (transparent(up) && row_value(first, &v)) up = v;
      if (transparent(down) && row_value(last, &v) && !transparent(v)) down = v;
      for (int32_t j = 0; j < o; ++j) {
        const int64_t i = first + int64_t(j) * w;
        const int32_t wr = weights[i], wc = run_weight(j, o);
        const bool has_row = !(mask[i] & kHealWorking);
        uint32_t& p = target[i];
        if (transparent(up) && transparent(down)) {
          if (!has_row || transparent(p)) {
            p = kClear;
          } else {
            // The row colour fades by its share of the weights: level 200 with weights 64 and 255
            // gives 200 * 64 / 319 = 40. Level 0 is stored as the clear word.
            const int32_t l = level_of(p) * wr / (wr + wc);
            p = l == 0 ? kClear : with_level(p, l);
          }
          mask[i] &= uint8_t(~kHealWorking);
          continue;
        }
        uint32_t c;
        if (transparent(down)) c = up;
        else if (transparent(up)) c = with_level(down, 1 + step_value(0, level_of(down) - 1, j, o - 1));
        else c = run_colour(up, down, j, o);
        if (!has_row) {
          p = c;
          mask[i] &= uint8_t(~kHealWorking);
          continue;
        }
        const int32_t lc = level_of(c), lp = level_of(p);
        if (direct(p)) {
          uint32_t out = uint32_t((lc * wc + lp * wr) / (wr + wc)) << 24 | (p & 0xFFFFFF);
          if (direct(c)) {
            // The row's channels are dropped only when the column colour is direct too; otherwise
            // they stay and just the level is averaged.
            out &= 0xFF000000u;
            for (int32_t shift = 0; shift < 24; shift += 8)
              out |= uint32_t((int32_t((c >> shift) & 0xFF) * wc + int32_t((p >> shift) & 0xFF) * wr) / (wr + wc)) << shift;
          }
          p = out;
        } else if (!transparent(p)) {
          const int32_t m = (lc * wc + lp * wr) / (wr + wc);
          // A palette reference cannot be averaged with another colour, so the heavier side gives
          // the colour and the row wins a tie.
          if (wr >= wc) p = with_level(p, m);
          else p = m == 0 ? kClear : with_level(c, m);
        } else {
          // Over a transparent row result the column colour keeps only its own share; a share that
          // rounds to 0 leaves the pixel as it is.
          const int32_t m = lc * wc / (wr + wc);
          if (m != 0) p = with_level(c, m);
        }
      }
      y = end;
    }
  }
  // The spot mark goes last because region() tests it: cleared earlier, it would break up the
  // column runs. The spot-by-spot loop of healer_rect skips pixels whose mark is gone.
  for (int32_t y = b.y1; y < b.y2; ++y)
    for (int32_t x = b.x1; x < b.x2; ++x) {
      const int64_t i = int64_t(y) * w + x;
      if (region(i)) mask[i] &= uint8_t(~kHealSpot);
    }
}
