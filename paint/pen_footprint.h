// Pen footprints: the byte stamp of a pen of a given size, strength and shape, kept for reuse
// while the pen does not change, and its copy shifted by a fraction of a pixel for the smooth
// shapes.
#pragma once
#include <cstdint>

constexpr int32_t kPenShapeCount = 30;
constexpr uint8_t kPenShapeSmooth = 0x10;  // stamped at sub-pixel positions
// Per shape: footprint kind in the low nibble (0 rectangle, 1 ellipse, 2 soft falloff, 3 disc
// with soft rim, 4 and 5 as 2 and 3 with the strength squared, 6 cone), kPenShapeSmooth.
extern const uint8_t pen_shape_flags[kPenShapeCount];

// The footprint of a pen a by b quarter pixels with strength S and the shape in bits 0-4:
// ((a >> 2) + 1) * ((b >> 2) + 1) bytes, row after row. Valid until the next call; null when
// memory runs out for a footprint of more than 4096 cells.
const uint8_t* pen_footprint_build(int32_t a, int32_t b, uint8_t strength, int32_t shape);

// A copy of the footprint last built, one column wider and one row higher, moved right by
// fx / 255 and down by fy / 255 of a pixel. Null when no footprint is in hand or its buffer has
// no room for the copy (room is kept for smooth shapes up to 255 quarter pixels).
const uint8_t* pen_footprint_shift(const uint8_t* footprint, uint8_t fx, uint8_t fy);

// Frees the cached footprint; with fail_allocations set, later buffer allocations fail (tests).
void pen_footprint_reset(bool fail_allocations);
