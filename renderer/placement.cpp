// Corner computation of a placed picture. A stored aspect fraction that is exactly that of the
// pixel size counts as square pixels, so the common case stays exact.
#include "renderer/placement.h"

#include <algorithm>
#include <cmath>

// The width's share of width + height in 1/65536, rounded up, less one. 1920 x 1080 gives 41944 -
// 1 = 41943, and any square gives 32767. The sum must not be zero.
int64_t aspect_fraction(int64_t width, int64_t height) {
  const int64_t sum = width + height;
  return (65536 * width + sum - 1) / sum - 1;
}

int64_t aspect_fraction_checked(int64_t width, int64_t height, int64_t aspect) {
  if (aspect >= kLeastAspectFraction && aspect < 65536) return aspect;
  // Without a usable size the fallback is the fraction of a square.
  return width > 0 && height > 0 ? aspect_fraction(width, height) : 32767;
}

namespace {

// True when the size's own ratio stands: the fraction is the size's exact one, or it is out of
// 1..65535 and would read back as zero or infinite.
bool pixel_ratio_stands(int64_t width, int64_t height, int64_t aspect) {
  // An empty size has no ratio of its own and could make the division in aspect_fraction fail, so
  // the stored fraction is used.
  if (width <= 0 || height <= 0) return false;
  return aspect == aspect_fraction(width, height) || aspect <= 0 || aspect >= 65536;
}

// Turns the share back into width over height: 41943 gives 41943 / 23593, about 1.7778. The result
// is only close, since a square's 32767 does not give exactly 1.
double fraction_ratio(int64_t aspect) {
  return static_cast<double>(aspect) / static_cast<double>(65536 - aspect);
}

}  // namespace

// P is the half-height axis and Q the half-width axis, in units of half the target height. P's y
// points up but Q's y is stored pointing down, hence the opposite signs of qy. The corners are
// centre + P - Q, centre + P + Q and centre - P - Q.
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
  // Pixel centres lie at multiples of 1024, so the target's middle is 512 * (size - 1). A picture
  // that exactly fills the target has corner 0 at (-512, -512), half a pixel outside the first
  // centre.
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

// Expresses the target placement in the reference's own axes. With reference P (0, 0.5), Q (0.5,
// 0) and centre 0, a target centre of (0.5, 0) becomes (1, 0). When a record is given, reference
// and target must be different objects, because the reference centre is read again after the
// target's is written.
void placement_rebase(const Placement* reference, Placement* target, double* record) {
  const double px = reference->axis_p[0], py = reference->axis_p[1];
  const double qx = reference->axis_q[0], qy = reference->axis_q[1];
  const double d = px * qy + py * qx;
  // Parallel or zero axes span no plane, so the target collapses to zero size and the record stays
  // unchanged.
  if (d == 0) {
    target->centre_x = target->centre_y = 0;
    target->axis_p[0] = target->axis_p[1] = target->axis_q[0] = target->axis_q[1] = 0;
    return;
  }
  // Coordinates of (x, y) along Q and along P.
  const auto along = [&](double x, double y, double* out) {
    out[0] = (py * x - px * y) / d;
    out[1] = (qy * x + qx * y) / d;
  };
  double c[2], p[2];
  // The centre is a point and has the reference centre subtracted; the axes are directions and do
  // not.
  along(target->centre_x - reference->centre_x, target->centre_y - reference->centre_y, c);
  along(target->axis_p[0], target->axis_p[1], p);
  const double x = target->axis_q[0], y = target->axis_q[1];
  // The same solution as along, with y negated going in and the second result negated coming out,
  // to keep Q's downward y.
  target->axis_q[0] = (py * x + px * y) / d;
  target->axis_q[1] = (qx * y - qy * x) / d;
  target->centre_x = c[0];
  target->centre_y = c[1];
  target->axis_p[0] = p[0];
  target->axis_p[1] = p[1];
  // The record holds a point in its first two values and a direction in the last two, both
  // rewritten in place.
  if (record != nullptr) {
    double point[2], vector[2];
    along(record[0] - reference->centre_x, record[1] - reference->centre_y, point);
    along(record[2], record[3], vector);
    record[0] = point[0], record[1] = point[1], record[2] = vector[0], record[3] = vector[1];
  }
}

// Makes the placement map the other way: sizes and aspects change sides, while the pixel pointers
// stay where they were.
void placement_invert(Placement* p, double a, double b) {
  const double scale = std::sqrt(a * a + b * b);
  // A scale above 1 coarsens the grid. For an edge 200 pixels long, a = 3 and b = 4 give a scale
  // of 5 and 40 cells; a scale of 1 or less gives 200.
  const double step = scale > 1 ? 1 / (1024 * scale) : 1.0 / 1024;
  placement_corners(p);
  const auto side = [&](int corner) {
    const double length = std::hypot(p->corners[corner][0] - p->corners[0][0], p->corners[corner][1] - p->corners[0][1]);
    // Even an edge of no length gets two cells.
    return std::max<int64_t>(2, static_cast<int64_t>(std::floor(length * step + 0.5)));
  };
  const int64_t grid_width = side(1), grid_height = side(2);
  // Rebasing the identity placement (centre 0, unit axes) onto p yields the inverse of p.
  Placement inverse{};
  inverse.axis_p[1] = 1;
  inverse.axis_q[0] = 1;
  placement_rebase(p, &inverse, nullptr);
  p->centre_x = inverse.centre_x, p->centre_y = inverse.centre_y;
  std::copy(inverse.axis_p, inverse.axis_p + 2, p->axis_p);
  std::copy(inverse.axis_q, inverse.axis_q + 2, p->axis_q);
  // Saved because the source aspect is overwritten before the target takes it over.
  const int64_t source_aspect = p->source_aspect;
  p->source_width = p->target_width, p->source_height = p->target_height;
  p->source_aspect = p->target_aspect;
  p->target_width = grid_width, p->target_height = grid_height;
  p->target_aspect = source_aspect;
  // The corners still describe the old direction until this call.
  placement_corners(p);
}
