// Preparing a picture for the light-ray effect of a column: the picture is drawn into a reduced
// work picture, rays are cast from the light point into a second work picture, and the
// Placement is rewritten to place that second picture over the whole target.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "image/pixel_map.h"
#include "renderer/placement.h"

// rays: the light point x and y (units of half the target height, target centre 0, y up), then
// the two ray lengths (length 2, length 1). When a work map cannot be reserved the context's
// out-of-memory flag is set and the Placement stays as it was.
void picture_rays_place(CompositorContext* context, Placement* placement, PixelMap* work_a, PixelMap* work_b,
                        const double rays[4]);
// The same with alpha rays (kRaysAlpha) or colour rays (kRaysColour, all four words), as the
// picture-level passes cast them into an effect layer's grid (the Placement's target).
void picture_rays_prepare(CompositorContext* context, Placement* placement, PixelMap* work_a, PixelMap* work_b,
                          const double rays[4], int32_t mode);
