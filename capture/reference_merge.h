// Merging a reference picture into the picture window's work picture: the picture a cell code
// names is rendered registered to the canvas (through the pegbars when the canvas has one) and
// merged over or behind the work picture pixel by pixel, limited by an active selection.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct LayerPlacement;
struct PictureWindowState;
struct PixelMap;

// Renders the picture of the cell code into map at the canvas size and aspect (placement none:
// plain) with the sublayers of the selector (a reference's sublayer byte, bit n layer n; 0xFF
// all), then merges it into the window's work picture
// (work_map, raw, canvas size), over it when over is true, else behind it. 0; 14 when the render
// fails or there is no work picture (nothing is merged).
Status reference_picture_merge(PictureWindowState* window, PixelMap* map, uint32_t cell,
                               const LayerPlacement* placement, uint32_t sublayers, bool over);

// The merge itself: source pixels into work pixels, n of them; with a selection mask (one byte a
// pixel, null for none) each source alpha is limited by its byte first.
void reference_pixels_merge(uint32_t* work, const uint32_t* source, const uint8_t* mask, int64_t n, bool over);
