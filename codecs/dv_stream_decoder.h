// Decoding a DV byte stream handed over in pieces into a caller's picture, one frame at a time,
// without sound and without touching any scene (for capture sources delivering DV).
#pragma once
#include <cstddef>
#include <cstdint>

#include "codecs/dv_state.h"

// Takes `size` bytes of the stream (whole 80-byte blocks; a trailing part is ignored) into
// the target of width x height words, which receives the rectangle of the decoded frame whose
// top-left corner is (x, y). Answers 14 (no state pointer, empty or outside rectangle), 0 with
// no data (the state is freed and *state becomes null), 1000 (no memory), 41487 (a block the
// parser refused; the rest of the data is dropped), 0 when a frame was completed into the
// target (the rest of the data is not read), 102 when all blocks were taken without finishing
// a frame. With `grey` the target words get the expanded luminance in their two low bytes.
Status dv_decode_stream(const uint8_t* data, size_t size, uint32_t* target, int32_t width,
                        int32_t height, int32_t x, int32_t y, DvState** state, bool grey);
