// The placement driver: the steps before the resampler, chosen by the kind's group (alpha maps
// and masks 0-8, Pixel16 pictures 9-23, 32-bit pictures 24-26).
#include "renderer/picture_place.h"

#include "renderer/affine_resampler.h"
#include "renderer/alpha_reduce.h"
#include "renderer/area_reduce.h"
#include "renderer/picture_map_affine.h"
#include "renderer/pixel16_convert.h"

namespace {

// Relies on the kind numbers being ordered by group. picture_place has already turned away kinds
// outside its range, so one bound is enough here.
bool is_32bit(int32_t kind) { return kind >= kResampleOpaque32; }
bool is_alpha_only(int32_t kind) { return kind <= kResampleSeparationMask; }

// Overwrites the source, so a picture placed with a squared kind no longer holds its stored words
// afterwards. Kinds not listed keep their words as they are.
void to_light_form(Pixel16* source, int64_t n, int32_t kind) {
  switch (kind) {
    case kResampleCopySquared:
    case kResampleOverSquared:
    case kResampleDifferenceSquared:
    case kResampleRecolourSquared:
      pixel16_to_squared(source, n);
      break;
    case kResampleAddSquared:
      pixel16_to_linear_premultiplied_run(source, n);
      break;
    case kResampleSubtractSquared:
      pixel16_to_linear_inverted_run(source, n);
      break;
    default:
      break;
  }
}

// The new width is stored at once because shrink_down, the tilt and the resampler take the row
// length from the placement.
void shrink_across(Placement* p, int32_t kind, int64_t u) {
  const int64_t w = p->source_width, h = p->source_height;
  if (is_32bit(kind)) area_reduce_rows32(static_cast<uint32_t*>(p->source_pixels), w, h, u);
  else if (is_alpha_only(kind)) alpha_reduce_rows(static_cast<Pixel16*>(p->source_pixels), w, h, u);
  else area_reduce_rows16(static_cast<Pixel16*>(p->source_pixels), w, h, u);
  p->source_width = u;
}

void shrink_down(Placement* p, int32_t kind, int64_t u) {
  const int64_t w = p->source_width, h = p->source_height;
  if (is_32bit(kind)) area_reduce_height32(static_cast<uint32_t*>(p->source_pixels), w, h, u);
  else if (is_alpha_only(kind)) alpha_reduce_height(static_cast<Pixel16*>(p->source_pixels), w, h, u);
  else area_reduce_height16(static_cast<Pixel16*>(p->source_pixels), w, h, u);
  p->source_height = u;
}

}  // namespace

// Reads the corners without computing them, so placement_corners or an equivalent must have filled
// them for the current sizes.
void picture_place(Placement* p, const int64_t* curve, int32_t kind, const TiltRecord* tilt) {
  if (p->target_width < 1 || p->target_height < 1 || kind < 0 || kind > kResamplePalette32) return;
  uint32_t fill = 0;
  if (is_32bit(kind)) {
    // Must be read before anything writes to the target: its first pixel is the colour for the
    // parts the picture misses. The size check above guarantees that this pixel exists.
    fill = *static_cast<const uint32_t*>(p->target_pixels);
    // picture_tilt works on Pixel16 words, so 32-bit pictures go without a tilt.
    tilt = nullptr;
  }
  if (p->source_width < 1 || p->source_height < 1) {
    resample_gap_fill(p->target_pixels, p->target_width * p->target_height, kind, fill);
    return;
  }
  // Converting before the reductions makes them average linear light instead of stored words.
  if (!is_32bit(kind)) to_light_form(static_cast<Pixel16*>(p->source_pixels), p->source_width * p->source_height, kind);
  const double(&c)[3][2] = p->corners;
  // Corner 0 to 1 is the width edge and corner 0 to 2 the height edge, in 1/1024 target pixel, so
  // a rotated picture is measured along its own sides. An edge of (3072, 4096) is 5 pixels long.
  const int64_t across = reduced_length(c[1][0] - c[0][0], c[1][1] - c[0][1]);
  if (across < p->source_width) shrink_across(p, kind, across);
  const int64_t down = reduced_length(c[2][0] - c[0][0], c[2][1] - c[0][1]);
  if (down < p->source_height) shrink_down(p, kind, down);
  // Runs after the reductions, on the sizes they left in the placement.
  if (tilt)
    picture_tilt(static_cast<Pixel16*>(p->source_pixels), p->source_width, p->source_height, tilt,
                 is_alpha_only(kind) ? kTiltAlphaOnly : kTiltAllWords);
  picture_resample_grown(p->source_pixels, p->source_width, p->source_height, p->target_pixels, p->target_width,
                         p->target_height, p->corners, kind, fill, curve);
}

void picture_place_pixel16(Placement* placement, const int64_t* curve, const TiltRecord* tilt) {
  picture_place(placement, curve, kResampleCopy, tilt);
}

void placement_alpha_map(Placement* placement, const int64_t* curve, const TiltRecord* tilt) {
  picture_place(placement, curve, kResampleAlphaMap, tilt);
}
