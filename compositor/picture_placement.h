// Where a picture's corners fall in the output frame. A layer's placement (level transform with
// its depth warp), an optional class-1 placement, mirror line and peg and bar lines become the
// output pixels of the picture's top-left, top-right and bottom-left corners, the request the
// resampling operations take. Field units: the frame's height spans -1 to 1, y up, origin at
// the centre; output pixel y grows downwards.
#pragma once
#include <cstdint>

#include "camera/column_layer.h"
#include "compositor/compositor_context.h"
#include "raster/resample.h"

// Sampling record: source width, source height, sampled width, sampled height, 0, 0, source
// width, source height.
using SamplingRecord = int32_t[8];
// Inverse record: the inverse 2 x 2 matrix (i00, i01, i10, i11), then the centre (cx, cy).
using InverseRecord = double[6];

// Fills the request's source size (the picture's, or the sampled size when one is computed)
// and its three corners; dest_width and dest_height are the caller's. transform: tx, ty, b, a;
// warp: the depth warp, 0, 1, 1, 0 for none; class1: four values or null; mirror: point and
// direction or null; peg: the bar line then the picture's peg line (8 doubles) or null; flags:
// the layer's peg position byte (bit 3 mirrors the picture left to right).
void placement_corners_compute(const Similarity& transform, const double* warp,
                               const Similarity* class1, const Similarity* mirror,
                               ResampleRequest* placement, int32_t width, int32_t height,
                               uint32_t picture_aspect, uint32_t frame_aspect, const double* peg,
                               int32_t* sampling, uint8_t flags, double* inverse);

// The grid a placed picture is first resampled to before it is warped, as the placement's source
// size: the lengths of its top and left edges in output pixels, divided by the view's scale
// hypot(b, a) when that enlarges, rounded, at least 2 each way.
void placement_sample_grid(ResampleRequest* placement, double b, double a);

// The placement of a picture item of a layer: 9 when the item is not a picture, 8 without a
// picture header, else 0. aspect_out, when given, receives the picture's aspect fraction. The
// layer keeps the marks of the light-rays blur (kLayerMarker2, its record in placement_class2)
// and of the affine map (kLayerMarker3, placement_class3; never for a remap item) when they
// apply to it.
Status picture_placement_compute(CompositorEntry* entry, ResampleRequest* placement,
                                 ColumnLayer* layer, AttributeRecord* item, uint32_t* aspect_out,
                                 uint32_t frame_aspect, uint32_t field_aspect,
                                 uint32_t column_mask);
