// The radial blur: the reach and fades of a call, the border walk, the clipped Bresenham ray,
// and the streak rules of the in-place and the two-picture forms.
#include "raster/radial_blur.h"

#include <algorithm>
#include <cstdlib>

#include "raster/pixel_rules.h"
#include "raster/square_table.h"

using namespace tamlo::rules;

namespace {

// A centre further out than this is taken at this distance: the rays' directions barely change,
// and every product of the clipping arithmetic stays within 64 bits.
constexpr int64_t kCentreFarthest = int64_t(1) << 30;

// The fades a step takes off a streak value R (alpha in the top byte, 24 fraction bits).
struct Fades {
  uint64_t along_x, along_y, diagonal;
};

Fades fades_of(int64_t aspect, int32_t strength, int64_t reference_width, int64_t reference_height) {
  const int64_t g = strength == 0 ? 1 : std::abs(int64_t(strength));
  aspect = std::clamp<int64_t>(aspect, 0, 65535);
  reference_width = std::max<int64_t>(reference_width, 1);
  reference_height = std::max<int64_t>(reference_height, 1);
  const int64_t base = (262144 / g) << 9;
  const int64_t th = std::min<int64_t>((((((aspect << 12) / (65536 - aspect)) << 6) / g) << 9) / reference_width, 65535);
  const int64_t tv = std::min<int64_t>(base / reference_height, 65535);
  // The diagonal fade is the mean of the two straight ones times the square root of 2; it is
  // kept in 64 bits, since in 32 it would wrap for strong fades and let a streak run on.
  return {uint64_t(th) << 16, uint64_t(tv) << 16, uint64_t(th + tv) * 46336};
}

// The share of a pixel's alpha that enters a streak.
int share_of(int s, int32_t kind) {
  if (kind == 0) return s;
  if (kind == 1) return s - (s >> 2);
  return s - (s >> 1);
}

// A rectangle of pixels [x0, x1) x [y0, y1).
struct Box {
  int64_t x0, y0, x1, y1;
  bool holds(int64_t x, int64_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

enum Move { kFirst, kAlongX, kAlongY, kDiagonal };

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// The steps k (0 to major) at which a line's minor coordinate, start + sign * n_k with
// n_k = (major / 2 + k * minor) / major, lies in [low, high]: narrows [*first, *last].
void clip_minor(int64_t start, int64_t sign, int64_t low, int64_t high, int64_t major, int64_t minor,
                int64_t* first, int64_t* last) {
  int64_t nl, nh;  // the range of n_k
  if (sign >= 0) {
    nl = low - start, nh = high - start;
  } else {
    nl = start - high, nh = start - low;
  }
  if (sign == 0 || minor == 0) {
    if (nl > 0 || nh < 0) *last = -1;
    return;
  }
  const int64_t half = major >> 1;
  if (nh < 0) {
    *last = -1;
    return;
  }
  if (nl > 0) *first = std::max(*first, ceil_div(nl * major - half, minor));
  *last = std::min(*last, floor_div((nh + 1) * major - half - 1, minor));
}

// The steps at which the major coordinate start + sign * k lies in [low, high].
void clip_major(int64_t start, int64_t sign, int64_t low, int64_t high, int64_t* first, int64_t* last) {
  if (sign > 0) {
    *first = std::max(*first, low - start);
    *last = std::min(*last, high - start);
  } else {
    *first = std::max(*first, start - high);
    *last = std::min(*last, start - low);
  }
}

// Visits the pixels of the Bresenham line from (x0, y0) to (x1, y1) that lie in the box, in
// order, with the move that led to each (kFirst for the first one visited). The error term is
// advanced arithmetically to the first pixel inside.
template <class Visit>
void trace_ray(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const Box& box, Visit&& visit) {
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const bool x_major = std::abs(dx) >= std::abs(dy);
  const int64_t major = x_major ? std::abs(dx) : std::abs(dy);
  const int64_t minor = x_major ? std::abs(dy) : std::abs(dx);
  const int64_t sx = dx > 0 ? 1 : dx < 0 ? -1 : 0, sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
  if (major == 0) {
    if (box.holds(x0, y0)) visit(x0, y0, kFirst);
    return;
  }
  int64_t first = 0, last = major;
  if (x_major) {
    clip_major(x0, sx, box.x0, box.x1 - 1, &first, &last);
    clip_minor(y0, sy, box.y0, box.y1 - 1, major, minor, &first, &last);
  } else {
    clip_major(y0, sy, box.y0, box.y1 - 1, &first, &last);
    clip_minor(x0, sx, box.x0, box.x1 - 1, major, minor, &first, &last);
  }
  if (first > last) return;
  const int64_t half = major >> 1;
  int64_t n = (half + first * minor) / major;
  int64_t error = half + first * minor - n * major;
  Move move = kFirst;
  for (int64_t k = first;; ++k) {
    const int64_t a = x_major ? x0 + sx * k : x0 + sx * n;
    const int64_t b = x_major ? y0 + sy * n : y0 + sy * k;
    visit(a, b, move);
    if (k == last) return;
    error += minor;
    if (error >= major) {
      error -= major;
      ++n;
      move = kDiagonal;
    } else {
      move = x_major ? kAlongX : kAlongY;
    }
  }
}

// Calls ray_to(x, y) for each border pixel of the box, top side rightwards, right side
// downwards, bottom side leftwards, left side upwards. A side that faces the centre from
// outside is left out, and the side before it then runs on to its far corner.
template <class RayTo>
void walk_border(const Box& box, int64_t cx, int64_t cy, RayTo&& ray_to) {
  const int64_t l = box.x0, t = box.y0, r = box.x1 - 1, b = box.y1 - 1;
  struct Side {
    int64_t x, y, ex, ey, dx, dy;
    bool out;
  } sides[4] = {
      {l, t, r, t, 1, 0, cy < t},
      {r, t, r, b, 0, 1, cx > r},
      {r, b, l, b, -1, 0, cy > b},
      {l, b, l, t, 0, -1, cx < l},
  };
  for (int i = 0; i < 4; ++i) {
    const Side& s = sides[i];
    if (s.out) continue;
    int64_t x = s.x, y = s.y;
    ray_to(x, y);
    for (;;) {
      x += s.dx, y += s.dy;
      const bool at_end = x == s.ex + s.dx && y == s.ey + s.dy;
      const bool corner = x == s.ex && y == s.ey;
      if (at_end || (corner && !sides[(i + 1) % 4].out)) break;
      ray_to(x, y);
    }
  }
}

// One ray from the centre to a border pixel (outward) or back (inward).
template <class Visit>
void ray(int64_t cx, int64_t cy, int64_t bx, int64_t by, bool outward, const Box& clip, Visit&& visit) {
  if (outward) {
    trace_ray(cx, cy, bx, by, clip, visit);
  } else {
    trace_ray(bx, by, cx, cy, clip, visit);
  }
}

// The streak value R after a move: less the move's fade, 0 at the least.
uint64_t faded(uint64_t r, Move move, const Fades& f) {
  const uint64_t fade = move == kAlongX ? f.along_x : move == kAlongY ? f.along_y : move == kDiagonal ? f.diagonal : 0;
  return r > fade ? r - fade : 0;
}

// The screen of a streak of alpha a with a share s: s * (255 - a) / 255 more alpha.
uint64_t screened(uint64_t r, int s, const uint8_t* sq) {
  const int a = int(r >> 24);
  const uint64_t v = r + (uint64_t(square_product(sq, s, 255 - a)) << 24);
  return std::min<uint64_t>(v, 0xFFFFFFFFu);
}

}  // namespace

void radial_blur(uint32_t* p, int64_t centre_x, int64_t centre_y, int32_t width, int32_t height,
                 int32_t reference_width, int32_t reference_height, int64_t aspect, int32_t strength, int32_t kind) {
  if (width < 1 || height < 1) return;
  const int64_t n = int64_t(width) * height;
  // The red byte becomes the pixel's alpha, the source of every streak from here on. Words of
  // alpha 0 become the transparent pixel at once, so that none a ray misses is left a non-pixel.
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t a = alpha_of(p[i]);
    p[i] = a == 0 ? kPixelTransparent : (p[i] & 0xFF00FFFFu) | a << 16;
  }
  const Fades fades = fades_of(aspect, strength, reference_width, reference_height);
  const uint8_t* sq = square_table();
  const int64_t cx = std::clamp(centre_x, -kCentreFarthest, kCentreFarthest);
  const int64_t cy = std::clamp(centre_y, -kCentreFarthest, kCentreFarthest);
  const Box box{0, 0, width, height};
  walk_border(box, cx, cy, [&](int64_t bx, int64_t by) {
    uint64_t r = 0;
    ray(cx, cy, bx, by, strength >= 0, box, [&](int64_t x, int64_t y, Move move) {
      r = faded(r, move, fades);
      uint32_t& px = p[y * width + x];
      const int s = red_of(px);
      if (r == 0) {
        if (s == 0) {
          px = kPixelTransparent;
          return;
        }
        r = uint64_t(share_of(s, kind)) << 24;
      } else if (s != 0) {
        r = screened(r, share_of(s, kind), sq);
      }
      px = r >= (1u << 24) ? with_alpha(px, uint32_t(r >> 24)) : kPixelTransparent;
    });
  });
}

void radial_blur_two_images(const uint32_t* source, uint32_t* destination, int64_t centre_x, int64_t centre_y,
                            int64_t offset_x, int64_t offset_y, int32_t destination_width,
                            int32_t destination_height, int32_t source_width, int32_t source_height,
                            int64_t aspect, int32_t strength, int32_t kind) {
  if (destination_width < 1 || destination_height < 1) return;
  const Fades fades = fades_of(aspect, strength, destination_width, destination_height);
  const uint8_t* sq = square_table();
  const int64_t cx = std::clamp(centre_x, -kCentreFarthest, kCentreFarthest);
  const int64_t cy = std::clamp(centre_y, -kCentreFarthest, kCentreFarthest);
  const int64_t ox = std::clamp(offset_x, -kCentreFarthest, kCentreFarthest);
  const int64_t oy = std::clamp(offset_y, -kCentreFarthest, kCentreFarthest);
  // Everything in destination pixels: the destination, the source under it, and the box both
  // lie in, to which rays are clipped (a streak fades on between the two).
  const Box dest{0, 0, destination_width, destination_height};
  const bool has_source = source_width > 0 && source_height > 0;
  const Box src{-ox, -oy, -ox + std::max(source_width, 0), -oy + std::max(source_height, 0)};
  const Box clip = has_source ? Box{std::min(dest.x0, src.x0), std::min(dest.y0, src.y0), std::max(dest.x1, src.x1),
                                    std::max(dest.y1, src.y1)}
                              : dest;
  // Outward rays run to the destination's border; inward ones come from the source's border,
  // so that they gather everything that streaks into the destination.
  const bool outward = strength >= 0;
  if (!outward && !has_source) return;
  walk_border(outward ? dest : src, cx, cy, [&](int64_t bx, int64_t by) {
    uint64_t r = 0;
    int colour[3] = {0, 0, 0};
    ray(cx, cy, bx, by, outward, clip, [&](int64_t x, int64_t y, Move move) {
      r = faded(r, move, fades);
      const uint32_t sp = src.holds(x, y) ? source[(y + oy) * source_width + (x + ox)] : 0;
      const int s = int(alpha_of(sp));
      if (s != 0) {
        const int share = share_of(s, kind);
        const int channel[3] = {red_of(sp), green_of(sp), blue_of(sp)};
        if (r == 0) {
          r = uint64_t(share) << 24;
          for (int i = 0; i < 3; ++i) colour[i] = channel[i];
        } else {
          r = screened(r, share, sq);
          for (int i = 0; i < 3; ++i) colour[i] += square_product(sq, share, channel[i] - colour[i]);
        }
      }
      if (r < (1u << 24) || !dest.holds(x, y)) return;
      uint32_t& d = destination[y * destination_width + x];
      if (r > d) d = pack(uint32_t(r >> 24), colour[0], colour[1], colour[2]);
    });
  });
}
