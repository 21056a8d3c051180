// Setting up and releasing the capture record.
#include "capture/capture_state.h"

#include <cstdlib>
#include <cstring>

#include "capture/capture_tables.h"

// Sets up and tears down the capture record. The set-up clears everything first, so fields not
// named afterwards start as zero or null, and the default parameters go in before the tables and
// the stored field aspect are derived from them. Release frees the masks, maps and plain heap
// blocks.
void capture_state_init(CaptureState* state) {
  std::memset(state, 0, sizeof *state);
  capture_parameters_default(&state->parameters);
  capture_memory_init(&state->memory);
  capture_tables_compute(&state->parameters, false, &state->tables);
  bitmask_init(&state->clip_mask);
  stored_mask_init(&state->clip_stored);
  bitmask_init(&state->shape_mask);
  bitmask_init(&state->chroma_limit_mask);
  bitmask_init(&state->peg_mask);
  stored_mask_init(&state->peg_stored);
  pixmap_init(&state->paper);
  pixmap_init(&state->average);
  pixmap_init(&state->average_work);
  // Held 100 above the parameter's value; capture_parameter_remembered takes the 100 off again.
  state->stored_field_aspect = state->parameters.values[kCapFieldAspect] + 100;
  state->crop[2] = state->crop[3] = 16384;
  state->blend_weight = 128;
}

void capture_state_release(CaptureState* state) {
  bitmask_free(&state->clip_mask);
  bitmask_free(&state->shape_mask);
  bitmask_free(&state->chroma_limit_mask);
  bitmask_free(&state->peg_mask);
  // Pointer and size are reset together, so a second release only passes null to free.
  std::free(state->peg_image);
  state->peg_image = nullptr;
  state->peg_image_size = 0;
  pixmap_release(&state->paper);
  pixmap_release(&state->average);
  pixmap_release(&state->average_work);
  std::free(state->noise_map);
  state->noise_map = nullptr;
  state->noise_capacity = 0;
}
