// The in-memory JPEG decode: the same decoder steps as a file, run to the end at once.
#include "codecs/jpeg_memory.h"

namespace {
constexpr uint32_t kOutsideWord = 0xFF808080;

// Walks the target rather than the picture, so each target word is written once, from the picture
// or as kOutsideWord. With mem_x = -2 and a width of 4, columns 0 and 1 are filled and column 2
// takes picture column 0.
void copy_into(const JpegState* state) {
  for (int32_t r = 0; r < state->mem_height; ++r) {
    uint32_t* out = state->mem_target + int64_t(r) * state->mem_width;
    // Widened before adding, so a large offset cannot overflow 32 bits.
    int64_t sy = int64_t(state->mem_y) + r;
    for (int32_t c = 0; c < state->mem_width; ++c) {
      int64_t sx = int64_t(state->mem_x) + c;
      bool inside = sy >= 0 && sy < state->height && sx >= 0 && sx < state->width;
      // Rows lie frame_width apart, while the test above stops at width, which keeps block padding
      // out of the copy.
      out[c] = inside ? state->pixels[sy * state->frame_width + sx] : kOutsideWord;
    }
  }
}

}  // namespace

Status jpeg_memory_state(const uint8_t* data, int64_t length, JpegState** state, bool* ready) {
  *ready = false;
  if (!state) return STATUS_DENIED;
  if (!data) {
    jpeg_state_free(*state);
    *state = nullptr;
    return STATUS_OK;
  }
  if (!*state) {
    *state = jpeg_state_new(-1);
    if (!*state) return STATUS_NO_MEMORY;
  }
  jpeg_state_reset(*state, -1);
  jpeg_input_memory(*state, data, length < 0 ? 0 : length);
  *ready = true;
  return STATUS_OK;
}

Status jpeg_decode_memory(const uint8_t* data, int64_t length, uint32_t* target,
                          int32_t target_width, int32_t target_height, int32_t x, int32_t y,
                          JpegState** state) {
  // Tested before the state is touched, so a refused target leaves a kept state unchanged.
  if (target && (target_width <= 0 || target_height <= 0)) return STATUS_DENIED;
  bool ready = false;
  // Null data ends here with STATUS_OK: *state is then null and must not be dereferenced below.
  if (Status status = jpeg_memory_state(data, length, state, &ready); status || !ready)
    return status;
  JpegState* s = *state;
  // Stored even when null, so jpeg_memory_result does not report an earlier frame's target.
  s->mem_target = target;
  s->mem_width = target_width;
  s->mem_height = target_height;
  s->mem_x = x;
  s->mem_y = y;
  Status status;
  do status = jpeg_decode(s);
  while (status == STATUS_CONTINUE);
  if (status != STATUS_OK) return status;
  if (target) copy_into(s);
  return STATUS_OK;
}

Status jpeg_memory_result(uint32_t** pixels, int32_t* width, int32_t* height,
                          const JpegState* state) {
  if (!state) return STATUS_DAMAGED;
  bool targeted = state->mem_target != nullptr;
  if (pixels) *pixels = targeted ? state->mem_target : state->pixels;
  if (width) *width = targeted ? state->mem_width : state->frame_width;
  if (height) *height = targeted ? state->mem_height : state->frame_height;
  return STATUS_OK;
}
