// Affine maps and scaling of raw 32-bit pictures: reduce the picture to about one source pixel
// per target pixel, grow its parallelogram by one source pixel so its edge fades out, and let
// the resampler fill the rows it can reach.
#include "renderer/picture_map_affine.h"

#include <algorithm>
#include <cmath>

#include "image/run_coded_image.h"
#include "raster/resize.h"
#include "renderer/affine_resampler.h"
#include "renderer/area_reduce.h"

namespace {

constexpr uint32_t kTransparent = 0x0000FFFF;
constexpr double kLimit = 1e15;  // doubles are clamped into this range before they become integers

// x == x is false only for NaN, which becomes 0. The clamp comes before the cast because
// converting a double outside the int64_t range is undefined.
int64_t truncated(double x) { return x == x ? static_cast<int64_t>(std::clamp(x, -kLimit, kLimit)) : 0; }

void fill_all(uint32_t* target, int64_t n, uint32_t fill) { fill_words(target, fill, n); }

}  // namespace

// The longer axis component stands for the edge length, and the shift turns 1/1024 pixels into
// whole ones: (102400, 0) gives 100 + 1 = 101, and a zero edge gives 2.
int64_t reduced_length(double dx, double dy) {
  const int64_t e = truncated(std::max(std::fabs(dx), std::fabs(dy)));
  return std::max<int64_t>((e >> 10) + 1, 2);
}

void picture_resample_grown(const void* source, int64_t width, int64_t height, void* target, int64_t target_width,
                            int64_t target_height, const double corners[3][2], int32_t kind, uint32_t fill,
                            const int64_t* weights) {
  const double w = static_cast<double>(width), h = static_cast<double>(height);
  // (w + 1) / w - 1 is 1 / w, so (ax, ay) is one source pixel's step along the top edge and (bx,
  // by) one down the left edge; width and height must not be zero. With w = 10 and a top edge of
  // 10240, ax is about 1024.
  const double ax = (corners[1][0] - corners[0][0]) * ((w + 1) / w - 1);
  const double ay = (corners[1][1] - corners[0][1]) * ((w + 1) / w - 1);
  const double bx = (corners[2][0] - corners[0][0]) * ((h + 1) / h - 1);
  const double by = (corners[2][1] - corners[0][1]) * ((h + 1) / h - 1);
  const double q0x = corners[0][0] - ax - bx, q0y = corners[0][1] - ay - by;
  const double q1x = corners[1][0] + ax - bx, q1y = corners[1][1] + ay - by;
  const double q2x = corners[2][0] - ax + bx, q2y = corners[2][1] - ay + by;
  // The fourth corner follows from the other three, as the shape is a parallelogram.
  const double q3x = q1x + q2x - q0x, q3y = q1y + q2y - q0y;
  const int64_t min_x = truncated(std::min({q0x, q1x, q2x, q3x})), max_x = truncated(std::max({q0x, q1x, q2x, q3x}));
  const int64_t min_y = truncated(std::min({q0y, q1y, q2y, q3y})), max_y = truncated(std::max({q0y, q1y, q2y, q3y}));
  // Only the bounding box is tested, so a slanted picture may pass and still touch no target
  // pixel.
  if (!(min_x < 1024 * target_width && max_x > 0 && min_y < 1024 * target_height && max_y > 0)) {
    resample_gap_fill(target, target_width * target_height, kind, fill);
    return;
  }
  const int64_t r0 = std::max<int64_t>(0, min_y) >> 10;
  // r0 rounds down and r1 up so that partly covered rows are kept: max_y = 2049 gives r1 = 3. Both
  // stay within the target's rows.
  const int64_t r1 = (std::min<int64_t>(1024 * target_height, max_y) + 1023) >> 10;
  Placement placement{};
  placement.source_pixels = const_cast<void*>(source);
  placement.target_pixels = target;
  placement.source_width = width;
  placement.source_height = height;
  placement.target_width = target_width;
  placement.target_height = target_height;
  const ResampleGeometry geometry{q0x, q0y, q1x - q0x, q1y - q0y, q2x - q0x, q2y - q0y, q3y - q0y};
  resample_rows_run(&placement, weights ? weights : identity_weights(), kind, geometry, r0, r1);
}

void picture_map_affine(const ResampleRequest* request, uint32_t fill) {
  const int64_t tw = request->dest_width, th = request->dest_height;
  if (tw < 1 || th < 1) return;
  uint32_t* target = request->dest;
  target[0] = fill;
  const int32_t kind = fill == kTransparent ? kResampleAlpha32 : kResampleOpaque32;
  int64_t width = request->source_width, height = request->source_height;
  if (width < 1 || height < 1) {
    fill_all(target, tw * th, fill);
    return;
  }
  const double corners[3][2] = {{1024.0 * static_cast<double>(request->x0), 1024.0 * static_cast<double>(request->y0)},
                                {1024.0 * static_cast<double>(request->x1), 1024.0 * static_cast<double>(request->y1)},
                                {1024.0 * static_cast<double>(request->x2), 1024.0 * static_cast<double>(request->y2)}};
  // The source buffer is the caller's to reduce in place.
  uint32_t* source = const_cast<uint32_t*>(request->source);
  const int64_t across = reduced_length(corners[1][0] - corners[0][0], corners[1][1] - corners[0][1]);
  // A row of 1000 source pixels drawn across 100 target pixels shrinks to 101. width must be
  // updated at once, since the height pass and the resampler take it as the row length.
  if (across < width) {
    area_reduce_rows32(source, width, height, across);
    width = across;
  }
  const int64_t down = reduced_length(corners[2][0] - corners[0][0], corners[2][1] - corners[0][1]);
  if (down < height) {
    area_reduce_height32(source, width, height, down);
    height = down;
  }
  picture_resample_grown(source, width, height, target, tw, th, corners, kind, fill, nullptr);
}

void picture_scale_down(uint32_t* source, uint32_t* target, int32_t a, int32_t b, int32_t c, int32_t d) {
  // Past this branch at least one side grows, though the other may still shrink.
  if (a >= c && b >= d) {
    image_resize(source, target, a, b, c, d);
    return;
  }
  if (c < 1 || d < 1) return;
  target[0] = kTransparent;
  if (a < 1 || b < 1) {
    fill_all(target, int64_t{c} * d, kTransparent);
    return;
  }
  int64_t width = a, height = b;
  const int64_t across = std::max(2, c), down = std::max(2, d);
  // For 100 x 10 to 50 x 20 the rows are averaged down to 50 pixels here, while the height stays
  // 10 and is left to the resampler.
  if (width > across) {
    area_reduce_rows32(source, width, height, across);
    width = across;
  }
  if (height > down) {
    area_reduce_height32(source, width, height, down);
    height = down;
  }
  // The corners sit on the first and last target pixels, hence c - 1 and d - 1: a width of 50
  // spans 49 x 1024 = 50176.
  const double corners[3][2] = {{0, 0}, {1024.0 * (c - 1), 0}, {0, 1024.0 * (d - 1)}};
  picture_resample_grown(source, width, height, target, c, d, corners, kResamplePalette32, kTransparent, nullptr);
}
