// The masks and geometry the painting tools read besides the pen: the edge mask of the Edges and
// Rays shapes, "Follow edges" and "Trace"; the colour region of the Flood shape; the edge
// follower that snaps a freehand track to the nearest edge; the recorded track handed to the
// pen engine as its vertex list; and the mask tool's shape drawn into the coverage mask.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct PictureWindow;
struct PictureWindowState;

// Region flags of colour_region_mask.
constexpr uint32_t kRegionReserveWork = 0x1;
constexpr uint32_t kRegionInFloating = 0x2;
constexpr uint32_t kRegionCurrentAlways = 0x4;

// Marks into the edge mask every edge between differing neighbours of the raster sublayers from
// the current entry to the end of the list, at the larger coverage of the two pixels: 0 or 1000.
// A picture given (raw words of the canvas size) stands for a current raster sublayer.
Status edge_mask_build(PictureWindow* window, const uint32_t* picture = nullptr);
// The connected region of colour around (x, y), as the sublayers see it, into the edge mask
// (0xFF inside, 0 outside): 0 or 1000. A seed outside the picture gives an empty region.
Status colour_region_mask(PictureWindow* window, int32_t x, int32_t y, uint32_t flags);
// Snaps the end (x1, y1) of the segment {x0, y0, x1, y1} to the nearest edge across the
// segment's direction; without an edge in reach the end moves by the previous offset.
void edge_follow_step(PictureWindow* window, int32_t* segment, const int32_t previous_offset[2]);
// Copies the recorded track into the pen engine's vertex list; false when it cannot be had.
bool track_to_outline(PictureWindow* window);
// The mask tool's shape with its feather into the coverage mask; Rectangle and Ellipse take
// their rectangle from the drag.
void mask_shape_draw(PictureWindow* window);
// The feather of an "Unfocus:" value: its width across the picture's columns (answered) and
// rows (across), for the picture's pixel shape.
int32_t mask_feather(const PictureWindowState& state, int32_t unfocus, int32_t* across);
// Frees the edge mask, the vertex list and the smudge picture (with the window).
void tool_masks_free(PictureWindow* window);
