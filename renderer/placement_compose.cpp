// Placement composition: start from the level's own placement, look through the camera, apply
// the pegbar's shear and scale and the level's matrix in the frame of its direction, and last
// reflect across a mirror line.
#include "renderer/placement_compose.h"

#include <cmath>

namespace {

// Serves for points and axes alike. Where it holds Q, y is stored negated, so the formulas for Q
// differ from those for P in the signs of their y terms.
struct Vec {
  double x, y;
};

// The reflection of a point across the line through (m0, m1) along (m2, m3).
Vec reflect(Vec p, const double* m, double length) {
  const double u = p.x - m[0], v = p.y - m[1];
  const double t = (u * m[2] + v * m[3]) / length, r = (v * m[2] - u * m[3]) / length;
  return {m[0] + m[2] * t + m[3] * r, m[1] + m[3] * t - m[2] * r};
}

// Rebuilds Q from P alone, whatever it held before, so that line must come before the shear
// overwrites P. The scale then stretches both axes by the length of (b2, b3) along its direction
// and keeps the part across it: (0, 2) turns P = (0, 1) into (0, 2) and leaves Q = (1, 0).
void pegbar_apply(const double* b, bool mirrored, Vec& p, Vec& q) {
  q = {p.y + b[1] * p.x, p.x - b[1] * p.y};
  if (mirrored) q = {-q.x, -q.y};
  p = {p.x - b[0] * p.y, p.y + b[0] * p.x};
  const double l = b[2] * b[2] + b[3] * b[3];
  // Written as a negated test so that NaN returns too; a zero vector has no direction to divide
  // by.
  if (!(l > 0) || l == 1) return;
  const double root = std::sqrt(l), u2 = b[2] / root, u3 = b[3] / root;
  const double pp = p.x * u2 + p.y * u3, pq = p.x * u3 - p.y * u2;
  p = {pp * b[2] + pq * u3, pp * b[3] - pq * u2};
  const double qp = q.x * u3 + q.y * u2, qq = q.y * u3 - q.x * u2;
  q = {u3 * qp - b[2] * qq, b[3] * qq + u2 * qp};
}

bool matrix_is_identity(const LevelPlacement& s) { return s.h == 0 && s.o == 1 && s.m == 1 && s.l == 0; }

// Turns both axes into the frame of (c, d), applies the matrix there and turns them back; dividing
// by n on the way in cancels the direction's length on the way out. With direction (0, 1) and m =
// 2, Q = (1, 0) becomes (2, 0) and P = (0, 1) stays.
void matrix_apply(const LevelPlacement& s, Vec& p, Vec& q) {
  const double n = s.c * s.c + s.d * s.d;
  Vec p1 = p, q1 = q;
  if (n != 0) {
    p1 = {(s.d * p.x - s.c * p.y) / n, (s.c * p.x + s.d * p.y) / n};
    q1 = {(s.d * q.x + s.c * q.y) / n, (s.c * q.x - s.d * q.y) / n};
  }
  const Vec p2 = {s.m * p1.x + s.h * p1.y, s.o * p1.y - s.l * p1.x};
  const Vec q2 = {s.m * q1.x + s.h * q1.y, s.o * q1.y - s.l * q1.x};
  if (n != 0) {
    p = {s.c * p2.y + s.d * p2.x, s.d * p2.y - s.c * p2.x};
    q = {s.c * q2.y + s.d * q2.x, s.c * q2.x - s.d * q2.y};
  } else {
    p = p2;
    q = q2;
  }
}

}  // namespace

void placement_compose(const LevelPlacement* level, const PegbarRecord* pegbar, const MirrorLine* mirror,
                       Placement* placement, const CameraRecord* camera, uint32_t flags) {
  const LevelPlacement& s = *level;
  const bool mirrored = (flags & kPlacementMirrored) != 0;
  double x = s.s0, y = s.s1;
  Vec p = {s.c, s.d}, q = mirrored ? Vec{-s.d, -s.c} : Vec{s.d, s.c};
  const bool axes_change = pegbar || !matrix_is_identity(s);
  bool relative = false;
  double xr = 0, yr = 0;
  if (camera) {
    const double* k = camera->k;
    // (a, b) is the camera direction carried into the level's axes, and (e1, e2) is the same less
    // the origin (k2, k3).
    const double a = s.c * k[1] + s.d * k[0], b = s.d * k[1] - s.c * k[0];
    const double x0 = s.s0 + a, y0 = s.s1 + b;
    const double e1 = a - s.d * k[2] - s.c * k[3], e2 = b - s.d * k[3] + s.c * k[2];
    const double dx = k[4] - k[6], dy = k[5] - k[7], l2 = dx * dx + dy * dy;
    double g = 1, r = 0;
    if (!mirrored) {
      // Solves for the turn and scale that carry (dx, dy) onto (e1, e2), so (k4, k5) lands on (x0,
      // y0). Coinciding points leave g = 1, r = 0, a plain shift.
      if (l2 != 0) g = (e2 * dy + e1 * dx) / l2, r = (e1 * dy - e2 * dx) / l2;
      x = x0 - g * k[4] - r * k[5];
      y = y0 - g * k[5] + r * k[4];
      p = {r, g};
      q = {g, r};
    } else {
      // The mirrored solution exchanges the ends: (k6, k7) lands on (x0, y0) and (k4, k5) on (x0 -
      // e1, y0 - e2).
      if (l2 != 0) r = -(e1 * dy + e2 * dx) / l2, g = (dx * e1 - dy * e2) / l2;
      x = x0 - e1 + g * k[4] - r * k[5];
      y = y0 - e2 - g * k[5] - r * k[4];
      p = {r, g};
      q = {-g, -r};
    }
    // The camera's offset is kept in the frame of P, so that the pegbar and the matrix turn it
    // with the axes.
    const double n = p.x * p.x + p.y * p.y;
    if (axes_change && n != 0 && (x != s.s0 || y != s.s1)) {
      const double u = x - s.s0, v = y - s.s1;
      xr = (v * p.x - u * p.y) / n;
      yr = (u * p.x + v * p.y) / n;
      relative = true;
    }
  }
  if (pegbar) pegbar_apply(pegbar->b, mirrored, p, q);
  if (!matrix_is_identity(s)) matrix_apply(s, p, q);
  if (relative) {
    // Q is negated in a mirrored placement, hence the opposite signs of its terms.
    x = mirrored ? s.s0 + yr * p.x + xr * q.x : s.s0 + yr * p.x - xr * q.x;
    y = mirrored ? s.s1 + yr * p.y - xr * q.y : s.s1 + yr * p.y + xr * q.y;
  }
  if (mirror) {
    const double* m = mirror->m;
    const double length = std::sqrt(m[2] * m[2] + m[3] * m[3]);
    if (length != 0) {
      // Centre and axis ends are reflected as points, and the axes are read back as differences;
      // Q's y is negated going in and coming out.
      const Vec p0 = reflect({x, y}, m, length), p1 = reflect({x + p.x, y + p.y}, m, length);
      const Vec p2 = reflect({x + q.x, y - q.y}, m, length);
      x = p0.x;
      y = p0.y;
      p = {p1.x - p0.x, p1.y - p0.y};
      q = {p2.x - p0.x, p0.y - p2.y};
    }
  }
  placement->centre_x = x;
  placement->centre_y = y;
  placement->axis_p[0] = p.x;
  placement->axis_p[1] = p.y;
  placement->axis_q[0] = q.x;
  placement->axis_q[1] = q.y;
}
