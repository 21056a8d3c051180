// What the camera window needs to show a path mover: its path as polylines segment by
// segment, the segment and fraction nearest to a point, and where the state's frame lies on it.
#pragma once
#include <cstdint>

#include "camera/mover_state.h"
#include "foundation/status.h"

struct MoverPathIter {
  uint32_t segments;  // yielded after the first call
  uint32_t count;     // points in the current batch, the start point included
  uint8_t flags;      // the head's flag byte; bit 7 once the last segment's batch is out
  const double* next_block;
  const uint8_t* next_record;
  const double* block;
  const uint8_t* record;
  double start_x, start_y;
  double* points;  // x, y pairs: room for the largest count asked for, less one
  // Where the path and cache live (set by begin).
  const uint8_t* path;
  const double* cache;
};

Status mover_path_iter_begin(const MoverState* state, MoverPathIter* iter);
// 41487 once the last segment has been yielded; else 0 with the next batch of about n points.
Status mover_path_iter_next(MoverPathIter* iter, uint32_t n);

// 0 with the segment in run_offset and the fraction in path_param; 8 when no segment lies
// within hit_tolerance, the path is static, or there is no path or cache.
Status mover_path_hit(MoverState* state, double x, double y);

// 14 for a mover that is not a path mover; else 0 with step_offset the segment of the state's
// frame and path_param the fraction of its length covered.
Status mover_path_locate(MoverState* state);
