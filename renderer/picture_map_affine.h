// Drawing a raw 32-bit picture into a raw 32-bit target under an affine map given by three
// target points, with everything the picture does not cover set to one fill value; and
// bringing a raw picture to a given size (area averaging where it shrinks, the resampler where
// it grows, palette references kept).
#pragma once
#include <cstdint>

#include "raster/resample.h"

// The fill 0x0000FFFF resamples with transparency; any other fill draws the picture opaque on
// it (its edge blends into the fill over one pixel, every target pixel takes the fill's alpha).
// The source is reduced in place when the footprint is smaller than the picture.
void picture_map_affine(const ResampleRequest* request, uint32_t fill);

// The picture (a x b) at size c x d in the target; the source is reduced in place as needed.
void picture_scale_down(uint32_t* source, uint32_t* target, int32_t a, int32_t b, int32_t c, int32_t d);

// The source length an edge of (dx, dy) 1/1024 target pixels needs: one pixel per target pixel
// plus one, two at the least.
int64_t reduced_length(double dx, double dy);

// The corners P0 (top-left), P1 (top-right), P2 (bottom-left) of a W x H picture in 1/1024
// target pixel, grown by one source pixel on every side and resampled into the TW x TH target
// with the kind and the weight table; a target the picture misses gets the kind's gap value
// (the fill for 32-bit kinds) everywhere.
void picture_resample_grown(const void* source, int64_t width, int64_t height, void* target, int64_t target_width,
                            int64_t target_height, const double corners[3][2], int32_t kind, uint32_t fill,
                            const int64_t* weights);
