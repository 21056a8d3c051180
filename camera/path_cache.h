// The path cache: a path mover expanded into doubles once per exposure run. A head block of 27
// doubles (key 0, totals, the mover times of keys 1-15) is followed by one block per segment:
// twelve common doubles (its key, length, durations, rate terms) and the kind's own (line 15,
// arc 16, spline 37 doubles in all).
#pragma once
#include <cstdint>

#include "camera/mover_records.h"
#include "camera/mover_state.h"

constexpr int kCacheTotalLength = 4;
constexpr int kCacheTotalDuration = 6;
constexpr int kCacheTotalTime = 7;
constexpr int kCacheKeyTimes = 11;  // key k at 11 + k

// Common segment slots.
constexpr int kSegX = 0, kSegY = 1, kSegAngle = 2, kSegScale = 3;
constexpr int kSegLength = 4, kSegDuration = 5, kSegScaledDuration = 6, kSegSlotTime = 7;
constexpr int kSegLogScale = 8, kSegSpeedRatio = 9, kSegAngleBase = 10, kSegScaleBase = 11;
// Line.
constexpr int kLineUx = 12, kLineUy = 13, kLineChord = 14;
// Arc.
constexpr int kArcSweep = 12, kArcRadiusSlot = 13, kArcCentreX = 14, kArcCentreY = 15;
// Spline.
constexpr int kSplineControls = 12, kSplineX3 = 16, kSplineY3 = 19, kSplineChords = 22;

// Builds the cache for the checked path (grown, never shrunk). False when memory is short
// ("Camera: no memory" is logged and the state keeps no cache).
bool path_cache_build(MoverState* state, const PathView& path);

// Walks a path's records together with their cache blocks.
struct PathSegmentWalk {
  const uint8_t* start_key;  // the key the segment starts at (the head for the first)
  const uint8_t* record;     // the segment's own record
  const double* start;       // the start key's block (the cache head for the first)
  const double* block;
  uint32_t index;
};
void path_walk_first(const PathView& path, const double* cache, PathSegmentWalk* walk);
// False at the last segment (nothing moves).
bool path_walk_next(PathSegmentWalk* walk);
inline bool path_walk_is_last(const PathSegmentWalk& walk) {
  return (walk.record[kKeyFlags] & kPathLast) != 0;
}

// The parameter t of a spline segment's block at the distance fraction u, through its sixteen
// chords.
double spline_parameter(const double* block, double u);
// A point of the segment at the distance fraction u, and the path's direction there.
void segment_point(const PathSegmentWalk& walk, double u, double* x, double* y, double* ux,
                   double* uy);
