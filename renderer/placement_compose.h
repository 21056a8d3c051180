// The placement transform set-up: turns the geometry records of a placed picture (its level
// placement, and optionally a camera record, a pegbar record and a mirror line) into the centre
// and the two half-axes of its Placement.
#pragma once
#include <cstdint>

#include "renderer/placement.h"

// Position (s0, s1), direction (c, d) (identity 0, 1) and matrix values h, o, m, l (identity
// 0, 1, 1, 0).
struct LevelPlacement {
  double s0, s1, c, d, h, o, m, l;
};
// A direction (k0, k1), an origin (k2, k3) and two points (k4, k5), (k6, k7).
struct CameraRecord {
  double k[8];
};
// Shear values b0, b1 and a scale vector (b2, b3).
struct PegbarRecord {
  double b[4];
};
// A point (m0, m1) and a direction (m2, m3).
struct MirrorLine {
  double m[4];
};

constexpr uint32_t kPlacementMirrored = 0x8;

// Writes the placement's centre and axes P and Q; nothing else of it. Pegbar, mirror and camera
// may be null.
void placement_compose(const LevelPlacement* level, const PegbarRecord* pegbar, const MirrorLine* mirror,
                       Placement* placement, const CameraRecord* camera, uint32_t flags);
