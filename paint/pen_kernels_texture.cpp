// The natural-media kernels: each stamp draws a small procedural texture inside the stamp
// window (hatches, grass blades, branches, leaves, knots, cracks, bark, stripes, litter,
// splashes, sponge dabs and plaster patches), driven by the kernels' random stream, the
// footprint and, for three of them, the stroke direction.
#include <algorithm>
#include <cstdlib>

#include "paint/pen_kernels.h"

namespace {

// r is below 2^21, so a shift of 21 gives 0 to size - 1, and 0 for a size of 0. The product fits
// 32 bits for sizes up to 2048.
inline int32_t scaled(uint32_t r, int32_t size, int32_t shift) { return int32_t((r * uint32_t(size)) >> shift); }

inline uint32_t draw_twice(uint32_t r) { return pen_random_step(pen_random_step(r)); }

// Advances the shared stream by two draws and answers it.
uint32_t seed_twice() {
  PenKernelState& st = pen_kernel_state();
  st.seed = draw_twice(st.seed);
  return st.seed;
}

// Four mask bytes at (px, py) and up and left of it take g.
inline void mark4(uint8_t* m, int32_t ms, int32_t px, int32_t py, uint8_t g) {
  // There is no bounds check: the caller must ensure px and py are at least 1 and inside the
  // window. The bytes are overwritten, so a mark can also lower the mask.
  uint8_t* p = m + py * ms + px;
  p[0] = p[-1] = p[-ms] = p[-ms - 1] = g;
}

inline bool outside(int32_t px, int32_t py, int32_t w, int32_t h) { return px < 0 || py < 0 || px >= w || py >= h; }

// The cells of a copy sampled every k pixels (ceil(w / k) by ceil(h / k)).
inline int32_t sampled_size(int32_t size, int32_t k) { return (size + k - 1) / k; }

// Visits the cells of the copy sampled by k placed at (left, top): fn(sample, mask byte).
template <typename Fn>
void sampled_cells(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, int32_t k,
                   int32_t left, int32_t top, Fn&& fn) {
  // The caller must keep left within 0 to w - nx and top within 0 to h - ny, as the mask is
  // written unchecked.
  const int32_t nx = sampled_size(w, k), ny = sampled_size(h, k);
  for (int32_t row = 0; row < ny; ++row)
    for (int32_t col = 0; col < nx; ++col) fn(s[row * k * ss + col * k], m[(top + row) * ms + left + col]);
}

// The smoothed direction of BRANCH: false when the stamp jumped and the direction was reset.
bool follow_direction(int32_t cx, int32_t cy) {
  PenKernelState& st = pen_kernel_state();
  int32_t dx = cx - st.prev_cx, dy = cy - st.prev_cy;
  st.prev_cx = cx;
  st.prev_cy = cy;
  if (std::abs(dx) > 1 || std::abs(dy) > 1) {
    st.dir_x = kPenNoDirection;
    return false;
  }
  dx *= 32;
  dy *= 32;
  // The newest step counts for a sixteenth, with 8 added for rounding, so the heading turns
  // slowly. Without a stored direction the step is taken as it is.
  if (st.dir_x != kPenNoDirection) {
    dx = (dx + 15 * st.dir_x + 8) >> 4;
    dy = (dy + 15 * st.dir_y + 8) >> 4;
  }
  st.dir_x = dx;
  st.dir_y = dy;
  return true;
}

// SPONGE and PLASTER: follows the stroke and spends the dab countdown; answers the direction
// and its length when a dab is due.
bool dab_due(int32_t x, int32_t y, int32_t w, int32_t h, bool sponge, int32_t* dx_out, int32_t* dy_out,
             int32_t* len_out) {
  PenKernelState& st = pen_kernel_state();
  const int32_t cx = x + (w >> 1), cy = y + (h >> 1);
  // For the sponge the vertical travel is scaled by w / h, so it is measured against the stamp's
  // proportions. Unlike follow_direction, a jump does not reset the direction here; it is blended
  // in like other steps.
  int32_t dy = sponge ? (cy - st.prev_cy) * 32 * w / h : (cy - st.prev_cy) * 32;
  int32_t dx = (cx - st.prev_cx) * 32;
  st.prev_cx = cx;
  st.prev_cy = cy;
  if (st.dir_x != kPenNoDirection) {
    if (sponge) {
      dx = (dx + 3 * st.dir_x) >> 2;
      dy = (dy + 3 * st.dir_y) >> 2;
    } else {
      dx = (dx + 7 * st.dir_x) >> 3;
      dy = (dy + 7 * st.dir_y) >> 3;
    }
  }
  st.dir_x = dx;
  st.dir_y = dy;
  // Lengths up to 16, half a pixel in 1/32 units, are too short to give a heading, and they leave
  // the countdown as it is. The squares are taken in 64 bits because a jump can make them large.
  if (int64_t(dx) * dx + int64_t(dy) * dy <= 256) return false;
  const int32_t len = pen_direction_length(dx, dy, 12);
  // When a dab is due the countdown is not reloaded here; the caller must set the distance to the
  // next one, or every further step that is long enough would dab again.
  if (st.dab_countdown > uint32_t(len)) {
    st.dab_countdown -= uint32_t(len);
    return false;
  }
  *dx_out = dx;
  *dy_out = dy;
  *len_out = len;
  return true;
}

// Indexed by four random bits: a walk goes straight in 10 of 16 cases and turns by one heading to
// either side in 3 each. kTurn32 goes straight in 12 of 16.
const int8_t kTurn[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, -1, -1, -1};
const int8_t kTurn32[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, -1, -1};
// The second step of each pair in a crack, always one pixel along one axis. It is indexed by the
// draw that chose the first step, so a pair costs one draw.
const int8_t kSecondDx[8] = {0, -1, -1, 1, 0, 1, 0, 0};
const int8_t kSecondDy[8] = {-1, 0, 0, 0, 1, 0, -1, 1};

// Offsets that roughen the edges of the plaster patch. The length must remain 128, because the
// lookups wrap their index with & 127.
const uint16_t kPlasterTable[128] = {
    1257, 1124, 1344, 1545, 1815, 1434, 1225, 1417, 1162, 1180, 1130, 1217, 1065, 1062, 1435, 1724,
    1732, 1808, 1380, 1412, 933,  717,  441,  776,  508,  488,  238,  6,    570,  385,  479,  839,
    953,  780,  924,  950,  946,  1354, 1120, 1330, 1300, 1483, 1323, 1607, 1329, 1150, 1387, 1686,
    1214, 1563, 1499, 1068, 789,  954,  1290, 1114, 719,  342,  394,  101,  0,    541,  946,  1249,
    1008, 1036, 919,  1148, 1132, 1252, 1238, 804,  773,  1170, 1510, 1621, 1342, 1492, 1536, 1329,
    1438, 1084, 1015, 1333, 1562, 1331, 1046, 1371, 1184, 1312, 1653, 1630, 1669, 1876, 1694, 1953,
    1724, 1885, 1911, 2128, 1946, 1562, 1862, 2094, 1630, 1861, 1854, 1668, 1670, 1381, 1566, 1315,
    1219, 948,  682,  530,  640,  615,  381,  813,  494,  240,  339,  651,  1111, 1463, 1550, 1366};

}  // namespace

void pen_kernel_hachures(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms,
                         uint8_t v, int32_t, int32_t) {
  uint32_t r = seed_twice();
  // n is made even so that the first pass takes the start branch, which sets d and g before the
  // odd branch uses them. Each hatch then takes two counts: a start and one step.
  int32_t n = (v + ((w * h) >> 5) + 10) & ~1;
  int32_t px = 0, py = 0, g = 0;
  uint32_t d = 0;
  const bool wide = w >= 3 && h >= 3;
  auto mark = [&]() {
    if (wide) {
      // The mark is centred on (px - 1, py - 1), so these limits keep the whole 3 by 3 block
      // inside the window. It halves per step away from the centre: g = 200 gives 200, 100 beside
      // it and 50 in the corners.
      if (px < 2 || px >= w || py < 2 || py >= h || s[(py - 1) * ss + px - 1] == 0) return;
      for (int32_t b = -1; b <= 1; ++b)
        for (int32_t a = -1; a <= 1; ++a) {
          const int32_t value = g >> (std::abs(a) + std::abs(b));
          uint8_t& mb = m[(py - 1 + b) * ms + px - 1 + a];
          if (value > mb) mb = uint8_t(value);
        }
    } else if (px >= 1 && px <= w && py >= 1 && py <= h && s[(py - 1) * ss + px - 1] != 0) {
      uint8_t& mb = m[(py - 1) * ms + px - 1];
      if (g > mb) mb = uint8_t(g);
    }
  };
  while (n != 0) {
    if ((n & 1) == 0) {
      // One start in eight goes ahead; a refused one gives up both counts of its hatch, which
      // keeps n even and brings it exactly to 0.
      if (((r >> 12) & 7) != 0) {
        r = pen_random_step(r);
        n -= 2;
        continue;
      }
      px = scaled(r, w, 21);
      r = pen_random_step(r);
      py = scaled(r, h, 21);
      r = pen_random_step(r);
      d = r >> 18;
      // The level lies in the upper half of the value's range: v = 200 gives 101 to 200.
      g = scaled(r, v >> 1, 21) + (v >> 1) + 1;
      px += pen_neighbour_dx[d] * ((n - 1) >> 3);
      py += pen_neighbour_dy[d] * ((n - 1) >> 3);
    } else {
      px += pen_neighbour_dx[d];
      py += pen_neighbour_dy[d];
    }
    mark();
    --n;
  }
}

void pen_kernel_grass(const uint8_t*, uint8_t* m, int32_t w, int32_t h, int32_t, int32_t ms, uint8_t v,
                      int32_t, int32_t) {
  PenKernelState& st = pen_kernel_state();
  const uint32_t r1 = pen_random_step(st.seed);
  // Width in sixteenths of a pixel, at most about a quarter of the window: w = 32 and v = 255 give
  // up to 127, just under 8 pixels. A result of 0 means no blade, though the shared stream has
  // already moved on.
  const int32_t len = int32_t((((uint32_t(w) * r1) >> 12) * v) >> 15);
  const uint32_t r2 = pen_random_step(r1);
  st.seed = r2;
  if (len == 0) return;
  const int32_t blade = scaled(r2, h, 22) + (h >> 1);
  if (blade == 0) return;
  const uint32_t r3 = pen_random_step(r2);
  // The 1 added makes the width run out within blade rows, even when len is smaller than blade.
  const int32_t taper = len / blade + 1;
  uint32_t r = pen_random_step(r3);
  const uint8_t fill = uint8_t((r3 >> 15) | 0xC0);
  int32_t row = (h - 1) - scaled(r3, h - blade, 23);
  int32_t speed = 5 - int32_t(r >> 18);
  int32_t left = (16 * w - len) >> 1;
  int32_t width = len, t = 16, count = 1, shade_row = row;
  // Spans are kept inside the window; the blade's own arithmetic keeps them there but for
  // rounding at its last rows.
  auto span = [w](int32_t from, int32_t n, int32_t* a, int32_t* b) {
    *a = std::max(0, from);
    *b = std::min(w, from + n);
  };
  while (row >= 0) {
    const int32_t col = (((width - t) >> 1) + left) >> 4;
    // On about half the rows a second line moves up and darkens the mirrored span by a sixteenth,
    // 240 becoming 225. It lags behind the blade and only lowers what the mask already holds.
    if (r & (1u << 20)) {
      --shade_row;
      if (shade_row >= 0) {
        int32_t a, b;
        span(w - col - count, count, &a, &b);
        for (uint8_t* p = m + shade_row * ms; a < b; ++a) p[a] = uint8_t(p[a] - (p[a] >> 4));
      }
    }
    r = pen_random_step(r);
    int32_t a, b;
    span(col, count, &a, &b);
    std::fill(m + row * ms + a, m + row * ms + std::max(a, b), fill);
    width -= taper;
    // The sideways speed itself changes at random by at most one unit a row, so the blade bends
    // smoothly.
    speed += pen_neighbour_dx[r >> 18];
    left += speed;
    if (left < 0 || width + left >= 16 * w) return;
    // t is the drawn thickness. It starts at one pixel, closes an eighth of the gap to width per
    // row and follows width once that is smaller, so the blade swells from its foot and then
    // tapers. Below 16 no whole pixel is left and the blade ends.
    t = width < t ? width : (width - t + 8 * t) >> 3;
    count = t >> 4;
    --row;
    if (count <= 0) return;
  }
}

void pen_kernel_branch(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t v,
                       int32_t x, int32_t y) {
  PenKernelState& st = pen_kernel_state();
  uint32_t r = pen_random_step(st.seed);
  st.seed = r;
  const int32_t g0 = int32_t(r >> 18) + 1;
  const int32_t k = int32_t(r >> 19) + 30 - (v >> 4);
  // This faint dab, level 1 to 8, is drawn before the direction is checked, so a stamp that jumped
  // still leaves a mark.
  sampled_cells(s, m, w, h, ss, ms, k, (w - sampled_size(w, k)) >> 1, (h - sampled_size(h, k)) >> 1,
                [g0](uint8_t sample, uint8_t& mb) {
                  if (sample != 0 && g0 > mb) mb = uint8_t(g0);
                });
  if (!follow_direction(x + (w >> 1), y + (h >> 1))) return;
  const int64_t ddx = st.dir_x >> 2, ddy = st.dir_y >> 2;
  const int32_t quarter = (w * h) >> 2;
  const int32_t n = quarter == 0 ? 3 : int32_t(pen_rough_root(uint32_t(quarter))) + 3;
  // Makes the dot for j when it is large enough; answers whether it was made.
  auto dot = [&](int32_t j) {
    // d is small at both ends of the range and largest in the middle, and the sampling step
    // shrinks as d grows. With n = 16 and v = 255, k2 is 29 for j = 15 and 4 for j = 8, so the
    // middle dots are the big ones.
    const int32_t d = j <= (n >> 1) ? j + 1 : n - j;
    const uint32_t q = uint32_t((480 - v) * n) / uint32_t(d * 128);
    const int32_t k2 = int32_t(q) + 1;
    const int32_t nx = sampled_size(w, k2), ny = sampled_size(h, k2);
    if (n > 8 * (nx + ny)) return false;
    // The x offset uses the vertical direction and the y offset the horizontal one, which places
    // the dot to the side of the stroke, farther out for a larger j. A bit of r picks the side.
    const int64_t ox = (w - nx) * int64_t(j) * ddy / (16 * n), oy = (h - ny) * int64_t(j) * ddx / (16 * n);
    const bool flip = (r >> 15) & 1;
    const int64_t cx = flip ? (w >> 1) + ox : (w >> 1) - ox;
    const int64_t cy = flip ? (h >> 1) - oy : (h >> 1) + oy;
    const int32_t left = int32_t(std::clamp<int64_t>(cx - (nx >> 1), 0, w - nx));
    const int32_t top = int32_t(std::clamp<int64_t>(cy - (ny >> 1), 0, h - ny));
    // The two terms reach at most 127 each, so with the 1 added the level stays within a byte and
    // is never 0.
    const uint8_t g = uint8_t((v + 256u) * uint32_t(j) / uint32_t(4 * n) + ((v * r) >> 22) + 1);
    sampled_cells(s, m, w, h, ss, ms, k2, left, top, [g](uint8_t sample, uint8_t& mb) {
      if (sample != 0) mb = g;
    });
    return true;
  };
  for (int32_t j = n - 1;;) {
    // Each draw has one chance in 16. After a dot at an even j the draw is kept, so j - 1 passes
    // the same test and may add a dot on the same side. A dot refused as too small falls through
    // and counts as skipped.
    if (((r >> 11) & 15) == 0 && dot(j)) {
      if (j == 0) return;
      if (j & 1) r = pen_random_step(r);
      --j;
    } else if (j & 1) {
      r = pen_random_step(r);
      --j;
    } else {
      if (j == 0) return;
      r = pen_random_step(r);
      j -= 2;
    }
  }
}

void pen_kernel_leaves(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t v,
                       int32_t, int32_t) {
  uint32_t r = seed_twice();
  uint32_t a = uint32_t(w * h) >> 2, b = uint32_t(w * h);
  // Halving b for each base-4 digit of the area approximates its square root without a root
  // function: an area of 256 takes four rounds and leaves b = 16.
  while (a != 0) {
    a >>= 2;
    b >>= 1;
  }
  const int32_t n = int32_t(((v + 150u) * b) >> 10);
  for (int32_t j = n - 1; j >= 0; --j) {
    if (((r >> 12) & 7) != 0) {
      // A skipped leaf uses two draws, the same as a drawn one.
      r = draw_twice(r);
      continue;
    }
    const int32_t d = j <= (n >> 1) ? j + 1 : n - j;
    const int32_t k = int32_t(uint32_t((448 - v) * n) / uint32_t(d * 128)) + 1;
    const int32_t nx = sampled_size(w, k), ny = sampled_size(h, k);
    // The scatter range grows with j up to nearly twice the window, and the clamp gathers what
    // falls outside at the edges. Since j counts down, leaves near the centre come last and cover
    // the outer ones.
    const int32_t span_x = 2 * j * w / n;
    const int32_t left = std::clamp(((w - span_x - nx) >> 1) + scaled(r, span_x, 21), 0, w - nx);
    r = pen_random_step(r);
    const int32_t span_y = 2 * j * h / n;
    const int32_t top = std::clamp(((h - span_y - ny) >> 1) + scaled(r, span_y, 21), 0, h - ny);
    const uint8_t g = uint8_t(((v * r) >> 22) + uint32_t(v * j / (2 * n)) + 1);
    sampled_cells(s, m, w, h, ss, ms, k, left, top, [g](uint8_t sample, uint8_t& mb) {
      if (sample != 0) mb = g;
    });
    r = pen_random_step(r);
  }
}

void pen_kernel_knotty(const uint8_t*, uint8_t* m, int32_t w, int32_t h, int32_t, int32_t ms, uint8_t v,
                       int32_t x, int32_t y) {
  const int32_t k = (v >> 1) + 1;
  uint32_t count = ((uint32_t(w) * uint32_t(h) * v) >> 11) + 1;
  // Seeded by position alone, so the shared stream is not used. The result still depends on the
  // mask, because the path is chosen by the bytes already there.
  uint32_t r = pen_random_step(pen_position_seed(x, y));
  int32_t px = scaled(r, w, 21);
  r = pen_random_step(r);
  int32_t py = scaled(r, h, 21);
  int32_t hx = pen_neighbour_dx[(px + py) & 7], hy = pen_neighbour_dy[(px + py) & 7];
  auto raise = [k](uint8_t& mb) { mb = uint8_t(mb + ((k * (255 - mb)) >> 8)); };
  for (;;) {
    const int32_t x1 = px + hx, y1 = py + hy;
    if (outside(x1, y1, w, h)) return;
    r = pen_random_step(r);
    const uint32_t e = r >> 18;
    const int32_t x2 = px + pen_neighbour_dx[e], y2 = py + pen_neighbour_dy[e];
    if (outside(x2, y2, w, h)) return;
    uint8_t& m1 = m[y1 * ms + x1];
    uint8_t& m2 = m[y2 * ms + x2];
    // Of the two candidate pixels the lower one is raised and the walk moves to the higher one. A
    // tie, as on an empty mask, raises the straight-ahead pixel and takes the random step as the
    // new heading.
    if (m1 > m2) {
      raise(m2);
      px = x1;
      py = y1;
    } else {
      raise(m1);
      px = x2;
      py = y2;
      hx = pen_neighbour_dx[e];
      hy = pen_neighbour_dy[e];
    }
    if (--count == 0) return;
  }
}

void pen_kernel_fractured(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t,
                          int32_t, int32_t) {
  int32_t n = ((w * h) >> 7) + 1;
  uint32_t r = seed_twice();
  auto put = [&](int32_t px, int32_t py, int32_t shift) {
    // A shift of 8 or more leaves nothing of a byte, and the test keeps large counts from shifting
    // by more than an int holds.
    const int32_t value = shift >= 8 ? 0 : s[py * ss + px] >> shift;
    uint8_t& mb = m[py * ms + px];
    if (value != 0 && value > mb) mb = uint8_t(value);
  };
  for (;;) {
    while ((r >> 16) & 7) {
      if (n == 0) return;
      r = draw_twice(r);
      --n;
    }
    // The crack first wanders this many steps unseen, so it may start outside the window and draw
    // nothing. Both the wandering and the length shrink as n runs down.
    const int32_t steps = n + 1;
    int32_t px = scaled(r, w, 21);
    const uint32_t big_r = pen_random_step(r);
    int32_t py = scaled(big_r, h, 21);
    uint32_t heading = big_r >> 18, q = big_r;
    for (int32_t i = 0; i < steps; ++i) {
      q = pen_random_step(q);
      heading = (heading + kTurn[q >> 17]) & 7;
      px += pen_heading_dx[heading];
      py += pen_heading_dy[heading];
    }
    for (int32_t c = (steps >> 3) + 1; c > 0; --c) {
      if (outside(px, py, w, h)) break;
      // The shift falls as c counts down, so a crack brightens along its way: steps = 34 gives
      // five pairs with shifts 1, 1, 0, 0, 0.
      const int32_t shift = c >> 2;
      put(px, py, shift);
      q = pen_random_step(q);
      const uint32_t e = q >> 18;
      px += pen_neighbour_dx[e];
      py += pen_neighbour_dy[e];
      if (outside(px, py, w, h)) break;
      put(px, py, shift);
      px += kSecondDx[e];
      py += kSecondDy[e];
    }
    if (n == 0) return;
    // Continuing from big_r instead of q moves the main sequence by two draws per count, whatever
    // the length of the walk.
    r = pen_random_step(big_r);
    --n;
  }
}

void pen_kernel_trunk(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t v,
                      int32_t, int32_t) {
  uint32_t r = seed_twice();
  const int32_t total = ((w * h) >> 6) + (v >> 1) + 10;
  // n + c stays equal to total, as both change together. The smaller of them sets the stroke
  // length, so strokes are short at the start and end and longest halfway.
  int32_t n = total - 1, c = 1;
  for (;;) {
    while ((r >> 16) & 7) {
      if (n == 0) return;
      r = draw_twice(r);
      --n;
      ++c;
    }
    int32_t px = scaled(r, w, 21);
    int32_t g = v + int32_t(r >> 13) + 255;
    const uint32_t big_r = pen_random_step(r);
    int32_t py = scaled(big_r, h, 21);
    // The sum of four parts lies between 128 and 1020, so g starts at 32 to 255.
    g = (g - int32_t(big_r >> 14) + s[py * ss + px]) >> 2;
    uint32_t heading = big_r >> 18, q = big_r;
    auto walk_step = [&]() {
      q = pen_random_step(q);
      heading = (heading + kTurn[q >> 17]) & 7;
      px += pen_heading_dx[heading];
      py += pen_heading_dy[heading];
    };
    // Half of the remaining steps are walked unmarked before the stroke. With total = 100, a
    // stroke of length 1 at c = 1 has a lead of 25 steps and one of length 50 at c = 50 has none.
    for (int32_t i = ((total >> 1) - std::min(c - 1, n + 1)) >> 1; i > 0; --i) walk_step();
    const int32_t length = std::min(c, n + 1);
    // length is at least 1 because c starts at 1 and n is not negative. Rounding the step down
    // keeps g from passing 255.
    const int32_t step = (255 - g) / length;
    for (int32_t i = 0; i < length; ++i) {
      walk_step();
      if (px <= 0 || py <= 0 || px >= w || py >= h) break;
      mark4(m, ms, px, py, uint8_t(g));
      g += step;
    }
    if (n == 0) return;
    r = pen_random_step(big_r);
    --n;
    ++c;
  }
}

void pen_kernel_stripes(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t v,
                        int32_t, int32_t) {
  uint32_t r = seed_twice();
  int32_t count = (v >> 1) + ((w * h) >> 6) + 10;
  while ((r >> 16) & 3) {
    if (--count == 0) return;
    r = draw_twice(r);
  }
  for (;;) {
    int32_t px = scaled(r, w, 21);
    r = pen_random_step(r);
    int32_t py = scaled(r, h, 21);
    r = pen_random_step(r);
    const uint8_t g = uint8_t(scaled(r, v >> 1, 21) + (v >> 1) + 1);
    for (;;) {
      // Outside the window or the footprint the dot is only left out; the walk goes on and may
      // come back, still using up the count.
      if (px > 0 && px < w && py > 0 && py < h && s[py * ss + px] != 0) mark4(m, ms, px, py, g);
      if (--count == 0) return;
      // A stripe ends with one chance in four after each dot, and the next begins at once without
      // the skipping done before the first.
      if (((r >> 16) & 3) == 0) break;
      r = pen_random_step(r);
      const uint32_t e = r >> 18;
      px += pen_neighbour_dx[e];
      py += pen_neighbour_dy[e];
    }
  }
}

void pen_kernel_litter(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t v,
                       int32_t, int32_t) {
  const int32_t total = ((w * h) >> 8) + (v >> 4) + 6;
  int32_t b = total, n = total - 1;
  uint32_t r = seed_twice();
  for (;;) {
    while ((r >> 16) & 1) {
      if (n == 0) return;
      r = draw_twice(r);
      --n;
      --b;
    }
    int32_t px = scaled(r, w, 21);
    const uint32_t big_r = pen_random_step(r);
    int32_t py = scaled(big_r, h, 21);
    const int32_t s0 = s[py * ss + px];
    // b stays n + 1. With total = 37 the length is 19 at b = 37, 25 at b = 28 and 1 at b = 1, so
    // pieces first grow and then shrink.
    const int32_t length = b - total / (total - n + 1);
    uint32_t heading = big_r >> 16, q = big_r;
    auto walk_step = [&]() {
      q = pen_random_step(q);
      // The heading has 32 positions but only its upper three bits choose the step, so several
      // turns the same way are needed before the line bends.
      heading = (heading + kTurn32[q >> 17]) & 31;
      px += pen_heading_dx[heading >> 2];
      py += pen_heading_dy[heading >> 2];
    };
    for (int32_t i = (total - length) >> 1; i > 0; --i) walk_step();
    const uint8_t g = uint8_t((((3 * s0 + 256) >> 2) - b) | 1);
    for (int32_t i = std::max(length, 1); i > 0; --i) {
      walk_step();
      if (px <= 0 || py <= 0 || px >= w || py >= h) break;
      mark4(m, ms, px, py, g);
    }
    if (n == 0) return;
    r = pen_random_step(big_r);
    --n;
    --b;
  }
}

void pen_kernel_splash(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t v,
                       int32_t, int32_t) {
  PenKernelState& st = pen_kernel_state();
  uint32_t seed = st.seed;
  // The stream moves on by one to four pairs of draws, depending on its own top bits.
  for (uint32_t times = (seed >> 19) + 1; times > 0; --times) seed = draw_twice(seed);
  st.seed = seed;
  uint32_t r = seed;
  int32_t n = ((w * h) >> 8) + (v >> 2);
  for (;;) {
    while ((r >> 12) & 63) {
      if (n == 0) return;
      r = draw_twice(r);
      --n;
    }
    do {
      const uint32_t a = (r ^ seed) >> 19;
      const uint32_t e = (r + ((255u - v) << 14)) >> 18;
      // The sampling step grows as n runs out, so later copies are smaller. With e = 3 and a = 2,
      // k is 9 at n = 63 and 57 at n = 0.
      const uint32_t q = (e + 5) * (uint32_t(n) + a + 5) / uint32_t(n + 1);
      const int32_t k = int32_t(q) + 1;
      const uint32_t r1 = pen_random_step(r);
      r = pen_random_step(r1);
      const int32_t left = scaled(r1, w - sampled_size(w, k), 21), top = scaled(r, h - sampled_size(h, k), 21);
      sampled_cells(s, m, w, h, ss, ms, k, left, top, [](uint8_t sample, uint8_t& mb) {
        if (sample > mb) mb = sample;
      });
      if (n == 0) return;
      --n;
    } while (((r >> 12) & 63) == 0);
  }
}

void pen_kernel_sponge(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t v,
                       int32_t x, int32_t y) {
  int32_t dx, dy, len;
  if (!dab_due(x, y, w, h, true, &dx, &dy, &len)) return;
  PenKernelState& st = pen_kernel_state();
  const uint32_t c = pen_random_step(pen_position_seed(x, y));
  // The next dab follows after 3w + 1 to 4w units of 1/32 pixel: for w = 32, after about 3 to 4
  // pixels.
  st.dab_countdown = uint32_t(4 * w) - uint32_t((uint64_t(c >> 4) * uint32_t(w)) >> 17);
  const int64_t wl = int64_t(w) * len, lh = int64_t(len) * h;
  // These factors project a point onto the stroke (a1, b1) and across it (a2, b2), each axis
  // divided by the stamp size, so that half a window along one axis comes to about 16384.
  const int64_t a1 = dx * 32768LL / wl, a2 = dy * 32768LL / wl;
  const int64_t b1 = dy * 32768LL / lh, b2 = dx * 32768LL / lh;
  const int32_t nx = (w + 31) >> 5, ny = (h + 31) >> 5;
  // Centres the samples taken every 32 pixels: w = 64 reads columns 16 and 48.
  const int32_t sx0 = (w + 32 - 32 * nx) >> 1, sy0 = (h + 32 - 32 * ny) >> 1;
  const int32_t add = (v >> 2) + 4;
  uint32_t r = pen_random_step(c);
  const uint32_t dabs = v + (r >> 12) + 200;
  for (uint32_t i = 0; i < dabs; ++i) {
    r = pen_random_step(r);
    const int32_t px = scaled(r, w - nx, 21) - (w >> 1);
    r = pen_random_step(r);
    const int32_t py = scaled(r, h - ny, 21) - (h >> 1);
    r = pen_random_step(r);
    const int64_t a = std::llabs(a1 * px + b1 * py) + (r >> 11) + (c >> 9);
    r = pen_random_step(r);
    const int64_t b = std::llabs(a2 * px - b2 * py) + (r >> 10);
    // The limits leave a band that is narrow along the stroke and wide across it. The random
    // amounts fray its edges, while c >> 9 narrows the band for the whole dab.
    if (a > 6143 || b > 15359) continue;
    uint8_t* block = m + (py + (h >> 1)) * ms + px + (w >> 1);
    for (int32_t row = 0; row < ny; ++row)
      for (int32_t col = 0; col < nx; ++col) {
        uint8_t& mb = block[row * ms + col];
        mb = uint8_t(std::min(255, (s[(sy0 + 32 * row) * ss + sx0 + 32 * col] >> 1) + add + mb));
      }
  }
}

void pen_kernel_plaster(const uint8_t*, uint8_t* m, int32_t w, int32_t h, int32_t, int32_t ms, uint8_t v,
                        int32_t x, int32_t y) {
  int32_t dx, dy, len;
  if (!dab_due(x, y, w, h, false, &dx, &dy, &len)) return;
  PenKernelState& st = pen_kernel_state();
  const uint32_t c = draw_twice(pen_position_seed(x, y));
  // The next patch is due after 2w to 6w - 1 units of 1/32 pixel, from 2 to just under 6 pixels
  // for w = 32.
  st.dab_countdown = uint32_t((uint64_t(c >> 3) * uint32_t(w)) >> 16) + uint32_t(2 * w);
  const int64_t wl = int64_t(w) * len, hl = int64_t(h) * len;
  const int64_t a1 = (dx * 32768LL + wl / 2) / wl, a2 = (dy * 32768LL + wl / 2) / wl;
  const int64_t b1 = (dy * 32768LL + hl / 2) / hl, b2 = (dx * 32768LL + hl / 2) / hl;
  const int32_t strength = (v >> 2) + 1;
  const int32_t x0 = w - (w >> 1) - 1, y0 = h - (h >> 1) - 1;
  for (int32_t j = 0; j < h; ++j) {
    uint8_t* row = m + j * ms;
    for (int32_t i = 0; i < w; ++i) {
      const int32_t mb = row[i];
      // A full byte must be skipped, since the 1 added below would wrap it to 0.
      if (mb == 255) continue;
      const int64_t px = x0 - i, py = j - y0;
      const int64_t u = a2 * px + b2 * py, vv = a1 * px - b1 * py;
      // The edge offset is looked up by the position along the other axis. Opposite edges read the
      // table 64 entries apart and c shifts both, so neither the two sides nor patches at
      // different places need match.
      const int64_t big_j = std::llabs(u) + kPlasterTable[(c + ((vv + (u < 0 ? 0x8000 : 0xC000)) >> 8)) & 127];
      if (big_j > 15359) continue;
      const int64_t big_k = std::llabs(vv) + kPlasterTable[(c + ((u + (vv < 0 ? 0x8000 : 0xC000)) >> 8)) & 127];
      if (big_k > 8191) continue;
      // Both ramps join their flat part without a step: nn falls from 255 at 6144 to 0 at 8191,
      // and pp from 256 at 13312 to 1 at 15359.
      const int64_t nn = big_k <= 6143 ? 255 : 1023 - (big_k >> 3);
      const int64_t pp = big_j <= 13311 ? 256 : 1920 - (big_j >> 3);
      int64_t a = (pp * nn) >> 8;
      a = (a * strength) >> 8;
      a = (a * (254 - mb)) >> 8;
      // Inside the patch a byte rises by at least 1, even where a is 0. An empty pixel in the
      // middle with v = 255 goes to 63, and 254 goes to 255.
      row[i] = uint8_t(mb + 1 + a);
    }
  }
}
