// Mover evaluation: the frame state of a mover layer (key pair, in-between stepping, run offset,
// path cache), and the placement of a path mover or a direct (key-list) mover at a frame, at a
// sub-frame offset, or at a point of its path.
#pragma once
#include <cstdint>

#include "camera/mover_state.h"
#include "foundation/status.h"
#include "scene/attribute_chain.h"

constexpr int kEvalNoPath = -128;

void camera_frame_state(MoverState* state, uint32_t run_start, uint32_t* group_set,
                        uint32_t cell_code, uint32_t column_group);
void camera_frame_state_static(MoverState* state, uint32_t run_start, uint32_t* group_set,
                               uint32_t group);

// Mode 0: the frame of the state; -k: k/65536 frame later; 1: as 0 with the direction written
// (a key-list mover takes step_offset as its entry); 2 (path movers): the point path_param of
// segment step_offset. The path form answers the flag byte of the segment reached, 0 for a
// static path, kEvalNoPath without path or cache; the key-list form the entry used.
int mover_path_eval(AttributeRecord* item, MoverState* state, int mode);
uint32_t mover_keys_eval(AttributeRecord* item, MoverState* state, int mode);
// The same only when the state is marked changed; else 0 and nothing changes.
int mover_path_eval_changed(AttributeRecord* item, MoverState* state, int mode);
uint32_t mover_keys_eval_changed(AttributeRecord* item, MoverState* state, int mode);

// The camera window's evaluation at run_offset: 14 for 3D movers, else 0.
Status mover_evaluate(MoverState* state, int mode);

// Where a frame of the state falls on the path: its segment, the mover time left in it, and
// the eased fraction and scale there (shared by evaluation and the camera window's location).
struct PathFramePoint {
  uint32_t segment;
  double u;  // distance fraction along the segment
  double p;  // eased time fraction
  double z;  // scale
};
