// Radial blur of a layer picture in the frame's pixels, and the pass that resamples a picture
// into the frame and blurs it on the way. A blur centre outside the frame needs the picture
// beyond the frame: the resampling pass then works at a reduced size (integer steps up to a
// quarter of the frame size plus one) and scales the blurred frame back up once.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "image/pixel_map.h"
#include "raster/resample.h"

struct RadialBlurSettings {
  double centre_x;  // in half frame heights, right of the frame centre
  double centre_y;  // in half frame heights, above the frame centre
  double second_strength;
  double first_strength;
};

// Blur flags.
constexpr uint32_t kBlurTwoPictures = 0x7F;  // any of these: read a copy, write the cleared picture
constexpr uint32_t kBlurKeepRaw = 0x80;      // leave the result raw; plain final resampling
constexpr uint32_t kBlurVariantShift = 9;    // bits 9-10: the blur variant

// Blurs the run-coded picture (width x height, the frame's size) in place; frame_aspect is the
// 16.16 fraction w / (w + h) of the displayed frame. 0, or 1000 when the work map cannot hold a
// copy (the picture is then unchanged).
Status layer_radial_blur(uint32_t* picture, PixelMap* work, int32_t width, int32_t height,
                         uint32_t frame_aspect, const RadialBlurSettings* settings, uint32_t flags);
// Resamples request->source, placed by the request's corners on its edges, into the
// destination size and blurs it. The result is left in the first work map's buffer, which
// becomes request->dest. 0, or 1000 when a work map cannot grow.
Status layer_resample_radial_blur(PixelMap* first, PixelMap* second, uint32_t frame_aspect,
                                  const RadialBlurSettings* settings, ResampleRequest* request,
                                  uint32_t flags);
