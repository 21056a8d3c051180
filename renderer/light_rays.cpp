// Light rays. One ray goes from the light to each pixel of the region's border (the sides that
// face the light left out), walked with the Bresenham rule; the part of a ray before it reaches
// the box that holds the target and the picture can neither pick up nor write anything, so the
// walk starts where it enters that box.
#include "renderer/light_rays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "renderer/placement.h"

namespace {

using I = int64_t;
using U = uint64_t;

constexpr I kFarthest = I{1} << 40;  // a light farther away than this is moved in to it
constexpr U kStrongest = 4294967295u;

struct Box {
  I x0, y0, x1, y1;  // inclusive
};

struct RayJob {
  const Pixel16* picture;
  Pixel16* target;
  RayRectangle place;
  I picture_width;
  I width, height;
  Box reach;  // the target, the picture and the region together
  double ex, ey, k;
  bool colour;
};

// Carries the ray (strength a, colour) over one position.
struct Ray {
  U a = 0;
  I colour[3] = {0, 0, 0};
};

void pick_up(const RayJob& job, Ray& ray, I x, I y) {
  const RayRectangle& r = job.place;
  if (x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1) return;
  const Pixel16& p = job.picture[(y - r.y0) * job.picture_width + (x - r.x0)];
  if (p.a == 0) return;
  const I words[3] = {p.r, p.g, p.b};
  if (ray.a == 0) {
    ray.a = U{p.a} << 16;
    for (int c = 0; c < 3; ++c) ray.colour[c] = words[c];
    return;
  }
  ray.a = kStrongest - (65535 - U{p.a}) * (65535 - (ray.a >> 16));
  for (int c = 0; c < 3; ++c) ray.colour[c] += ((words[c] - ray.colour[c]) * (p.a >> 1)) >> 15;
}

void lay(const RayJob& job, const Ray& ray, I x, I y) {
  if (x < 0 || x >= job.width || y < 0 || y >= job.height || ray.a < 65536) return;
  const I a = static_cast<I>(ray.a >> 16);
  Pixel16& t = job.target[y * job.width + x];
  if (!job.colour) {
    t.a = static_cast<uint16_t>(std::max<I>(t.a, a));
    return;
  }
  if (t.a == 65535) return;
  if (t.a == 0) {
    t = {static_cast<uint16_t>(a), static_cast<uint16_t>(ray.colour[0]), static_cast<uint16_t>(ray.colour[1]),
         static_cast<uint16_t>(ray.colour[2])};
    return;
  }
  // The target's colour lies over the ray's.
  const I old = t.a >> 1;
  const I k = (old * 65535) / (a + (((65535 - a) * old) >> 15));
  uint16_t* words[3] = {&t.r, &t.g, &t.b};
  for (int c = 0; c < 3; ++c)
    *words[c] = static_cast<uint16_t>(ray.colour[c] + (((I{*words[c]} - ray.colour[c]) * k) >> 15));
  t.a = static_cast<uint16_t>(std::max<I>(t.a, a));
}

// The ray from the light to (ex, ey), which lies on the region's border.
void cast(const RayJob& job, I lx, I ly, I ex, I ey) {
  const I dx = ex - lx, dy = ey - ly, adx = std::llabs(dx), ady = std::llabs(dy);
  U d1 = 0;
  if (adx + ady > 0) {
    const double q = std::sqrt(double(dx) * double(dx) * job.ex + double(dy) * double(dy) * job.ey) * job.k /
                     static_cast<double>(adx + ady);
    d1 = q > double(kStrongest) ? kStrongest : static_cast<U>(q);
  }
  const U d2 = d1 >= kStrongest ? kStrongest : 2 * d1;
  const bool x_major = adx >= ady;
  const I major = x_major ? adx : ady, minor = x_major ? ady : adx;
  const I sx = dx >= 0 ? 1 : -1, sy = dy >= 0 ? 1 : -1;
  // Steps before the major coordinate enters the reach box.
  const I start = x_major ? lx : ly, step = x_major ? sx : sy;
  const I low = x_major ? job.reach.x0 : job.reach.y0, high = x_major ? job.reach.x1 : job.reach.y1;
  I skip = 0;
  if (start < low && step > 0) skip = low - start;
  if (start > high && step < 0) skip = start - high;
  skip = std::min(skip, major);
  // Bresenham: the error term starts at half the major length and wraps into diagonal steps.
  const __int128 sum = static_cast<__int128>(minor) * skip + (major >> 1);
  I err = major ? static_cast<I>(sum % major) : 0;
  const I moved = major ? static_cast<I>(sum / major) : 0;
  I x = lx + (x_major ? skip * sx : moved * sx), y = ly + (x_major ? moved * sy : skip * sy);
  Ray ray;
  for (I k = skip;; ++k) {
    pick_up(job, ray, x, y);
    lay(job, ray, x, y);
    if (k >= major) break;
    err += minor;
    bool diagonal = false;
    if (err >= major) {
      err -= major;
      diagonal = true;
    }
    if (x_major) {
      x += sx;
      if (diagonal) y += sy;
    } else {
      y += sy;
      if (diagonal) x += sx;
    }
    const U fall = diagonal ? d2 : d1;
    ray.a = ray.a > fall ? ray.a - fall : 0;
  }
}

}  // namespace

void light_rays(const Pixel16* picture, Pixel16* target, const RayRectangle* place, int64_t lx, int64_t ly,
                int64_t width, int64_t height, int64_t aspect, int64_t length, int32_t mode) {
  if (width < 1 || height < 1) return;
  RayJob job{};
  job.picture = picture;
  job.target = target;
  job.place = *place;
  job.picture_width = std::max<I>(0, I{place->x1} - place->x0);
  if (job.place.x1 <= job.place.x0 || job.place.y1 <= job.place.y0 || !picture) job.place = {0, 0, 0, 0};
  job.width = width;
  job.height = height;
  job.colour = mode == kRaysColour;
  job.ey = 1.0 / (double(height) * double(height));
  if (aspect == aspect_fraction(width, height) || aspect <= 0 || aspect >= 65536) {
    job.ex = job.ey;
  } else {
    const double across = double((aspect * 4096) / (65536 - aspect)) / (double(width) * 4096);
    job.ex = across * across;
  }
  job.k = length == 0 ? 1e17 : 1e13 / std::fabs(double(length));
  Box region{0, 0, width - 1, height - 1};
  const bool has_picture = job.place.x1 > job.place.x0;
  if (length < 0 && has_picture)
    region = {std::min<I>(0, job.place.x0), std::min<I>(0, job.place.y0), std::max<I>(width, job.place.x1) - 1,
              std::max<I>(height, job.place.y1) - 1};
  job.reach = region;
  if (has_picture)
    job.reach = {std::min<I>(region.x0, job.place.x0), std::min<I>(region.y0, job.place.y0),
                 std::max<I>(region.x1, job.place.x1 - 1), std::max<I>(region.y1, job.place.y1 - 1)};
  lx = std::clamp<I>(lx, -kFarthest, kFarthest);
  ly = std::clamp<I>(ly, -kFarthest, kFarthest);
  const bool above = ly < region.y0, right = lx > region.x1, below = ly > region.y1, left = lx < region.x0;
  // A border pixel is cast to unless every side it lies on faces the light.
  auto visit = [&](I x, I y) {
    const bool on_top = y == region.y0, on_right = x == region.x1, on_bottom = y == region.y1, on_left = x == region.x0;
    const bool shown = (on_top && !above) || (on_right && !right) || (on_bottom && !below) || (on_left && !left);
    if (shown) cast(job, lx, ly, x, y);
  };
  for (I x = region.x0; x <= region.x1; ++x) visit(x, region.y0);
  for (I y = region.y0 + 1; y <= region.y1; ++y) visit(region.x1, y);
  if (region.y1 > region.y0)
    for (I x = region.x1 - 1; x >= region.x0; --x) visit(x, region.y1);
  if (region.x1 > region.x0)
    for (I y = region.y1 - 1; y > region.y0; --y) visit(region.x0, y);
}

void light_rays_colour(const Pixel16* picture, Pixel16* target, const RayRectangle* place, int64_t lx, int64_t ly,
                       int64_t width, int64_t height, int64_t aspect, int64_t length) {
  light_rays(picture, target, place, lx, ly, width, height, aspect, length, kRaysColour);
}

void light_rays_alpha(const Pixel16* picture, Pixel16* target, const RayRectangle* place, int64_t lx, int64_t ly,
                      int64_t width, int64_t height, int64_t aspect, int64_t length) {
  light_rays(picture, target, place, lx, ly, width, height, aspect, length, kRaysAlpha);
}
