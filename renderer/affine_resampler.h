// The affine resampler: fills a band of target rows from a source picture under an affine map.
// Each target pixel inside the mapped parallelogram takes a bilinear sample of the source and
// combines it with the target pixel in one of 27 ways (the resample kind); the pixels around
// the picture get the kind's gap value or are left alone. Geometry is in 1/1024 target pixel,
// target pixel (x, y) sampled at (1024 x, 1024 y).
#pragma once
#include <cstdint>

#include "renderer/placement.h"

// Resample kinds: alpha maps into 16-bit mask words (0-5), into the alpha of Pixel16 targets
// (6-8), Pixel16 copies and blends on stored values (9-18) and in squared light (19-23), and
// 32-bit pictures opaque on a fill, with transparency, or with palette references (24-26).
enum ResampleKind : int32_t {
  kResampleAlphaMap = 0,
  kResampleUnion = 1,
  kResampleNegativeUnion = 2,
  kResampleExclusion = 3,
  kResampleEraserUnion = 4,
  kResampleNegativeEraser = 5,
  kResamplePositiveMask = 6,
  kResampleNegativeMask = 7,
  kResampleSeparationMask = 8,
  kResampleCopy = 9,
  kResampleCopySquared = 10,
  kResampleOver = 11,
  kResampleAdd = 12,
  kResampleSubtract = 13,
  kResampleMultiply = 14,
  kResampleDifference = 15,
  kResampleScreen = 16,
  kResampleOverlay = 17,
  kResampleRecolour = 18,
  kResampleOverSquared = 19,
  kResampleAddSquared = 20,
  kResampleSubtractSquared = 21,
  kResampleDifferenceSquared = 22,
  kResampleRecolourSquared = 23,
  kResampleOpaque32 = 24,
  kResampleAlpha32 = 25,
  kResamplePalette32 = 26,
};

// The parallelogram: origin corner O, edge e1 along the picture's top edge, edge e2 along its
// left edge, and the y offset e3y of the fourth corner from O.
struct ResampleGeometry {
  double ox, oy, e1x, e1y, e2x, e2y, e3y;
};

// The record handed to the parallel body. `fill` is the target's first word as it stood before
// the region started (the fill pixel of kinds 24 to 26).
struct ResampleJob {
  const Placement* placement;
  const int64_t* weights;
  ResampleGeometry geometry;
  int64_t first_row, end_row, row_count;
  int32_t kind;
  int32_t threads;
  uint32_t fill;
};

// Samples target rows r0 ... r1 - 1; the `lead` rows before r0 and the `trail` rows from r1 on
// are gap. Nothing else is touched. The weight table has 1024 entries (weight of the farther
// neighbour, out of 1024, for each sub-pixel fraction).
void picture_resample_affine(const Placement* placement, const int64_t* weights, int32_t kind, int64_t r0,
                             int64_t r1, int64_t lead, double ox, double oy, double e1x, double e1y,
                             double e2x, double e2y, double e3y, int64_t trail);
// Parallel body: share `thread` of `threads` takes its slice of the job's rows; the first share
// also the rows above, the last the rows below.
void picture_resample_band(const ResampleJob* job, int32_t thread, int32_t threads);

// Writes the kind's gap value over `count` target elements: 0 for kinds 0 and 4, 65535 for kind
// 2, transparent pixels for kinds 6, 9 and 10, the fill for kinds 24 to 26; other kinds leave
// the target as it is.
void resample_gap_fill(void* target, int64_t count, int32_t kind, uint32_t fill);

// The identity weight table (entry f = f).
const int64_t* identity_weights();

// Runs the job's rows over threads when the target is wider than 63 pixels and the rows ask for
// two threads or more, else in one call; every target row is sampled or gap either way.
void resample_rows_run(const Placement* placement, const int64_t* weights, int32_t kind,
                       const ResampleGeometry& geometry, int64_t r0, int64_t r1);
