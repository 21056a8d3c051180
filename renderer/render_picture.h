// Picture-level effects on one picture of a level: the morph levels and directional focus
// levels of the entry that act on the picture's groups. For each such effect layer, in list
// order, the picture is re-expressed in the effect layer's frame, resampled into the effect
// layer's own grid (optionally through light rays first), morphed along its code map (by one
// weight or by a weight map from the unfocus-map levels of its groups) or softened by its focus
// picture, and becomes the placement's source placed where the effect layer lies.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "renderer/picture_tilt.h"
#include "renderer/placement.h"

// Ray modes: alpha rays only, or all four words of a pixel.
constexpr int32_t kRayModeAlpha = 0;
constexpr int32_t kRayModeColour = 1;

// placement: the picture (its Pixel16 source, size and aspect fraction, centre and axes); on
// return its source is the last result (in result_map's buffer, the last effect layer's size
// and aspect fraction) and its centre and axes that layer's placement; unchanged when no effect
// layer applies. group_set: the picture layer's groups within the entry's picture-level set.
// result_map keeps the result; picture_map and third_map are released before a normal return.
// The placement's source may lie in result_map, never in picture_map or third_map.
// group: the level group rendered, or -1. rays: the picture layer's rays record (light point x,
// y, length 2, length 1) or null; used for the first effect layer only. tilt: the picture
// layer's tilt record or null; with rays it is applied once, before them. skip_mask: level flag
// bits that pass a layer over. A map that cannot be reserved sets the context's out-of-memory
// flag and returns.
void render_picture(CompositorEntry* entry, CompositorContext* ctx, Placement* placement, const uint32_t group_set[4],
                    PixelMap* result_map, PixelMap* picture_map, PixelMap* third_map, int32_t group, const double* rays,
                    int32_t ray_mode, const TiltRecord* tilt, uint32_t skip_mask);
