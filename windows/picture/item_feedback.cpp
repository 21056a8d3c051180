// "Feedback from items": the cursor item drawn as the frame the capture works on.
#include "windows/picture/item_feedback.h"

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

}  // namespace

bool item_frame_poll(PictureWindow* w) {
  PictureWindowState& s = w->state;
  LevelWindow* l = w->level;
  const uint32_t id = l ? l->current_item : 0;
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
  live_frame_to_canvas(w, frame.buffer, iw, ih, kVdigiFormatColour);
  return canvas_compose(w);
}

void item_frame_release(PictureWindow* w) { pixmap_release(&w->record.item_frame); }
