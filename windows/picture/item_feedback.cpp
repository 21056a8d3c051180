// "Feedback from items": the cursor item drawn as the frame the capture works on.
#include "windows/picture/item_feedback.h"

#include <algorithm>
#include <cstring>

#include "capture/capture_field.h"
#include "capture/capture_parameters.h"
#include "capture/picture_item_render.h"
#include "image/image_descriptor.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"
#include "raster/deinterlace.h"
#include "scene/object_store.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/canvas_render.h"
#include "windows/picture/live_video.h"
#include "windows/picture/picture_window.h"

namespace {

struct ItemWindow {
  int32_t x, y, width, height;
};

// The item's stored width, height and aspect, read without disturbing the canvas's own size;
// the picture is taken for use while it feeds the capture.
bool item_geometry(PictureWindowState& s, uint32_t id, int32_t* width, int32_t* height, int32_t* aspect) {
  const int32_t pw = s.picture_width, ph = s.picture_height, pa = s.picture_aspect_fraction;
  const uint32_t shown = s.current_item_id;
  s.current_item_id = id;
  picture_item_geometry_get(&s, true);
  *width = s.picture_width;
  *height = s.picture_height;
  *aspect = s.picture_aspect_fraction;
  s.current_item_id = shown;
  s.picture_width = pw;
  s.picture_height = ph;
  s.picture_aspect_fraction = pa;
  return *width > 0 && *height > 0;
}

// The part of an item of w x h that the capture keeps: the requested frame's shape (the field
// shape, stretched by "Stretch"), scaled by "Zoom" and placed by "Horizontal" and "Vertical".
ItemWindow item_window(int32_t w, int32_t h, int32_t aspect, int32_t requested_width, int32_t requested_height,
                       int32_t stretch, int32_t zoom, int32_t horizontal, int32_t vertical) {
  int64_t kw = w, kh = h;
  const int64_t h1 = aspect > 0 && aspect < 65536 && aspect != natural_fraction(w, h)
                         ? (65536 - int64_t(aspect)) * w / aspect
                         : h;
  int64_t s1 = int64_t(requested_width) * h1;
  s1 = s1 * 256 / (stretch + 1) - s1;
  int64_t s2 = int64_t(requested_height) * w;
  while (s1 > 0x7FFFFF || s2 > 0x7FFFFF) {
    s1 >>= 1;
    s2 >>= 1;
  }
  if (s1 != s2 && s1 > 0 && s2 > 0) {
    const int64_t small = std::min(s1, s2), large = std::max(s1, s2);
    const int64_t factor = small * 256 / large + 1;  // in 1/256
    if (s2 < s1) kh = kh * factor / 256;
    else kw = kw * factor / 256;
  }
  kw = std::max<int64_t>(kw * zoom / 255, 1);
  kh = std::max<int64_t>(kh * zoom / 255, 1);
  kw = std::min<int64_t>(kw, w);
  kh = std::min<int64_t>(kh, h);
  return ItemWindow{int32_t((w - kw) * horizontal / 255), int32_t((h - kh) * vertical / 255), int32_t(kw),
                    int32_t(kh)};
}

}  // namespace

uint32_t item_feedback_source(const LevelWindow* l) {
  if (!l) return 0;
  return l->pending_list && l->anchor_item ? l->anchor_item : l->current_item;
}

bool item_frame_poll(PictureWindow* w) {
  PictureWindowState& s = w->state;
  LevelWindow* l = w->level;
  const uint32_t id = item_feedback_source(l);
  SceneRecord* scene = l ? l->scene : nullptr;
  ObjectSlot* slot = scene && id ? object_slot_find(scene, id) : nullptr;
  if (!slot || object_head(slot)->tag != 'P') return false;
  int32_t iw = 0, ih = 0, aspect = 0;
  if (!item_geometry(s, id, &iw, &ih, &aspect)) return false;
  const int32_t* p = w->capture.parameters.values;
  const uint32_t paper = p[kCapWhitePaper] ? 0xFFFFFFFFu : 0xFF000000u;
  PixelMap& frame = w->record.item_frame;
  if (picture_item_render(&s, &frame, id, paper, iw, ih, aspect, nullptr, nullptr,
                          kPictureIoAllLayers | kPictureIoRunCoded, kPictureIoNoMask) != STATUS_OK)
    return false;
  expand_runs(frame.buffer, iw, ih);
  if (w->live.deinterlace_mode != 0)
    deinterlace(w->live.deinterlace_mode, frame.buffer, iw, ih, int32_t(kVdigiFormatColour));
  // Without the pegs deciding the geometry, the zoom, position and stretch choose the part of
  // the item that is kept, moved to the buffer's start.
  const int32_t rotate = w->capture.rotation;
  if (rotate <= 3) {
    const FbSize requested = capture_frame_size({iw, ih, 0, 255, 4000, int64_t(p[kCapFieldAspect]) + 100});
    const ItemWindow k = item_window(iw, ih, aspect, requested.width, requested.height, p[kCapStretch],
                                     p[kCapZoom], p[kCapHorizontal], p[kCapVertical]);
    for (int32_t y = 0; y < k.height; ++y)
      std::memmove(frame.buffer + int64_t(y) * k.width, frame.buffer + int64_t(k.y + y) * iw + k.x,
                   size_t(k.width) * 4);
    iw = k.width;
    ih = k.height;
  }
  live_frame_to_canvas(w, frame.buffer, iw, ih, kVdigiFormatColour);
  return canvas_compose(w);
}

void item_frame_release(PictureWindow* w) { pixmap_release(&w->record.item_frame); }
