// The transfer of a layer's picture to the output frame.
#include "compositor/layer_plan.h"

#include <algorithm>
#include <cstdlib>

#include "compositor/picture_placement.h"
#include "image/run_coded_image.h"
#include "raster/resize.h"

// Lets the placement code fill the request's corners and source size, then picks the cheapest
// transfer that gives this placement. If the placement fails, the function returns before the
// transfer, the picture size and both pending steps are set, so the plan must not be used.
Status layer_plan_make(CompositorContext* context, CompositorEntry* entry, ColumnLayer* layer,
                       AttributeRecord* item, int32_t width, int32_t height, uint32_t column_mask,
                       LayerPlan* plan) {
  ResampleRequest& r = plan->request;
  r = ResampleRequest{};
  r.dest_width = width;
  r.dest_height = height;
  const uint32_t frame_aspect = uint32_t(context->output->aspect);
  const Status status = picture_placement_compute(entry, &r, layer, item, &plan->picture_aspect,
                                                  frame_aspect, context->frame_aspect, column_mask);
  if (status != STATUS_OK) return status;
  plan->picture_width = r.source_width;
  plan->picture_height = r.source_height;
  const Similarity& rays = layer->transform.placement_class2;
  const Similarity& map = layer->transform.placement_class3;
  plan->radial = layer->layer_flags & kLayerMarker2;
  // The values go in by position: b becomes the second strength and a the first, the reverse of
  // what their letters suggest.
  plan->radial_settings = {rays.tx, rays.ty, rays.b, rays.a};
  plan->affine = layer->layer_flags & kLayerMarker3;
  plan->affine_params = {map.tx, map.ty, map.b, map.a};
  // Corner 0 must be the frame's top left, corner 1 its top right and corner 2 its bottom left. A
  // mirrored picture has x0 = width and x1 = 0, fails this test and is resampled, even when its
  // size equals the frame's.
  const bool whole_frame =
      r.x0 == 0 && r.y0 == 0 && r.x1 == width && r.y1 == 0 && r.x2 == 0 && r.y2 == height;
  if (!whole_frame) {
    plan->transfer = kTransferResample;
  } else if (r.source_width == width && r.source_height == height) {
    plan->transfer = kTransferNone;
  } else {
    plan->transfer = kTransferResize;
  }
  return STATUS_OK;
}

bool layer_plan_reduce(LayerPlan* plan, int32_t width, int32_t height, ScaledDecodeRequest* q) {
  // The request is filled at full size before any early return, because the composing code reads
  // its full size even when the answer is false.
  const int32_t pw = plan->picture_width, ph = plan->picture_height;
  *q = ScaledDecodeRequest{pw, ph, pw, ph, 0, 0, pw, ph};
  const ResampleRequest& r = plan->request;
  // A picture of another aspect (or mirrored) fitted to the frame's height covers columns
  // x0 to x1 of it; it keeps twice those columns for its resampling.
  const bool fitted = plan->transfer == kTransferResample && r.y0 == 0 && r.y1 == 0 && r.x2 == r.x0 &&
                      r.y2 == height;
  if (plan->transfer != kTransferResize && !fitted) return false;
  // A 4000x3000 picture centred in a 1920x1080 frame covers 1440 columns, so cover is 2880. That
  // is below 3500, seven eighths of 4000, and the picture is decoded at 2880x1080.
  const int64_t cover = fitted ? 2 * std::abs(r.x1 - r.x0) : width;
  if (!(cover < pw - pw / 8 || height < ph - ph / 8)) return false;
  // The width never grows past the picture's own, and the floor keeps it at least 1: for 1920
  // columns it is 8.
  q->reduced_width = cover >= pw ? pw : int32_t(std::max<int64_t>(cover, pw / 256 + 1));
  q->reduced_height = std::min(height, ph);
  plan->picture_width = q->reduced_width;
  plan->picture_height = q->reduced_height;
  // A 3840x2160 picture reduced to a 1920x1080 frame needs only a copy. A fitted picture is
  // excluded because its columns must still be moved to their place.
  if (!fitted && q->reduced_width == width && q->reduced_height == height) plan->transfer = kTransferNone;
  return true;
}

namespace {

// The plan's placement with the picture and the frame it is drawn into.
ResampleRequest placed_request(const LayerPlan& plan, uint32_t* source, uint32_t* destination, int32_t width,
                               int32_t height) {
  ResampleRequest r = plan.request;
  r.source = source;
  r.dest = destination;
  // The size comes from the plan, not from the stored request, which still holds the size from
  // before a reduction.
  r.source_width = plan.picture_width;
  r.source_height = plan.picture_height;
  r.dest_width = width;
  r.dest_height = height;
  return r;
}

}  // namespace

void layer_plan_transfer(const LayerPlan& plan, uint32_t* source, uint32_t* destination,
                         int32_t width, int32_t height) {
  const int32_t pw = plan.picture_width, ph = plan.picture_height;
  switch (plan.transfer) {
    case kTransferNone:
      runs_copy(source, destination, width, height);
      return;
    case kTransferResize:
      resize_runs(source, destination, pw, ph, width, height);
      return;
    case kTransferResample: {
      // The resampler reads raw pixels, so the source is left expanded and can't be used as
      // run-coded afterwards.
      expand_runs(source, pw, ph);
      resample_placed_runs(placed_request(plan, source, destination, width, height));
      return;
    }
  }
}

Status layer_plan_carry(const LayerPlan& plan, uint32_t* source, PixelMap* destination, int32_t width,
                        int32_t height, uint32_t frame_aspect, uint32_t blur_flags) {
  const int32_t pw = plan.picture_width, ph = plan.picture_height;
  if (plan.affine) runs_bend_and_taper(source, pw, ph, &plan.affine_params);
  const uint32_t flags = blur_flags & ~kBlurKeepRaw;
  // Only a resampled picture can reach beyond the frame, where the blur may need its pixels, so
  // here both happen in one pass. A copied or resized picture fills the frame exactly and is
  // blurred afterwards.
  if (plan.radial && plan.transfer == kTransferResample) {
    expand_runs(source, pw, ph);
    ResampleRequest r = placed_request(plan, source, destination->buffer, width, height);
    PixelMap second;
    pixmap_init(&second);
    const Status status =
        layer_resample_radial_blur(destination, &second, frame_aspect, &plan.radial_settings, &r, flags);
    pixmap_release(&second);
    return status;
  }
  if (source != destination->buffer) layer_plan_transfer(plan, source, destination->buffer, width, height);
  if (!plan.radial) return STATUS_OK;
  PixelMap work;
  pixmap_init(&work);
  const Status status =
      layer_radial_blur(destination->buffer, &work, width, height, frame_aspect, &plan.radial_settings, flags);
  pixmap_release(&work);
  return status;
}
