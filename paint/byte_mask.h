// Byte masks of the fill, heal, capture and peg tools: one byte per pixel, rows of `width` bytes
// with no gaps. Bit 0x40 sets a pixel, bit 0x80 marks it (visited by a walk, framed, deleted by a
// morphology pass); 0x10, 0x08 and 0x04 belong to the healer, 0x02 is a boundary mark and the
// previous state after a majority pass, 0x01 and 0x02 the size labels of the small-region marking.
// A pixel is eligible for a walk when its two top bits are exactly 0x40.
//
// The region walk is a scanline walk of 4-connected pixels whose first-in first-out queue is a
// ring of 1,000 entries in the camera module's work area; a region whose frontier needs more
// spills into a growable queue, so every region is walked whole.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"

constexpr uint8_t kMaskSet = 0x40;
constexpr uint8_t kMaskMark = 0x80;
constexpr uint8_t kMaskBoundary = 0x02;
constexpr int32_t kLineSearchMiss = 29999;

inline bool bytemask_eligible(uint8_t b) { return (b & 0xC0) == kMaskSet; }

// One walk record, owned by its caller and valid for one mask at a time; every operation
// overwrites bounds and count.
struct RegionWalk {
  uint8_t* mask;
  int32_t width;  // also the row stride
  int32_t height;
  int32_t aspect_width, aspect_height;
  int64_t area_threshold;
  int64_t largest_area, smallest_diagonal2, largest_diagonal2;
  int32_t queue_limit;
  uint8_t* scan_pixel;
  int32_t scan_x, scan_y;
  Rect bounds;    // of the pixels marked by the last operation; right and bottom exclusive
  int64_t count;  // pixels marked by the last operation
  int64_t aspect_product;
  int32_t aspect_factor_x, aspect_factor_y;
  int32_t queue_peak;  // largest number of pending queue entries during the last walk
  const uint32_t* source_picture;
  uint32_t* target_picture;
  uint32_t default_colour;
};

// One queue entry: the pixel and its position.
struct RegionWalkEntry {
  uint8_t* pixel;
  int32_t x, y;
};
constexpr int32_t kRegionWalkRingEntries = 1000;
constexpr uint32_t kRegionWalkRingBytes = kRegionWalkRingEntries * sizeof(RegionWalkEntry);
static_assert(sizeof(RegionWalkEntry) == 16);

// Hands the walk a ring of kRegionWalkRingEntries entries (null takes it back). Without one the
// walk uses the first kRegionWalkRingBytes bytes of the camera module's work area while that
// module runs, else a ring of its own.
void bytemask_walk_ring_attach(void* work_area);
// Tests: with fail set, the spill queue cannot grow.
void bytemask_walk_fail_allocations(bool fail);

// Sets length bytes to the low byte of value.
void bytemask_fill(uint8_t* buffer, uint32_t value, int64_t length);
// Walks the segment {x1, y1} -> {x2, y2} of `segment` over the mask and answers the step of the
// first non-zero byte, writing its position into x2, y2; kLineSearchMiss when nothing is found,
// the start lies outside, or the walk leaves the mask. A segment of no length tests the low four
// bits of its start.
int32_t bytemask_line_search(const uint8_t* mask, Rect* segment, int32_t width, int32_t height);
// Marks (0x80) and counts the 4-connected region of eligible pixels holding the seed at (x, y);
// sets bounds, count and queue peak. Answers STATUS_NO_MEMORY when the spill queue could not grow
// (the region may then be incomplete), else 0.
Status bytemask_region_walk(RegionWalk* walk, uint8_t* seed, int32_t x, int32_t y);
// Frames the rectangle (clipped to the mask, more than two pixels each way) with walked marks
// outside it and walks away every region reaching one of its sides that has mask beyond it.
Status bytemask_frame_walk(RegionWalk* walk, uint8_t* mask, const Rect& rect);
// Marks the set pixels inside the rectangle whose regions reach no side of it that has mask
// beyond it; sets bounds and count (see the source for the frame and boundary marks left).
Status bytemask_enclosed_regions(RegionWalk* walk, uint8_t* mask, const Rect& rect);
// Marks the set pixels inside the rectangle (clipped to the mask) as one region, whether or not
// they reach its sides; sets bounds and count. A rectangle two pixels or less wide or high holds
// no region.
void bytemask_rect_region(RegionWalk* walk, uint8_t* mask, const Rect& rect);
// Relabels every region of walk->mask: 0xC2 when larger than the area threshold, else 0xC1.
// Answers 41487 when at least one region is not larger, else 0 (STATUS_NO_MEMORY as the walk).
Status bytemask_mark_small_regions(RegionWalk* walk);
// One display word per mask byte: set pixels black (0x02) or grey, clear ones light red (0x02)
// or white.
void bytemask_preview(const uint8_t* mask, uint32_t* words, int64_t length);
