// Outline tracing and curve fitting of an index picture for SWF shapes: every boundary between
// two different indices (and between a coloured pixel and the picture's border) is walked once
// along the pixel edges, each path having one region on its right and one other side on its
// left; pixel staircases become straight edges, single-pixel specks vanish, and runs of points
// are fitted with quadratic curves within a tolerance that follows the quality.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/status.h"

struct SwfTracePoint {
  int32_t x, y;    // anchor (pixel corners)
  int32_t cx, cy;  // control; equal to the anchor on a straight edge
};

struct SwfTracePath {
  uint16_t fill, other;  // the region on the right, the other side on the left (0: none)
  int32_t x, y;          // start
  std::vector<SwfTracePoint> points;
};

// A tracing done in parts: the walks that start at a share of the picture's pixels a step, then
// the simplification of a share of the paths a step. The picture must stay as it is until the
// last step.
struct SwfTracing {
  const uint32_t* indices;
  int32_t width, height;
  uint8_t* traced;                   // bit s: side s of the pixel is traced
  int64_t next_pixel;                // the next pixel whose sides may start walks
  size_t simplified;                 // walked paths simplified so far
  std::vector<SwfTracePath> walked;  // the paths as walked
  std::vector<SwfTracePath> paths;   // the result: the paths simplified and kept
};
// What a step counts for each path it walks or simplifies; each pixel it looks at counts 1.
constexpr int64_t kSwfTracePathCost = 100;

// Starts the tracing of the index picture (low 16 bits of each word; 0 is transparent and owns
// no path). 0 or 1000.
Status swf_tracing_start(SwfTracing* tracing, const uint32_t* indices, int32_t width,
                         int32_t height);
// Goes on with the tracing until the step has cost about `budget`: 102 while there is more to
// do, 0 once paths holds the result, 1000.
Status swf_tracing_step(SwfTracing* tracing, int64_t budget);
// How far the tracing is, 0 to 255.
int32_t swf_tracing_progress(const SwfTracing* tracing);
// Frees what the tracing holds.
void swf_tracing_release(SwfTracing* tracing);

// The paths of the index picture (low 16 bits of each word; 0 is transparent and owns no
// path), traced and simplified, without curves, in one go. 0 or 1000.
Status swf_trace_outlines(const uint32_t* indices, int32_t width, int32_t height,
                          std::vector<SwfTracePath>* paths);
// Replaces runs of a path's points by quadratic curves at the quality (0-255).
void swf_fit_curves(SwfTracePath* path, int32_t quality);

struct SwfFitPoint {
  double x, y;
};
// The curve fit of a path done in parts, a share of its windows a step.
struct SwfCurveFit {
  SwfTracePath* path;
  int32_t quality;
  std::vector<SwfFitPoint> pts;      // the path's start and points
  std::vector<SwfTracePoint> out;    // the fitted points so far
  size_t at;                         // the point the next window starts at
};
void swf_curve_fit_start(SwfCurveFit* fit, SwfTracePath* path, int32_t quality);
// Fits windows until the points they cover have used up *budget (lessened by them); true once
// the path's points are replaced by the fitted ones.
bool swf_curve_fit_step(SwfCurveFit* fit, int64_t* budget);
// The squared-distance tolerance of a fitted window whose chord length is d.
double swf_fit_tolerance(double d, int32_t quality);
