// Where a path mover stands at a frame or at a point of its path: the segment reached by the
// mover time, the easing, the scale (and the time change it brings for proportional speed) and
// the fraction of the segment's length covered.
#pragma once
#include <cstdint>

#include "camera/mover_eval.h"
#include "camera/path_cache.h"

// The frame `offset` of a run of run_length frames moving from the key pair's first key to its
// second, `fraction`/65536 frame later. The path has at least one segment.
void path_frame_at(const PathView& path, const double* cache, uint32_t key_pair, uint32_t offset,
                   uint32_t run_length, int64_t fraction, PathSegmentWalk* walk,
                   PathFramePoint* point);
// The point at the length fraction u of segment `segment` (the last when beyond).
void path_point_at(const PathView& path, const double* cache, uint32_t segment, double u,
                   PathSegmentWalk* walk, PathFramePoint* point);
// The segment's angle at the time fraction p.
double path_angle_at(const PathSegmentWalk& walk, double p);
