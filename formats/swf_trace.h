// Outline tracing and curve fitting of an index picture for SWF shapes: every boundary between
// two different indices (and between a coloured pixel and the picture's border) is walked once
// along the pixel edges, each path having one region on its right and one other side on its
// left; pixel staircases become straight edges, single-pixel specks vanish, and runs of points
// are fitted with quadratic curves within a tolerance that follows the quality.
#pragma once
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

// The paths of the index picture (low 16 bits of each word; 0 is transparent and owns no
// path), traced and simplified, without curves. 0 or 1000.
Status swf_trace_outlines(const uint32_t* indices, int32_t width, int32_t height,
                          std::vector<SwfTracePath>* paths);
// Replaces runs of a path's points by quadratic curves at the quality (0-255).
void swf_fit_curves(SwfTracePath* path, int32_t quality);
// The squared-distance tolerance of a fitted window whose chord length is d.
double swf_fit_tolerance(double d, int32_t quality);
