// How a layer's picture reaches the output frame: decoded straight at the frame's size, decoded
// and resized to it, or decoded, expanded and resampled through its placement in the camera
// field (a picture of another aspect is centred, a mirrored one drawn mirrored).
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "compositor/layer_radial_blur.h"
#include "image/picture_data.h"
#include "raster/bend_taper.h"
#include "raster/resample.h"

enum LayerTransfer : int32_t { kTransferNone = 0, kTransferResample = 1, kTransferResize = 2 };

struct LayerPlan {
  LayerTransfer transfer;
  int32_t picture_width, picture_height;
  uint32_t picture_aspect;
  ResampleRequest request;  // corners in the output frame; source and destination set by the transfer
  bool radial;              // the light-rays blur of the layer, in the frame's pixels
  RadialBlurSettings radial_settings;
  bool affine;              // the affine map of the layer, on the picture before its transfer
  TransformParams affine_params;
};

// Plans a picture item of the layer for an output of width x height; 0, or 9 when the item is
// not a picture, 8 without a usable header.
Status layer_plan_make(CompositorContext* context, CompositorEntry* entry, ColumnLayer* layer,
                       AttributeRecord* item, int32_t width, int32_t height, uint32_t column_mask,
                       LayerPlan* plan);
// A picture resized to the frame is decoded reduced when the frame is smaller than seven eighths
// of it in width or height: to the frame's width (not below a 256th of the picture's width) and
// the smaller height. The plan then names the reduced picture, which needs no transfer when it
// has the frame's size. A picture of another aspect fitted to the frame's height takes twice
// the columns it covers in place of the frame's width, and is still resampled. Fills the
// scaled-decode request (full size the picture's) and answers true when the decode is reduced;
// any other plan is left as it is.
bool layer_plan_reduce(LayerPlan* plan, int32_t width, int32_t height, ScaledDecodeRequest* request);
// Carries the decoded picture (run-coded, picture size; expanded in place when resampled) into
// the destination of the output size.
void layer_plan_transfer(const LayerPlan& plan, uint32_t* source, uint32_t* destination,
                         int32_t width, int32_t height);
// The transfer with the layer's pending steps: the affine map on the picture (run-coded at the
// plan's picture size in source), the transfer into the destination map at width x height, the
// light-rays blur on the way (a resampled picture) or after it, by the blur flags. The result is
// run-coded in destination->buffer (source may be that buffer when the plan has no transfer).
// Answers 0, or 1000 when a map cannot be reserved.
Status layer_plan_carry(const LayerPlan& plan, uint32_t* source, PixelMap* destination, int32_t width,
                        int32_t height, uint32_t frame_aspect, uint32_t blur_flags);
