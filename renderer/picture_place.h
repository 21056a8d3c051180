// Carrying a picture through its Placement into the target: the picture is taken to the light
// form its resample kind asks for, shrunk when its footprint is much smaller than the picture,
// optionally tilted, and only the target rows it covers are resampled; a picture that misses
// the target leaves the kind's empty fill. The alpha map of a placed layer is the same path
// with the alpha-map kind.
#pragma once
#include <cstdint>

#include "renderer/picture_tilt.h"
#include "renderer/placement.h"

// Places the source into the target with the resample kind (0 to 26) and the response curve
// (1,024 weights; none: the identity curve). The source is changed in place (converted,
// reduced, tilted) and the placement's source size follows a reduction.
void picture_place(Placement* placement, const int64_t* curve, int32_t kind, const TiltRecord* tilt);
// The same for Pixel16 pictures copied into a Pixel16 target (kind 9).
void picture_place_pixel16(Placement* placement, const int64_t* curve, const TiltRecord* tilt);
// Fills the placement's target, W x H 16-bit values, with the layer's alpha resampled through
// the placement (kind 0).
void placement_alpha_map(Placement* placement, const int64_t* curve, const TiltRecord* tilt);
