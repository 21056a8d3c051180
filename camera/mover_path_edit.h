// Structural edits of a mover in the camera window: split a segment (or double a frame),
// delete a key (or a frame), extend the path or the frames at either end, change a segment's
// kind and easing, and convert a path mover into a direct mover. The segment or frame is the
// state's step_offset and the point on a segment its path_param; every edit builds whole new
// records and links them in place of the old, so the item is never seen half changed.
// Allocation failures log "No memory" and answer 1000 with the item unchanged.
#pragma once
#include <cstdint>

#include "camera/mover_state.h"
#include "foundation/status.h"

// 0, 14 (no path and cache, a static path, no frames), or 1000.
Status mover_path_split(MoverState* state);
// 0, 14 (nothing to delete, a path of fewer than two segments, no cache), or 1000.
Status mover_key_delete(MoverState* state);
// Adds a key (path) or frame (direct mover) before the first (at_end 0) or after the last
// (at_end 1), at the point given (x, y in field units) or 0.2 further along the path's line.
Status mover_key_append(MoverState* state, const double* point, int at_end);
// kind_and_easing: segment kind in bits 0-1 (0 asks for a spline), easing in bits 2-3.
// 0 changed, 41487 already so, 14 no path with segments and cache, 1000.
Status mover_segment_set_kind(MoverState* state, uint8_t kind_and_easing);
// Evaluates the path at frames 0 to run_length and stores them as the frames of a direct
// mover in place of the path. 0, 14 (no path or no cache), 1000.
Status mover_path_to_keys(MoverState* state);
