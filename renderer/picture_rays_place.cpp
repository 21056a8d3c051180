// The light-ray preparation, alpha or colour rays: a work resolution from the picture's source density, a work box
// around the picture (cut to the target where only one kind of ray is cast), the picture
// placed into work map A, the rays cast from A into work map B.
#include "renderer/picture_rays_place.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "renderer/light_rays.h"
#include "renderer/morph_render.h"
#include "renderer/picture_place.h"

namespace {

using I = int64_t;

constexpr double kLimit = 1e15;
constexpr I kLongestRay = 32767;

I trunc_of(double x) { return x == x ? static_cast<I>(std::clamp(x, -kLimit, kLimit)) : 0; }

// Source pixels per target pixel along an edge; 0 for an edge of no length.
double density(double size, double length, double ax, double ay) {
  const double d = length * (std::fabs(ax) + std::fabs(ay));
  return d > 0 ? size / d : 0;
}

I ray_length(double v) { return std::min<I>(trunc_of(std::fabs(v * 512)), kLongestRay); }

// A work picture of width x height Pixel16; null when no memory can be had or the size is past
// what the renderer renders.
Pixel16* reserve(PixelMap* map, I width, I height) {
  int64_t words = 0;
  if (render_map_words(width, height, 2, &words) != STATUS_OK) return nullptr;
  map->requested = words;
  return reinterpret_cast<Pixel16*>(pixmap_reserve(map));
}

}  // namespace

void picture_rays_place(CompositorContext* context, Placement* placement, PixelMap* work_a, PixelMap* work_b,
                        const double rays[4]) {
  picture_rays_prepare(context, placement, work_a, work_b, rays, kRaysAlpha);
}

void picture_rays_prepare(CompositorContext* context, Placement* placement, PixelMap* work_a, PixelMap* work_b,
                          const double rays[4], int32_t mode) {
  const I W = placement->target_width, H = placement->target_height;
  if (W < 1 || H < 1) return;
  Placement p = *placement;
  placement_corners(&p);
  const double(&c)[3][2] = p.corners;
  const double br[2] = {c[1][0] + c[2][0] - c[0][0], c[1][1] + c[2][1] - c[0][1]};
  const double xs[4] = {c[0][0], c[1][0], c[2][0], br[0]}, ys[4] = {c[0][1], c[1][1], c[2][1], br[1]};
  I min_x = kLimit, max_x = -kLimit, min_y = kLimit, max_y = -kLimit;
  for (int i = 0; i < 4; ++i) {
    min_x = std::min(min_x, trunc_of(xs[i] / 1024)), max_x = std::max(max_x, trunc_of(xs[i] / 1024));
    min_y = std::min(min_y, trunc_of(ys[i] / 1024)), max_y = std::max(max_y, trunc_of(ys[i] / 1024));
  }

  // Work resolution from the source density across and down.
  const double gx = (c[1][0] - c[0][0]) / 1024, gy = (c[1][1] - c[0][1]) / 1024;
  const double lx = (c[2][0] - c[0][0]) / 1024, ly = (c[2][1] - c[0][1]) / 1024;
  const double top = std::hypot(gx, gy);
  const double ox = density(static_cast<double>(p.source_width), top, gx, gy);
  const double oy = density(static_cast<double>(p.source_height), top, lx, ly);
  const double kx = std::clamp(std::fabs(lx) * oy + std::fabs(gx) * ox, 0.4, 2.2);
  const double ky = std::clamp(std::fabs(gy) * ox + std::fabs(ly) * oy, 0.4, 2.2);
  const I bw = trunc_of(kx * static_cast<double>(W)) + 1, bh = trunc_of(ky * static_cast<double>(H)) + 1;
  const double sx = static_cast<double>(bw) / static_cast<double>(W), sy = static_cast<double>(bh) / static_cast<double>(H);

  // The light point in target pixels.
  const I F = aspect_fraction_checked(W, H, p.target_aspect);
  const double half_x = F == aspect_fraction(W, H) ? static_cast<double>(H) / 2
                                                   : static_cast<double>(((65536 - F) * W) / F) / 2;
  const double light_x = static_cast<double>(W) / 2 + rays[0] * half_x;
  const double light_y = static_cast<double>(H) / 2 - rays[1] * static_cast<double>(H) / 2;
  const I px = trunc_of(light_x), py = trunc_of(light_y);
  const I length1 = ray_length(rays[3]), length2 = ray_length(rays[2]);

  // The work box.
  I x0 = min_x - 1, x1 = max_x + 1, y0 = min_y - 1, y1 = max_y + 1;
  if (length1 != 0 && length2 == 0) {
    x0 = px < 1 ? std::max(x0, px) : std::max<I>(x0, 0);
    x1 = px >= W ? std::min(x1, px) : std::min(x1, W);
    y0 = py < 1 ? std::max(y0, py) : std::max<I>(y0, 0);
    y1 = py >= H ? std::min(y1, py) : std::min(y1, H);
  } else if (length2 != 0 && length1 == 0) {
    if (px >= W) x1 = std::min(x1, W);
    if (x0 < 0 && px < 1) x0 = 0;
    if (y1 > H && py >= H) y1 = H;
    if (y0 < 0 && py < 1) y0 = 0;
  }
  const I aw = x1 > x0 ? trunc_of(static_cast<double>(x1 - x0) * sx) + 1 : 1;
  const I ah = y1 > y0 ? trunc_of(static_cast<double>(y1 - y0) * sy) + 1 : 1;
  const I ax = trunc_of(static_cast<double>(x0) * sx), ay = trunc_of(static_cast<double>(y0) * sy);

  Pixel16* a = reserve(work_a, aw, ah);
  if (!a) {
    context->flags |= kContextOutOfMemory;
    return;
  }
  Placement in_a = p;
  in_a.target_pixels = a;
  in_a.target_width = aw;
  in_a.target_height = ah;
  for (auto& corner : in_a.corners) {
    corner[0] = corner[0] * sx - 1024.0 * static_cast<double>(ax);
    corner[1] = corner[1] * sy - 1024.0 * static_cast<double>(ay);
  }
  picture_place_pixel16(&in_a, context->response_curve, nullptr);
  // Map B may hold the source (a layer's own map): the ray picture gets a buffer of its own first,
  // so that a failed reservation leaves the source, and the Placement that reads it, intact.
  PixelMap fresh;
  pixmap_init(&fresh);
  Pixel16* b = reserve(&fresh, bw, bh);
  if (!b) {
    context->flags |= kContextOutOfMemory;
    return;
  }
  pixmap_swap(&fresh, work_b);
  pixmap_release(&fresh);
  std::memset(b, 0, static_cast<size_t>(bw * bh) * sizeof(Pixel16));

  const RayRectangle place{static_cast<int32_t>(ax), static_cast<int32_t>(ay), static_cast<int32_t>(ax + aw),
                           static_cast<int32_t>(ay + ah)};
  const I bx = trunc_of(static_cast<double>(px) * sx), by = trunc_of(static_cast<double>(py) * sy);
  if (length1 != 0) light_rays(a, b, &place, bx, by, bw, bh, F, length1, mode);
  if (length2 != 0 || length1 == 0) light_rays(a, b, &place, bx, by, bw, bh, F, -length2, mode);

  placement->source_pixels = b;
  placement->source_width = bw;
  placement->source_height = bh;
  placement->source_aspect = placement->target_aspect;
  placement->centre_x = placement->centre_y = 0;
  placement->axis_p[0] = 0, placement->axis_p[1] = 1;
  placement->axis_q[0] = 1, placement->axis_q[1] = 0;
  placement_corners(placement);
}
