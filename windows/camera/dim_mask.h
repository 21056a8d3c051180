// The dimming mask of the camera view: everything outside the camera field's parallelogram is
// darkened by a translucent black, the inside left clear. The mask is built directly in
// run-coded form (one run each side of the clear span, rows equal to the one above as repeat
// words) and laid over the composed picture in whichever form that has.
#pragma once
#include <cstdint>

constexpr uint32_t kDimPixel = 0x90000000;
constexpr uint32_t kClearPixel = 0x0000FFFF;

struct DimCorner {
  int32_t x, y;
};

// Builds the w x h mask for the parallelogram of corners p0, p1, p2 (the fourth is p1 + p2 - p0)
// into words (w * h words). A parallelogram without area, or wholly beside the picture, gives a
// uniform dim mask.
void dim_mask_build(uint32_t* words, int32_t width, int32_t height, DimCorner p0, DimCorner p1,
                    DimCorner p2);

// Lays the mask over the composed picture: run-coded over run-coded in place, or the mask
// expanded (it is changed) and laid over the raw picture.
void dim_mask_apply(uint32_t* picture, bool picture_run_coded, uint32_t* mask, int32_t width,
                    int32_t height);
