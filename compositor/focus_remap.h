// Remap levels and directional focus: levels that change the pictures of their group's levels
// instead of showing themselves. A remap item (an 'X' item in a cell) moves the pixels of such a
// picture through a table of source positions, at the strength of the layer's focus value; a
// directional focus level blurs them by a strength that follows its own picture. Each level
// works in its own placement: the picture is resampled once into each level's picture (the
// placement it arrived by and the level's combined), changed there, and resampled once more
// into the frame by the last level's placement.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "raster/resample.h"

// Applies to the caller's decoded picture (request->source, raw) every remap and directional
// focus level of the entry whose group is in the set, in column order; a radial record blurs the
// picture on its way into the first level. The result is carried into the frame (run-coded):
// into request->dest, or, when that is null, into the picture map reserved at size (0 = the
// request's destination size), which then becomes the request's destination. With a
// destination given and no level taking the picture, nothing is written.
// Answers 0, 1000 when a pixel map cannot be reserved (the context is marked), or 1004 for an
// entry without layers.
Status entry_focus_remap_apply(CompositorEntry* entry, CompositorContext* context,
                               PixelMap* picture_map, PixelMap* map_a, PixelMap* map_b,
                               ResampleRequest* request, const uint32_t* groups, uint64_t aspect,
                               int32_t cross_group, const void* radial, uint32_t* radial_flags,
                               int64_t size, uint32_t column_mask);

// The remap of n raw words of a picture through a table of the same size by the table's form
// (0 one running 24-bit index, 1 rows with a running start, 2 like 1 with 31-bit steps marked by
// the top bit, 3 invalid: opaque red) at a strength (255 the source word, 0 the picture's own
// word at a marked position), weighted per pixel by the alpha of a raw strength map when one is
// given. Unmarked table words keep their value.
void remap_words(const uint32_t* picture, uint32_t* table, int32_t width, int32_t height,
                 uint32_t form, uint32_t strength, const uint32_t* strength_map = nullptr);
