// Healer fills: repaint a flagged region of a byte mask from the colours around it, reading
// the walk's source picture and writing its target picture. The region is the pixels whose
// mask byte holds every bit of the region flag (0x80 walked, or 0x90 walked spots). Main thread
// only.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "paint/byte_mask.h"

constexpr uint8_t kHealSpot = 0x10;
constexpr uint8_t kHealWorking = 0x08;
constexpr uint8_t kHealExcluded = 0x04;

// Grows the region by n pixels in every direction (a square), within clip (or none) and the
// mask; the walk's bounds become the grown box.
void healer_grow(RegionWalk* walk, uint8_t* mask, const Rect* clip, uint8_t flag, int32_t n);
// "Dominant color": the most frequent colour around the region (palette colours first).
void healer_dominant(RegionWalk* walk, uint8_t* mask, uint8_t flag);
// "Extend inwards": the surrounding colours grow into the region layer by layer.
void healer_spread(RegionWalk* walk, uint8_t* mask, uint8_t flag);
// "Gradient": every row run and column run of the region blends between its end colours; the
// mask has a second plane of width x height weight bytes behind it.
void healer_gradient(RegionWalk* walk, uint8_t* mask, uint8_t flag);

// Heals the spots the rectangle encloses with fill kind 0 ("Extend inwards"), 1 ("Dominant
// color"), 2 ("Gradient", the mask with its weight plane) or 3 (all spots at once, as kind 0),
// first grown by grow pixels. Afterwards count holds the spot pixels and bounds their box.
void healer_rect(RegionWalk* walk, uint8_t* mask, const Rect& rect, int32_t kind, int32_t grow);

// 512 weights along a run: 255 at both ends, 1 in the middle, close to 255 cos^4.
extern const uint8_t* const HealerWeightTable;
