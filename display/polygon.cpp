// The polygon module: line crossings, edge offsets, even-odd and box hit tests, bounds,
// Sutherland-Hodgman clipping, area, the triangle frame of a warp, and the module's counted
// start and end.
#include "display/polygon.h"

#include <algorithm>
#include <vector>

#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "raster/resample.h"

namespace {

using Wide = __int128;

// n / d rounded half away from zero, for d > 0 and the rounding half h.
template <typename T>
T round_divide(T n, T d, T h) {
  // A negative n is divided as the positive value h - n, so halves move away from zero on both
  // sides: with d = 2 and h = 1, 5 gives 3 and -5 gives -3.
  return n >= 0 ? (n + h) / d : -((h - n) / d);
}

// The integer square root of the offset's edge lengths, within one unit.
void edge_length(int64_t l, int64_t* length, int64_t* half) {
  // l must be at least 1, because the later steps divide by s0 and s1. Each turn drops two bits of
  // t and one of k, which puts k near the root; two averaging steps then refine it: 100 gives k =
  // 6, s0 = 10, s1 = 10 and r = 20, so length 10 and half 5.
  int64_t k = l;
  for (int64_t t = l; t != 0; t >>= 2) k >>= 1;
  const int64_t s0 = k + k / 2 + 1;
  const int64_t s1 = (s0 + l / s0) >> 1;
  const int64_t r = s1 + l / s1;
  *length = r >> 1;
  *half = r >> 2;
}

bool same(const PolygonPoint& a, const PolygonPoint& b) { return a.x == b.x && a.y == b.y; }

// The crossing of two lines given by a point and a direction each.
Status cross(const PolygonPoint& a, int32_t adx, int32_t ady, const PolygonPoint& b, int32_t bdx, int32_t bdy,
             PolygonPoint* result) {
  const LinePair lines{a.x, a.y, a.x + adx, a.y + ady, b.x, b.y, b.x + bdx, b.y + bdy};
  return line_intersect(&lines, result);
}

}  // namespace

Status line_intersect(const LinePair* l, PolygonPoint* result) {
  const int64_t d1x = int64_t(l->x1) - l->x0, d1y = int64_t(l->y1) - l->y0;
  const int64_t d2x = int64_t(l->x3) - l->x2, d2y = int64_t(l->y3) - l->y2;
  // Equal cross products mean parallel lines; a line whose two points coincide has direction (0,
  // 0) and ends here too, so d below is never zero. The products are 128 bits wide because two
  // differences times a coordinate can exceed 64 bits.
  if (Wide(d1x) * d2y == Wide(d1y) * d2x) return STATUS_DENIED;
  Wide d = Wide(d1y) * d2x - Wide(d1x) * d2y;
  Wide x = Wide(l->x0) * d1y * d2x - Wide(l->x2) * d1x * d2y + Wide(d1x) * d2x * (int64_t(l->y2) - l->y0);
  Wide y = Wide(l->y2) * d1y * d2x - Wide(l->y0) * d1x * d2y + Wide(d1y) * d2y * (int64_t(l->x0) - l->x2);
  // round_divide needs a positive divisor, so all three signs flip together. For (0,0)-(10,0) and
  // (4,-5)-(4,5), d is -100 and x is -400, which become 100 and 400 and give x = 4.
  if (d < 0) d = -d, x = -x, y = -y;
  result->x = int32_t(round_divide<Wide>(x, d, d >> 1));
  result->y = int32_t(round_divide<Wide>(y, d, d >> 1));
  return STATUS_OK;
}

int32_t polygon_offset(const PolygonPoint* points, PolygonPoint* result, int32_t count, int32_t x_distance,
                       int32_t y_distance) {
  if (!points || !result || count <= 0) return 0;
  const int64_t xd = x_distance > 0 ? x_distance : 1, yd = y_distance > 0 ? y_distance : 1;
  std::vector<PolygonPoint> p;
  p.reserve(size_t(count) + 1);
  for (int32_t i = 0; i < count; ++i)
    if (p.empty() || !same(p.back(), points[i])) p.push_back(points[i]);
  // The list is closed only when its ends differ, so open and closed input give the same p. A
  // single distinct point stays at n = 1 and is refused below, while two points become A, B, A and
  // pass.
  if (!same(p.back(), p.front())) p.push_back(p.front());
  const int32_t n = int32_t(p.size());
  if (n < 3) return 0;
  // The start of every edge moved along its normal.
  std::vector<PolygonPoint> start(size_t(n - 1));
  for (int32_t i = 0; i + 1 < n; ++i) {
    // Each component is scaled by the other axis's distance, so that unequal distances still give
    // a matching normal. Halving both together roughly keeps the direction and bounds the sum of
    // squares by 536,805,378.
    int64_t sdx = (int64_t(p[i + 1].x) - p[i].x) * yd, sdy = (int64_t(p[i + 1].y) - p[i].y) * xd;
    while (sdx < -16383 || sdx > 16383 || sdy < -16383 || sdy > 16383) sdx >>= 1, sdy >>= 1;
    int64_t length, half;
    edge_length(sdx * sdx + sdy * sdy, &length, &half);
    if (length == 0) length = 1;
    // The edge (0,0) to (10,0) with both distances 2 has sdx = 20 and length 20, so its start
    // moves to (0, 2), which is down on the screen.
    start[i].x = int32_t(p[i].x - round_divide<int64_t>(xd * sdy, length, half));
    start[i].y = int32_t(p[i].y + round_divide<int64_t>(yd * sdx, length, half));
  }
  auto direction = [&](int32_t i, int32_t* dx, int32_t* dy) {
    *dx = p[i + 1].x - p[i].x;
    *dy = p[i + 1].y - p[i].y;
  };
  // Corner i + 1 is where moved edges i and i + 1 meet, using the full edge directions, not the
  // halved ones. Parallel neighbours have no crossing, so the unmoved corner is kept.
  for (int32_t i = 0; i + 2 < n; ++i) {
    int32_t ax, ay, bx, by;
    direction(i, &ax, &ay);
    direction(i + 1, &bx, &by);
    if (cross(start[i], ax, ay, start[i + 1], bx, by, &result[i + 1]) != STATUS_OK) result[i + 1] = p[i + 1];
  }
  // Corner 0 joins the last edge to the first, which the loop cannot reach, and is then repeated
  // to close the result.
  int32_t ax, ay, bx, by;
  direction(n - 2, &ax, &ay);
  direction(0, &bx, &by);
  if (cross(start[n - 2], ax, ay, start[0], bx, by, &result[0]) != STATUS_OK) result[0] = p[0];
  result[n - 1] = result[0];
  return n;
}

Status point_in_polygon(const PolygonPoint* points, int32_t count, int32_t x, int32_t y) {
  if (!points || count < 2) return STATUS_FAILED;
  bool inside = false;
  for (int32_t i = 0; i < count; ++i) {
    const PolygonPoint& a = points[i];
    const PolygonPoint& b = points[i + 1 < count ? i + 1 : 0];
    // Every edge covers the rows from its start to just before its end, whichever way it runs,
    // so the row through a corner meets exactly one of the two edges there.
    const bool down = a.y < b.y;
    // Horizontal edges and the zero-length edge of an already closed list cover no row, so they
    // drop out here and the division-free test below never sees a zero height.
    if (down ? !(a.y <= y && y < b.y) : !(b.y < y && y <= a.y)) continue;
    if (a.x > x && b.x > x) continue;
    bool counts = a.x <= x && b.x <= x;
    if (!counts) {
      // Tests whether the edge's x at row y is at or left of x, multiplied out by the height; an
      // upward edge has a negative height, which reverses the comparison. For (0,0) to (10,10) at
      // point (5,4), 40 <= 50 counts.
      const int64_t lhs = (int64_t(b.x) - a.x) * (int64_t(y) - a.y), rhs = (int64_t(x) - a.x) * (int64_t(b.y) - a.y);
      counts = down ? lhs <= rhs : lhs >= rhs;
    }
    if (counts) inside = !inside;
  }
  return inside ? STATUS_OK : STATUS_FAILED;
}

Status point_in_box(const Rect* r, int32_t x, int32_t y) {
  // With equal edges the second form is used and holds for no x, so an empty box contains nothing.
  const bool across = r->x1 < r->x2 ? r->x1 <= x && x < r->x2 : r->x2 < x && x <= r->x1;
  const bool down = r->y1 < r->y2 ? r->y1 <= y && y < r->y2 : r->y2 < y && y <= r->y1;
  return across && down ? STATUS_OK : STATUS_FAILED;
}

int32_t polygon_bounds(const PolygonPoint* points, int32_t count, Rect* result) {
  Rect b{points[0].x, points[0].y, points[0].x, points[0].y};
  for (int32_t i = 1; i < count; ++i) {
    b.x1 = std::min(b.x1, points[i].x);
    b.y1 = std::min(b.y1, points[i].y);
    b.x2 = std::max(b.x2, points[i].x);
    b.y2 = std::max(b.y2, points[i].y);
  }
  *result = Rect{b.x1, b.y1, b.x2 + 1, b.y2 + 1};
  return b.y1;
}

// Walks the edges between successive points, so the last point must repeat the first. An edge
// yields at most two points, its inside start and a crossing, hence the reserve of twice the
// count.
int32_t polygon_clip_edge(PolygonPoint64* points, int32_t count) {
  std::vector<PolygonPoint64> out;
  out.reserve(size_t(count) * 2);
  for (int32_t i = 0; i + 1 < count; ++i) {
    const PolygonPoint64 c = points[i], n = points[i + 1];
    const bool c_in = c.x >= 0, n_in = n.x >= 0;
    if (c_in) out.push_back(c);
    // Both crossing formulas start from the inside end, so an edge gives the same rounded point in
    // either direction: (5,0) to (-5,10) and its reverse both give y = 5. The signs differ, so the
    // divisor is positive.
    if (c_in && !n_in) out.push_back({0, int64_t(c.y + Wide(n.y - c.y) * c.x / (c.x - n.x))});
    if (!c_in && n_in) out.push_back({0, int64_t(n.y + Wide(c.y - n.y) * n.x / (n.x - c.x))});
  }
  if (out.empty()) return 0;
  out.push_back(out.front());
  // Copied back only now, because the output can be longer than the input and would overwrite
  // points still to be read.
  for (size_t i = 0; i < out.size(); ++i) points[i] = out[i];
  return int32_t(out.size());
}

int32_t polygon_clip_rect(PolygonPoint64* points, int32_t count, const Rect* r) {
  if (count < 3) return 0;
  auto map = [&](auto&& f) {
    for (int32_t i = 0; i < count; ++i) points[i] = f(points[i]);
  };
  // Before each clip the points are shifted, mirrored or swapped so that the next border becomes x
  // >= 0. In the rectangle 10, 20, 30, 40 the point (12,25) goes through (2,25), (17,25), (5,17)
  // and (14,12) and returns as (12,25). An early return of 0 leaves the array in shifted
  // coordinates.
  const int64_t left = r->x1, top = r->y1, right = r->x2, bottom = r->y2;
  map([&](PolygonPoint64 p) { return PolygonPoint64{p.x - left, p.y}; });
  if ((count = polygon_clip_edge(points, count)) <= 2) return 0;
  map([&](PolygonPoint64 p) { return PolygonPoint64{right - left - 1 - p.x, p.y}; });
  if ((count = polygon_clip_edge(points, count)) <= 2) return 0;
  map([&](PolygonPoint64 p) { return PolygonPoint64{p.y - top, p.x}; });
  if ((count = polygon_clip_edge(points, count)) <= 2) return 0;
  map([&](PolygonPoint64 p) { return PolygonPoint64{bottom - top - 1 - p.x, right - 1 - p.y}; });
  count = polygon_clip_edge(points, count);
  map([&](PolygonPoint64 p) { return PolygonPoint64{p.y, bottom - 1 - p.x}; });
  return count;
}

int64_t polygon_area(const PolygonPoint64* points, int32_t count) {
  if (count < 3) return 0;
  // Subtracting the smallest x keeps the factors small and does not change the sum, because the y
  // steps of a closed outline add up to zero.
  int64_t m = points[0].x;
  for (int32_t i = 1; i < count; ++i) m = std::min(m, points[i].x);
  Wide sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    const PolygonPoint64& a = points[i];
    const PolygonPoint64& b = points[i + 1 < count ? i + 1 : 0];
    sum += Wide(a.x + b.x - 2 * m) * (b.y - a.y);
  }
  // The sum is twice the area, and its sign depends on the direction of travel. A 10 by 10 square
  // sums to 200 and answers 100; an odd half is dropped.
  if (sum < 0) sum = -sum;
  return int64_t(sum >> 1);
}

void triangle_affine_map(const ResampleRequest* frame, const ResampleRequest* points, ResampleRequest* result) {
  // Everything is read into locals before the first write to result, which is what allows result
  // to be one of the inputs.
  const int64_t p0x = frame->x0, p0y = frame->y0;
  const double ux = double(frame->x1 - p0x), uy = double(frame->y1 - p0y);
  const double vx = double(frame->x2 - p0x), vy = double(frame->y2 - p0y);
  const double w = frame->source_width, h = frame->source_height;
  const int64_t q[3][2] = {{points->x0, points->y0}, {points->x1, points->y1}, {points->x2, points->y2}};
  const int32_t sw = points->source_width, sh = points->source_height;
  const double det = ux * vy - uy * vx;
  int64_t c[3][2] = {};
  // A frame with its corners on one line has no inverse; the three result corners then stay (0,
  // 0), though the sizes are still written.
  if (det != 0.0) {
    const double sx = w / det, sy = h / det;
    for (int32_t j = 0; j < 3; ++j) {
      const double dx = double(q[j][0] - p0x), dy = double(q[j][1] - p0y);
      // Inverts the frame's two edge vectors and scales to its size, truncating toward zero. With
      // corners (0,0), (20,0), (0,10) and size 100 by 50, the point (10,5) becomes (50,25).
      c[j][0] = int64_t((vy * sx) * dx - (vx * sx) * dy);
      c[j][1] = int64_t((ux * sy) * dy - (uy * sy) * dx);
    }
  }
  result->source_width = sw;
  result->source_height = sh;
  result->dest_width = int32_t(w);
  result->dest_height = int32_t(h);
  result->x0 = c[0][0], result->y0 = c[0][1];
  result->x1 = c[1][0], result->y1 = c[1][1];
  result->x2 = c[2][0], result->y2 = c[2][1];
}

namespace {
int32_t g_poly_starts;
ClassRecord g_poly_class;
const char kPolyDescriptor[] = "POLY";
}  // namespace

Status init_poly() {
  // Only the first start registers the class; later ones just count and each needs its own
  // exit_poly.
  if (g_poly_starts > 0) {
    ++g_poly_starts;
    return STATUS_OK;
  }
  Status status = registry_init();
  if (status != STATUS_OK) return status;
  g_poly_class = ClassRecord{};
  g_poly_class.tag = make_tag("POLY");
  g_poly_class.base = make_tag("BASE");
  g_poly_class.descriptor = kPolyDescriptor;
  status = class_register(nullptr, &g_poly_class);
  if (status != STATUS_OK) {
    log_error("init_poly: the polygon class cannot be registered");
    // Gives back the registry start taken above; the count is still 0, so a later call tries again
    // from the beginning.
    registry_exit();
    return status;
  }
  g_poly_starts = 1;
  return STATUS_OK;
}

void exit_poly() {
  // A surplus call at zero does nothing. The last one unregisters the class while the registry is
  // still held, then releases it.
  if (g_poly_starts == 0 || --g_poly_starts > 0) return;
  class_unregister(&g_poly_class);
  registry_exit();
}
