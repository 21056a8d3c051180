// Light rays: from a light point, rays are cast through a picture into a target. Each ray picks
// up the picture where it first meets it and carries its coverage (and in colour mode its
// colour) outward, losing strength with the distance travelled.
#pragma once
#include <cstdint>

#include "renderer/pixel16.h"

// The picture's place in the target: pixel (i, j) of the picture lies at (x0 + i, y0 + j); x1
// and y1 are exclusive.
struct RayRectangle {
  int32_t x0, y0, x1, y1;
};

constexpr int32_t kRaysAlpha = 0;
constexpr int32_t kRaysColour = 1;

// Adds rays to the width x height target (aspect fraction `aspect`) from the light at (lx, ly)
// in target pixels. A length of 0 gives rays that die after their first step; a negative length
// also casts rays to the border of the picture where it lies outside the target.
void light_rays(const Pixel16* picture, Pixel16* target, const RayRectangle* place, int64_t lx, int64_t ly,
                int64_t width, int64_t height, int64_t aspect, int64_t length, int32_t mode);
void light_rays_colour(const Pixel16* picture, Pixel16* target, const RayRectangle* place, int64_t lx, int64_t ly,
                       int64_t width, int64_t height, int64_t aspect, int64_t length);
void light_rays_alpha(const Pixel16* picture, Pixel16* target, const RayRectangle* place, int64_t lx, int64_t ly,
                      int64_t width, int64_t height, int64_t aspect, int64_t length);
