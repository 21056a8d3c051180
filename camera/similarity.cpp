// Mapping, composing and inverting placements.
#include "camera/similarity.h"

#include <cmath>

#include "scene/fixed17.h"

// Maps points and combines placements straight from the pair (a, b), without ever extracting an
// angle. Both sums are finished before either is stored, so the outputs may point into s.
void similarity_map(const Similarity& s, double x, double y, double* x_out, double* y_out) {
  double mx = s.a * x + s.b * y + s.tx;
  double my = -s.b * x + s.a * y + s.ty;
  *x_out = mx;
  *y_out = my;
}

Similarity similarity_compose(const Similarity& s, const Similarity& p) {
  return {s.a * p.tx + s.b * p.ty + s.tx, -s.b * p.tx + s.a * p.ty + s.ty, s.a * p.b + s.b * p.a,
          s.a * p.a - s.b * p.b};
}

bool similarity_inverse(const Similarity& s, Similarity* out) {
  // n is the scale squared; the negated test also turns NaN away. With a = 2, b = 0, tx = 6 the
  // inverse has a = 0.5, tx = -3, which takes 8 back to 1.
  double n = s.a * s.a + s.b * s.b;
  if (!(n > 0) || !std::isfinite(n)) return false;
  double a = s.a / n;
  double b = -s.b / n;
  // A tiny n can overflow the division even though n itself passed.
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  *out = {-(a * s.tx + b * s.ty), b * s.tx - a * s.ty, b, a};
  return true;
}

Similarity similarity_clamp_scale(const Similarity& s, double floor) {
  double m = std::sqrt(s.a * s.a + s.b * s.b);
  if (m >= floor) return s;
  if (!(m > 0)) return {s.tx, s.ty, 0, floor};
  return {s.tx, s.ty, s.b * floor / m, s.a * floor / m};
}

Similarity similarity_read(const uint8_t* p) {
  return {fixed17_read(p), fixed17_read(p + 4), fixed17_read(p + 8), fixed17_read(p + 12)};
}

void similarity_write(uint8_t* p, const Similarity& s) {
  fixed17_write(p, s.tx);
  fixed17_write(p + 4, s.ty);
  fixed17_write(p + 8, s.b);
  fixed17_write(p + 12, s.a);
}
