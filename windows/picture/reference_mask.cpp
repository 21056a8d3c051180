// "Add to mask" of the Over and Under name fields in the Record variant: the transparent area of
// the reference, rendered at the canvas size, is added to the capture mask with an undo step.
#include <algorithm>

#include "capture/capture_page.h"
#include "capture/picture_item_render.h"
#include "display/draw_target.h"
#include "image/bitmask.h"
#include "player/picture_io.h"
#include "raster/bitmask_drawing.h"
#include "image/run_coded_image.h"
#include "scene/bitmask_storing.h"
#include "scene/object_store.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/canvas_render.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/record_panel.h"

namespace {

// What a failed render leaves: an opaque red picture, so nothing is added.
constexpr uint32_t kUnrendered = 0xFFFF0000;

}  // namespace

void reference_to_mask(PictureWindow* w, int32_t which) {
  PictureWindowState* s = &w->state;
  LevelWindow* l = w->level;
  if (which != 1 && which != 2) return;
  const PictureReference& ref = s->references[which - 1];
  if (!l->scene || !object_slot_find(l->scene, ref.id) || object_kind_of(l->scene, ref.id) != 'P') {
    display_bell();
    return;
  }
  const int32_t width = s->picture_width, height = s->picture_height;
  if (width <= 0 || height <= 0) return;
  const LayerPlacement& p = s->layer_placements[which - 1];
  PictureTransform t{p.x, p.y, p.s, p.r};
  const bool placed = p.x != 0 || p.y != 0 || p.r != 0 || p.s != 1;
  const uint32_t sublayers = which == 1 ? w->over_sublayers : w->under_sublayers;
  const int64_t n = int64_t(width) * height;
  if (picture_item_render(s, &s->work_map, ref.id, kPictureIoNoBackground, width, height,
                          int32_t(w->canvas_view.device.aspect), nullptr, placed ? &t : nullptr,
                          canvas_layer_word(sublayers) | kPictureIoRunCoded, kPictureIoNoMask) == STATUS_OK) {
    expand_runs(s->work_map.buffer, width, height);
  } else {
    s->work_map.requested = n;
    uint32_t* pixels = pixmap_reserve(&s->work_map);
    if (!pixels) return;
    std::fill(pixels, pixels + n, kUnrendered);
  }
  // While the chroma keys are being set up the chroma mask takes the reference.
  StoredMask* stored = nullptr;
  Bitmask* mask = record_mask_in_use(w, &stored);
  const bool created = !mask->buffer;
  if (created && bitmask_alloc(mask, width, height) != STATUS_OK) {
    pixmap_release(&s->work_map);
    canvas_refresh(w, kRefreshRequest);
    return;
  }
  if (created) capture_gadgets_enable(s, 0);
  Bitmask scratch{};
  if (bitmask_alloc(&scratch, width, height) == STATUS_OK) {
    bitmask_from_transparent(s->work_map.buffer, &scratch, width, height);
    bitmask_store(mask, scratch.buffer, stored, l->scene, nullptr, created ? kMaskStoreFree : kMaskStoreOtherCode);
    bitmask_or(&scratch, mask);
    bitmask_free(&scratch);
  }
  pixmap_release(&s->work_map);
  canvas_refresh(w, kRefreshRequest);
  if (w->capture.rotation == 5) s->flags &= ~kDisplayRedrawPending;
}
