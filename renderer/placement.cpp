// Corner computation of a placed picture. A stored aspect fraction that is exactly that of the
// pixel size counts as square pixels, so the common case stays exact.
#include "renderer/placement.h"

int64_t aspect_fraction(int64_t width, int64_t height) {
  const int64_t sum = width + height;
  return (65536 * width + sum - 1) / sum - 1;
}

int64_t aspect_fraction_checked(int64_t width, int64_t height, int64_t aspect) {
  if (aspect >= kLeastAspectFraction && aspect < 65536) return aspect;
  return width > 0 && height > 0 ? aspect_fraction(width, height) : 32767;
}

namespace {

// True when the size's own ratio stands: the fraction is the size's exact one, or it is out of
// 1..65535 and would read back as zero or infinite.
bool pixel_ratio_stands(int64_t width, int64_t height, int64_t aspect) {
  if (width <= 0 || height <= 0) return false;
  return aspect == aspect_fraction(width, height) || aspect <= 0 || aspect >= 65536;
}

double fraction_ratio(int64_t aspect) {
  return static_cast<double>(aspect) / static_cast<double>(65536 - aspect);
}

}  // namespace

void placement_corners(Placement* p) {
  const double sw = static_cast<double>(p->source_width), sh = static_cast<double>(p->source_height);
  const double tw = static_cast<double>(p->target_width), th = static_cast<double>(p->target_height);
  const double as = pixel_ratio_stands(p->source_width, p->source_height, p->source_aspect)
                        ? sw / sh
                        : fraction_ratio(p->source_aspect);
  const double tx = pixel_ratio_stands(p->target_width, p->target_height, p->target_aspect)
                        ? 512 * th
                        : 512 * tw / fraction_ratio(p->target_aspect);
  const double ty = 512 * th;
  const double ox = 512 * (tw - 1), oy = 512 * (th - 1);
  const double qx = as * p->axis_q[0], qy = as * p->axis_q[1];
  const double cx = p->centre_x, cy = p->centre_y, px = p->axis_p[0], py = p->axis_p[1];
  p->corners[0][0] = ox + (cx + px - qx) * tx;
  p->corners[0][1] = oy - (cy + py + qy) * ty;
  p->corners[1][0] = ox + (cx + px + qx) * tx;
  p->corners[1][1] = oy - (cy + py - qy) * ty;
  p->corners[2][0] = ox + (cx - px - qx) * tx;
  p->corners[2][1] = oy - (cy - py + qy) * ty;
}
