// Merging a rendered reference picture into the work picture.
#include "capture/reference_merge.h"

#include "capture/picture_registration.h"
#include "capture/whole_picture_transforms.h"
#include "image/pixel_map.h"
#include "paint/picture_window_state.h"
#include "player/picture_io.h"

namespace {

// Renders a reference picture into a separate map and merges it into the work picture. The render
// comes first, so a failure leaves the work picture untouched. The merge then handles each pixel
// on its own, which lets bands of pixels run in parallel.
constexpr uint32_t kTransparent = 0xFFFF;
constexpr int64_t kBand = 4096;  // pixels a band
constexpr uint32_t kLayerOptionsShift = 3;  // the conversion's visible layers are bits 3-10

}  // namespace

void reference_pixels_merge(uint32_t* work, const uint32_t* source, const uint8_t* mask, int64_t n, bool over) {
  // Rounded up so that a partial band counts: 5000 pixels make two bands, the second covering 4096
  // to 4999.
  const int64_t bands = (n + kBand - 1) / kBand;
#pragma omp parallel for schedule(static)
  for (int64_t b = 0; b < bands; ++b) {
    const int64_t end = b * kBand + kBand < n ? b * kBand + kBand : n;
    for (int64_t i = b * kBand; i < end; ++i) {
      uint32_t s = source[i];
      // Only the alpha byte is limited by the mask; the three colour bytes pass unchanged.
      if (mask) s = (s & 0xFFFFFFu) | selection_limited_alpha(s >> 24, mask[i], over) << 24;
      work[i] = reference_pixel_merge(work[i], s, over);
    }
  }
}

Status reference_picture_merge(PictureWindowState* s, PixelMap* map, uint32_t cell, const LayerPlacement* placement,
                               uint32_t sublayers, bool over) {
  const int32_t w = s->canvas_width, h = s->canvas_height;
  // The render target must not be the work map, or rendering would overwrite the picture to be
  // merged into.
  if (w <= 0 || h <= 0 || !s->work_map.buffer || map == &s->work_map) return STATUS_DENIED;
  const Pegbar* pegbar = s->canvas_pegbar_valid ? &s->canvas_pegbar : nullptr;
  // The render places and resamples by the pegbars itself; no sublayer of the reference masks it.
  const uint32_t layers = (sublayers & 0xFF) << kLayerOptionsShift;
  if (picture_register_render(s, map, cell, kTransparent, w, h, s->picture_aspect, pegbar, placement, layers,
                              kPictureIoNoMask) != STATUS_OK ||
      !map->buffer)
    return STATUS_DENIED;
  // The flag alone is not enough: without a mask the merge covers the whole canvas.
  const bool selection = (s->flags & kPictureFlagSelectionActive) && s->selection_mask;
  reference_pixels_merge(s->work_map.buffer, map->buffer, selection ? s->selection_mask : nullptr, int64_t(w) * h,
                         over);
  return STATUS_OK;
}
