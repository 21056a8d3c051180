// Point-in-polygon test, inward polygon offset and the polygon module's start and end.
#include "paint/polygon.h"

#include <cmath>

#include "foundation/class_registry.h"
#include "foundation/log.h"

// Tests points against polygons, moves polygon edges inward, and registers the polygon class. The
// point test counts edge crossings and answers through the status, STATUS_OK meaning inside. The
// offset works on a cleaned local copy of the points, so its output may have fewer points than its
// input. Class registration is counted, and each successful start needs one matching exit.
Status point_in_polygon(const PolyPoint* points, int32_t count, int32_t x, int32_t y) {
  if (!points || count < 3) return STATUS_FAILED;
  bool inside = false;
  for (int32_t i = 0, j = count - 1; i < count; j = i++) {
    int64_t xi = points[i].x, yi = points[i].y, xj = points[j].x, yj = points[j].y;
    // The half-open comparison skips horizontal edges and counts a vertex shared by a rising and a
    // falling edge consistently, so a ray through it does not flip the result wrongly.
    if ((yi > y) == (yj > y)) continue;
    // x of the edge at height y, compared without division.
    int64_t lhs = (int64_t(x) - xi) * (yj - yi);
    int64_t rhs = (xj - xi) * (int64_t(y) - yi);
    // Multiplying by yj - yi reverses the inequality when the edge runs downward, hence the two
    // comparisons.
    if (yj > yi ? lhs < rhs : lhs > rhs) inside = !inside;
  }
  return inside ? STATUS_OK : STATUS_FAILED;
}

int32_t polygon_offset(const PolyPoint* points, PolyPoint* out, int32_t count, int32_t dx,
                       int32_t dy) {
  if (!points || !out || count <= 0) return 0;
  // Drop repeated points (also the closing repeat of the first).
  PolyPoint unique[64];
  int32_t n = 0;
  for (int32_t i = 0; i < count && n < 64; ++i) {
    if (n > 0 && unique[n - 1].x == points[i].x && unique[n - 1].y == points[i].y) continue;
    // With neighbours distinct, no edge has zero length when its normal is divided by length
    // below.
    unique[n++] = points[i];
  }
  while (n > 1 && unique[n - 1].x == unique[0].x && unique[n - 1].y == unique[0].y) --n;
  if (n < 3) {
    for (int32_t i = 0; i < n; ++i) out[i] = unique[i];
    return n;
  }
  // The orientation decides which side of an edge is inside.
  double area = 0;
  for (int32_t i = 0; i < n; ++i) {
    const PolyPoint& a = unique[i];
    const PolyPoint& b = unique[(i + 1) % n];
    area += double(a.x) * b.y - double(b.x) * a.y;
  }
  double side = area > 0 ? 1.0 : -1.0;
  // Each moved edge as a point and a direction.
  double px[64], py[64], ex[64], ey[64];
  for (int32_t i = 0; i < n; ++i) {
    const PolyPoint& a = unique[i];
    const PolyPoint& b = unique[(i + 1) % n];
    double vx = b.x - a.x, vy = b.y - a.y;
    double length = std::sqrt(vx * vx + vy * vy);
    double nx = -vy / length * side, ny = vx / length * side;  // inward normal
    px[i] = a.x + nx * dx;
    py[i] = a.y + ny * dy;
    ex[i] = vx;
    ey[i] = vy;
  }
  for (int32_t i = 0; i < n; ++i) {
    int32_t p = (i + n - 1) % n;  // the edge that ends at point i
    double det = ex[p] * ey[i] - ey[p] * ex[i];
    double x, y;
    if (std::fabs(det) < 1e-9) {
      // Parallel neighbours have no single crossing, so the moved start of edge i serves as the
      // corner.
      x = px[i];
      y = py[i];
    } else {
      // Intersects the two moved edges. For a square from (0, 0) to (10, 10) with dx = dy = 2, the
      // first corner gets det = 100 and t = 0.8, which lands on (2, 2).
      double t = ((px[i] - px[p]) * ey[i] - (py[i] - py[p]) * ex[i]) / det;
      x = px[p] + t * ex[p];
      y = py[p] + t * ey[p];
    }
    out[i] = {int32_t(std::lround(x)), int32_t(std::lround(y))};
  }
  return n;
}

namespace {
int32_t g_poly_starts;
ClassRecord g_poly_class;
const char kPolyDescriptor[] = "POLY";
}  // namespace

Status init_poly() {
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
    registry_exit();
    return status;
  }
  // The count is set only after registration succeeds, so a failed start can be tried again.
  g_poly_starts = 1;
  return STATUS_OK;
}

void exit_poly() {
  if (g_poly_starts == 0 || --g_poly_starts > 0) return;
  class_unregister(&g_poly_class);
  registry_exit();
}
