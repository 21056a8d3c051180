// Placement geometry of the camera window's level editing.
#include "windows/camera/placement_math.h"

#include <cmath>

// Carries the two pegs, (-kPegEndX, kPegEndY) and (kPegEndX, kPegEndY), through the placement; a
// and b hold turn and scale together, with scale sqrt(a*a + b*b).
PegLine peg_line_of_placement(const PlacementPair& p) {
  auto end = [&](double u, double v, double* ox, double* oy) {
    *ox = p.b * u + p.a * v + p.x;
    *oy = p.b * v - p.a * u + p.y;
  };
  PegLine line;
  end(-kPegEndX, kPegEndY, &line.x0, &line.y0);
  end(kPegEndX, kPegEndY, &line.x1, &line.y1);
  return line;
}

// The offset is negated after passing through the inverted a and b, so the placement's own x, y
// maps back to zero. a and b must not both be zero, because q divides.
PlacementPair placement_inverse(const PlacementPair& p) {
  const double q = p.a * p.a + p.b * p.b;
  const double a = -p.a / q, b = p.b / q;
  return {-(p.y * a + p.x * b), p.x * a - p.y * b, a, b};
}

PlacementPair placement_of_peg_line(const PegLine& l) {
  // Undoes peg_line_of_placement, with 1.5 as the unscaled peg distance: a line from (0, 0) to (3,
  // 0) gives d = 2, e = 0.
  const double d = -(l.x0 - l.x1) / 1.5, e = (l.y0 - l.y1) / 1.5;
  return {l.x0 + kPegEndX * d - kPegEndY * e, l.y0 - kPegEndY * d - kPegEndX * e, e, d};
}

PegLine registration_line_of(double x, double y, double s, double t) {
  double fr = 1, fi = 0;
  // Scale zero skips the division and the turn, leaving only the shift by x and y.
  if (s != 0) {
    fr = std::cos(t) / s;
    fi = std::sin(t) / s;
  }
  auto end = [&](double u, double v, double* ox, double* oy) {
    u -= x;
    v -= y;
    *ox = u * fr - v * fi;
    *oy = u * fi + v * fr;
  };
  PegLine line;
  end(-kPegEndX, kPegEndY, &line.x0, &line.y0);
  end(kPegEndX, kPegEndY, &line.x1, &line.y1);
  return line;
}

// Inverse of registration_line_of: f and g come back as s * cos(t) and s * sin(t). A line of no
// length keeps f = 1, g = 0.
void registration_placement_of(const PegLine& l, double* x, double* y, double* f, double* g) {
  const double dx = l.x1 - l.x0, dy = l.y1 - l.y0, q = dx * dx + dy * dy;
  *f = 1;
  *g = 0;
  if (q > 0) {
    *f = 1.5 * dx / q;
    *g = 1.5 * dy / q;
  }
  *x = -kPegEndX - *f * l.x0 - *g * l.y0;
  *y = l.x0 * *g + kPegEndY - l.y0 * *f;
}

PegLine line_straighten(const PegLine& l, int keep) {
  const double dx = l.x1 - l.x0, dy = l.y1 - l.y0;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) return l;
  double nx = 0, ny = 0;
  // The sign keeps the ends from swapping; a tie goes horizontal. With keep 1, (0, 0)-(3, 4)
  // becomes (0, 0)-(0, 5).
  if (std::fabs(dx) >= std::fabs(dy)) nx = dx < 0 ? -length : length;
  else ny = dy < 0 ? -length : length;
  PegLine out = l;
  if (keep == 1) {
    out.x1 = l.x0 + nx;
    out.y1 = l.y0 + ny;
  } else if (keep == 2) {
    out.x0 = l.x1 - nx;
    out.y0 = l.y1 - ny;
  } else {
    const double cx = (l.x0 + l.x1) / 2, cy = (l.y0 + l.y1) / 2;
    out = {cx - nx / 2, cy - ny / 2, cx + nx / 2, cy + ny / 2};
  }
  return out;
}

PegLine line_turn_to_axis(const PegLine& l, double cx, double cy) {
  const double dx = l.x1 - l.x0, dy = l.y1 - l.y0;
  if (dx == 0 || dy == 0) return l;
  // The angle that brings the line onto the nearer axis, of the smallest size.
  const double angle = std::atan2(dy, dx);
  const double quarter = M_PI / 2;
  // Rounding to whole quarters limits the turn to 45 degrees: 100 goes to 90, a turn of -10.
  const double target = std::round(angle / quarter) * quarter;
  const double turn = target - angle;
  const double c = std::cos(turn), s = std::sin(turn);
  auto rotate = [&](double x, double y, double* ox, double* oy) {
    *ox = cx + (x - cx) * c - (y - cy) * s;
    *oy = cy + (x - cx) * s + (y - cy) * c;
  };
  PegLine out;
  rotate(l.x0, l.y0, &out.x0, &out.y0);
  rotate(l.x1, l.y1, &out.x1, &out.y1);
  return out;
}

// Keeps the length and the larger component's sign: (3, -4) becomes (0, -5).
void vector_to_axis(double* a, double* b) {
  const double length = std::sqrt(*a * *a + *b * *b);
  if (length == 0) return;
  if (std::fabs(*a) >= std::fabs(*b)) {
    *a = *a < 0 ? -length : length;
    *b = 0;
  } else {
    *b = *b < 0 ? -length : length;
    *a = 0;
  }
}
