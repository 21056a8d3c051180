// A placement in the camera field: a translation (tx, ty) and a rotation-and-scale pair with
// a = scale * cos(angle), b = scale * sin(angle). A point (x, y) maps to
// (a x + b y + tx, -b x + a y + ty). Stored, a placement is four Fixed17 in the order
// tx, ty, b, a.
#pragma once
#include <cstdint>

struct Similarity {
  double tx, ty, b, a;
};

constexpr Similarity kSimilarityIdentity{0, 0, 0, 1};

void similarity_map(const Similarity& s, double x, double y, double* x_out, double* y_out);
// s after p: the placement that applies p first.
Similarity similarity_compose(const Similarity& s, const Similarity& p);
// False, leaving out untouched, when the pair is zero or not finite (no inverse exists).
bool similarity_inverse(const Similarity& s, Similarity* out);
// The same placement with its pair kept at least `floor` long, so that it can be inverted: a
// zero pair becomes (b, a) = (0, floor).
Similarity similarity_clamp_scale(const Similarity& s, double floor);

Similarity similarity_read(const uint8_t* p);
void similarity_write(uint8_t* p, const Similarity& s);
