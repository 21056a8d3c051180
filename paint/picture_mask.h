// The picture mask builder: raises a coverage mask from the pixels of a run-coded picture,
// every painted pixel or every pixel of a key colour, optionally grown by a pen footprint so
// that small gaps close. The fill preparation clears the mask and calls it once per stored
// picture of the item.
#pragma once
#include <cstdint>

#include "foundation/rect.h"

// pixels: the run-coded picture (width x height); mask: a byte plane of the same size. clip
// limits only the grow stamps; w, h the grow pen in quarter pixels (both 0: no growing) with
// the shape in bits 0-4 of shape; key the colour (0 none); only the low two bits of mode count.
void picture_mask_build(const uint32_t* pixels, uint8_t* mask, const Rect& clip, int32_t width, int32_t height,
                        int32_t w, int32_t h, int32_t shape, uint32_t key, int32_t mode);
