// The footprint kernels: maximum, saturating add, airbrush spray, shade, the direction ramp of
// GRADIENT, fur, the chalk walks, dry brush, and the reduced copies of SPOTS, BLOBS and SMOKE.
#include <algorithm>
#include <cstdlib>

#include "paint/pen_kernels.h"

namespace {

// (r * size) >> shift as the unsigned 32-bit product.
inline int32_t scaled(uint32_t r, int32_t size, int32_t shift) { return int32_t((r * uint32_t(size)) >> shift); }

// The walk of the chalk kernels: random restarts every 32 steps or when it leaves the window,
// a mark at every step inside it.
template <typename Mark>
void chalk_walk(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms,
                int32_t x, int32_t y, uint32_t count, uint32_t& r, Mark&& mark) {
  // The seed depends only on the stamp position, so a stamp repeated at one place walks the same
  // path and leaves the shared stream alone. The start falls in the middle half of the window: w =
  // 16 gives 4 to 11.
  r = pen_random_step(pen_random_step(pen_position_seed(x, y)));
  int32_t px = scaled(r, w, 22) + (w >> 2);
  r = pen_random_step(r);
  int32_t py = scaled(r, h, 22) + (h >> 2);
  for (;;) {
    // The count must be at least 1 on entry, since the unsigned decrement would wrap from 0. The
    // exit sits in the restart branch because 0 is also a multiple of 32. A restart uses up a step
    // without marking.
    --count;
    if (count % 32 == 0 || px < 0 || py < 0 || px >= w || py >= h) {
      if (count == 0) return;
      r = pen_random_step(r);
      px = scaled(r, w, 21);
      r = pen_random_step(r);
      py = scaled(r, h, 21);
    } else if (s[py * ss + px] != 0) {
      mark(s[py * ss + px], m[py * ms + px]);
    }
    r = pen_random_step(r);
    const uint32_t d = r >> 18;
    px += pen_neighbour_dx[d];
    py += pen_neighbour_dy[d];
  }
}

// Shared sampling of SPOTS and SMOKE: a copy of the stamp sampled every step pixels at a random
// offset; combine(sample, mask byte, dec).
template <typename Combine>
void reduced_copy(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t v,
                  Combine&& combine) {
  PenKernelState& st = pen_kernel_state();
  // Only this first draw is stored back; the next three are local, so a stamp moves the shared
  // stream by one step.
  const uint32_t r = pen_random_step(st.seed);
  st.seed = r;
  // A weaker value makes a coarser, smaller copy: v = 255 gives steps of 2 to 5, v = 0 steps of 5
  // to 9.
  const int32_t k = int32_t((((255u - v) << 13) + r) >> 19);
  const int32_t step = k + 2;
  const int32_t nx = (w + step - 1) / step, ny = (h + step - 1) / step;
  const uint32_t r1 = pen_random_step(r), r2 = pen_random_step(r1), r3 = pen_random_step(r2);
  const int32_t ox = scaled(r1, w - nx, 21), oy = scaled(r2, h - ny, 21);
  const int32_t dec = int32_t(r3 >> 14);
  for (int32_t row = 0; row < ny; ++row)
    for (int32_t col = 0; col < nx; ++col)
      combine(int32_t(s[row * step * ss + col * step]), m[(oy + row) * ms + ox + col], dec);
}

}  // namespace

void pen_kernel_max(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t,
                    int32_t, int32_t) {
  for (int32_t j = 0; j < h; ++j, s += ss, m += ms)
    for (int32_t i = 0; i < w; ++i) m[i] = std::max(m[i], s[i]);
}

void pen_kernel_add(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t,
                    int32_t, int32_t) {
  for (int32_t j = 0; j < h; ++j, s += ss, m += ms)
    for (int32_t i = 0; i < w; ++i)
      if (s[i] != 0) m[i] = uint8_t(std::min(255, m[i] + s[i]));
}

void pen_kernel_spray(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t v,
                      int32_t, int32_t) {
  PenKernelState& st = pen_kernel_state();
  // The value scales the number of dots from half the rough root at v = 0 to nearly all of it at v
  // = 255; the draw below adds up to 3 more.
  uint32_t count = (pen_rough_root(uint32_t(std::max(w, h))) * (v + 256u)) >> 9;
  uint32_t r = pen_random_step(st.seed);
  st.seed = r;
  count += r >> 19;
  for (uint32_t n = 0; n < count; ++n) {
    r = pen_random_step(r);
    const int32_t i = scaled(r, w, 21);
    r = pen_random_step(r);
    const int32_t j = scaled(r, h, 21);
    m[j * ms + i] = std::max(m[j * ms + i], s[j * ss + i]);
  }
  if (count != 0) st.seed = r;
}

// Raises a lower mask byte by a 64th of its distance to the footprint, rounded down, so it stops
// once fewer than 64 levels remain: under a footprint of 255 the mask climbs to 192 and stays
// there.
void pen_kernel_shade(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t,
                      int32_t, int32_t) {
  for (int32_t j = 0; j < h; ++j, s += ss, m += ms)
    for (int32_t i = 0; i < w; ++i)
      if (s[i] > m[i]) m[i] = uint8_t((s[i] + 63 * m[i]) >> 6);
}

void pen_kernel_gradient(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms,
                         uint8_t v, int32_t x, int32_t y) {
  PenKernelState& st = pen_kernel_state();
  const int32_t cx = x + (w >> 1), cy = y + (h >> 1);
  int32_t dx = cx - st.prev_cx, dy = cy - st.prev_cy;
  // The centre is stored before the jump test, so the stamp after a jump measures its step from
  // here.
  st.prev_cx = cx;
  st.prev_cy = cy;
  if (std::abs(dx) > 1 || std::abs(dy) > 1) {
    st.dir_x = kPenNoDirection;
    return;
  }
  dx *= 32;
  dy *= 32;
  // After a jump the first step is taken whole; later ones count for an eighth against the old
  // direction, which steadies the ramp.
  if (st.dir_x != kPenNoDirection) {
    dx = (dx + 7 * st.dir_x) >> 3;
    dy = (dy + 7 * st.dir_y) >> 3;
  }
  st.dir_x = dx;
  st.dir_y = dy;
  if (dx * dx + dy * dy == 0) return;
  const int32_t r = pen_direction_length(dx, dy, 1);
  // The ramp is in sixteenths of a level and runs across the stroke, with v / 2 at the centre.
  // Moving right with v = 255, h = 16 and a length of 32, t is 0 and u is -207, so the rows fall
  // from 231 at the top to 36 at the bottom.
  const int32_t t = dy * 13 * v / (w * r);
  const int32_t u = dx * 13 * v / (r * -h);
  int32_t row_start = 8 * v - (w >> 1) * t - (h >> 1) * u;
  for (int32_t j = 0; j < h; ++j, s += ss, m += ms, row_start += u) {
    int32_t acc = row_start;
    for (int32_t i = 0; i < w; ++i, acc += t) {
      if (s[i] == 0 || acc <= 15) continue;
      const uint8_t level = uint8_t(acc >> 4);
      if (level > m[i]) m[i] = level;
    }
  }
}

void pen_kernel_fur(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t v,
                    int32_t, int32_t) {
  PenKernelState& st = pen_kernel_state();
  st.seed = pen_random_step(pen_random_step(st.seed));
  const uint32_t base = ((pen_rough_root(uint32_t(w * h)) * (v + 256u)) >> 9) + 1;
  int32_t i = int32_t(base >> 2);
  const int32_t end = int32_t(base) + i;
  int32_t l = int32_t(base);
  uint32_t r = st.seed;
  // l equals end - i, so the dots fade as they spread out from the centre. With base 20, i runs
  // from 5 to 24 and the factor l / end falls from 20/25 to 1/25.
  for (bool first = true; i < end; ++i, --l, first = false) {
    if (!first) r = pen_random_step(r);
    const uint32_t rx = r;
    r = pen_random_step(r);
    const int32_t col = (w * ((int32_t(rx >> 13) - 128) * i / end + 128)) >> 8;
    const int32_t row = (h * ((int32_t(r >> 13) - 128) * i / end + 128)) >> 8;
    const int32_t value = s[row * ss + col] * l / end;
    if (value > m[row * ms + col]) m[row * ms + col] = uint8_t(value);
  }
}

void pen_kernel_chalk(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t v,
                      int32_t x, int32_t y) {
  const uint32_t count = ((uint32_t(w) * uint32_t(h) * v) >> 9) + 17;
  const int32_t k = (v >> 1) + 1;
  uint32_t r;
  chalk_walk(s, m, w, h, ss, ms, x, y, count, r, [k](uint8_t sb, uint8_t& mb) {
    const int32_t a = (sb * k) >> 8;
    mb = uint8_t(mb + ((a * (256 - mb)) >> 8));
  });
}

void pen_kernel_hard_chalk(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms,
                           uint8_t v, int32_t x, int32_t y) {
  const uint32_t count = ((uint32_t(w) * uint32_t(h) * v) >> 8) + 17;
  const int32_t k = (v >> 3) + 171;
  uint32_t r;
  chalk_walk(s, m, w, h, ss, ms, x, y, count, r, [k, &r](uint8_t sb, uint8_t& mb) {
    r = pen_random_step(r);
    // The mark is made with a chance of sb / 256, so weak footprint cells get fewer marks. Those
    // made are lifted towards 255 by a random shift: sb = 55 becomes 255, 155, 105 or 80.
    if ((r >> 13) >= sb) return;
    const int32_t t = sb + ((255 - sb) >> (r % 4));
    const int32_t a = (t * k) >> 8;
    mb = uint8_t(mb + ((a * (256 - mb)) >> 8));
  });
}

void pen_kernel_drybrush(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms,
                         uint8_t v, int32_t, int32_t) {
  // A dot covers 3 by 3 pixels from its top-left cell, so smaller windows have no room and the
  // ranges w - 2 and h - 2 need this test.
  if (w < 3 || h < 3) return;
  PenKernelState& st = pen_kernel_state();
  const uint32_t r1 = pen_random_step(st.seed);
  const uint32_t count = (((v + 256u) * pen_rough_root(uint32_t(w * h))) >> (8 + (r1 >> 20))) + 1;
  uint32_t r = pen_random_step(r1);
  st.seed = r;
  for (uint32_t n = 0; n < count; ++n) {
    const uint32_t r2 = pen_random_step(r);
    const int32_t i = scaled(r, w - 2, 21), j = scaled(r2, h - 2, 21);
    const int32_t full = s[j * ss + i], half = full >> 1, three = full - (full >> 2);
    const int32_t pattern[3][3] = {{half, three, half}, {three, full, three}, {half, three, half}};
    for (int32_t b = 0; b < 3; ++b)
      for (int32_t a = 0; a < 3; ++a) {
        uint8_t& mb = m[(j + b) * ms + i + a];
        if (pattern[b][a] > mb) mb = uint8_t(pattern[b][a]);
      }
    r = pen_random_step(r2);
  }
}

void pen_kernel_spots(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t v,
                      int32_t, int32_t) {
  reduced_copy(s, m, w, h, ss, ms, v, [](int32_t sample, uint8_t& mb, int32_t dec) {
    // One dec dims the whole copy; a sample below it turns negative and fails the comparison.
    const int32_t value = sample - dec;
    if (value > mb) mb = uint8_t(value);
  });
}

void pen_kernel_smoke(const uint8_t* s, uint8_t* m, int32_t w, int32_t h, int32_t ss, int32_t ms, uint8_t v,
                      int32_t, int32_t) {
  reduced_copy(s, m, w, h, ss, ms, v, [](int32_t sample, uint8_t& mb, int32_t) {
    // The rise is a 32nd of the distance, rounded down, so repeated stamps under a sample of 255
    // level off at 224.
    if (sample > mb) mb = uint8_t((sample + 31 * mb) >> 5);
  });
}
