// The pen modes that read other canvas pixels than the one they change: SHARPNESS and
// THICKNESS compare each pixel with its neighbour in four directional passes, CLONE copies the
// canvas onto itself from an offset. They run on the calling thread only.
#pragma once
#include <cstdint>

#include "foundation/rect.h"

// One block of the canvas: its top-left words and mask bytes, the block's size and the stride
// of canvas and mask.
struct NeighbourJob {
  uint32_t* canvas;
  const uint8_t* mask;
  int32_t cols, rows, stride;
};

// SHARPNESS with the control value v (0 ... 255; below 128 softens, from 128 sharpens).
void sharpness_apply(const NeighbourJob& job, int32_t v);
// THICKNESS with the control value v (below 128 thins, from 128 grows).
void thickness_apply(const NeighbourJob& job, int32_t v);
// CLONE with pen colour c from the canvas at (dx, dy) off every pixel; the block's sources lie
// on the canvas. Answers whether a palette reference was written.
bool clone_apply(const NeighbourJob& job, uint32_t c, int32_t dx, int32_t dy, bool light_correct);
