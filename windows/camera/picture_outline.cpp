// The outline of a level row's picture in the camera view and the check for a picture the frame
// format enlarges.
#include "windows/camera/picture_outline.h"

#include <cstdlib>

#include "camera/pegbar.h"
#include "capture/field_guides.h"
#include "compositor/picture_placement.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"
#include "scene/xsheet_format.h"
#include "windows/camera/camera_window_state.h"
#include "windows/camera/motion_path_overlay.h"

namespace {

constexpr uint32_t kOutlineColour = 0xFF00003F, kEnlargedColour = 0xFF800000;
constexpr int32_t kOutlineFrame = 4, kOutlineDashed = 36;
// The eye selections a placement is computed for: the left eye's levels, the right eye's.
constexpr uint32_t kEyeLeft = 64, kEyeRight = 32;

// The four side middles of the placed picture: left, top, right, bottom.
void side_middles(const ResampleRequest& r, FbPoint middles[4]) {
  const int64_t x3 = r.x1 + r.x2 - r.x0, y3 = r.y1 + r.y2 - r.y0;
  middles[0] = {int32_t((r.x0 + r.x2) / 2), int32_t((r.y0 + r.y2) / 2)};
  middles[1] = {int32_t((r.x0 + r.x1) / 2), int32_t((r.y0 + r.y1) / 2)};
  middles[2] = {int32_t((r.x1 + x3) / 2), int32_t((r.y1 + y3) / 2)};
  middles[3] = {int32_t((r.x2 + x3) / 2), int32_t((r.y2 + y3) / 2)};
}

// The frame format the window's level is shown in.
FrameFormat shown_format(const CameraWindowState* s, const ColumnLayer* layer) {
  FrameFormat format{};
  XsheetRecord* xsheet = layer->level && layer->level->xsheet ? layer->level->xsheet : s->level->xsheet;
  if (xsheet) xsheet_format_get(xsheet, &format);
  return format;
}

}  // namespace

int32_t right_eye_style(uint32_t stereo_mode) {
  return int32_t(stereo_mode) + (stereo_mode >= 7 ? 0x20 : 0) + 0x80;
}

Status picture_enlarged_check(const AttributeRecord* item, const ResampleRequest& r,
                              int32_t format_width) {
  if (!item || item->tag != 'P' || format_width <= 0) return STATUS_OK;
  AttributeRecord* header = picture_header_record(item);
  uint32_t w = 0, h = 0;
  if (!header || !picture_header_full_size(attribute_data(header), header->size, &w, &h)) {
    return STATUS_FAILED;
  }
  const int64_t e1x = r.x1 - r.x0, e1y = r.y1 - r.y0, e2x = r.x2 - r.x0, e2y = r.y2 - r.y0;
  const int64_t wide = int64_t(w) + 2, high = int64_t(h) + 2;
  if (std::llabs(e1x) >= wide || std::llabs(e1y) >= wide || std::llabs(e2x) >= high ||
      std::llabs(e2y) >= high) {
    return kStatusPictureEnlarged;
  }
  const bool within = e1x * e1x + e1y * e1y < wide * wide && e2x * e2x + e2y * e2y < high * high;
  return within ? STATUS_OK : kStatusPictureEnlarged;
}

PictureOutlineLook picture_outline_look(uint32_t stereo_mode, bool enlarged) {
  if (enlarged) return {kEnlargedColour, kOutlineDashed};
  const bool interlaced_views = stereo_mode >= 7 && stereo_mode <= 9;
  return {kOutlineColour, interlaced_views ? kOutlineDashed : kOutlineFrame};
}

bool picture_outline_draw(CameraWindowState* s, ColumnLayer* layer, const OverlayTarget& t) {
  if (!layer || !layer->item || !layer->entry) return false;
  AttributeRecord* item = object_head(layer->item);
  CompositorContext* c = &s->compositor;
  // The picture in the x-sheet's frame format without the camera: what the output shows of it.
  const FrameFormat format = shown_format(s, layer);
  ResampleRequest in_format{};
  in_format.dest_width = int32_t(format.width);
  in_format.dest_height = int32_t(format.height);
  const Similarity camera = layer->view_values;
  const uint32_t camera_flag = layer->layer_flags & kLayerCamera;
  layer->view_values = kSimilarityIdentity;
  layer->layer_flags &= ~kLayerCamera;
  const bool formatted = picture_placement_compute(layer->entry, &in_format, layer, item, nullptr,
                                                   format.aspect, format.aspect, 0) == STATUS_OK;
  layer->view_values = camera;
  layer->layer_flags |= camera_flag;
  // The picture in the view, as the frame was composed.
  ResampleRequest in_view{};
  in_view.dest_width = t.width;
  in_view.dest_height = t.height;
  const uint32_t stereo_mode = uint32_t(c->stereo_mode);
  const bool two_eyes = stereo_mode >= 3 && stereo_mode <= 9;
  if (picture_placement_compute(layer->entry, &in_view, layer, item, nullptr,
                                uint32_t(c->output->aspect), c->frame_aspect,
                                two_eyes ? kEyeLeft : s->eye_selection) != STATUS_OK) {
    return false;
  }
  const bool enlarged =
      formatted && picture_enlarged_check(item, in_format, int32_t(format.width)) == kStatusPictureEnlarged;
  const PictureOutlineLook look = picture_outline_look(stereo_mode, enlarged);
  const GuideView view{t.pixels, t.width, Rect{0, 0, t.width, t.height}, 0, 0};
  FbPoint middles[4];
  // A view of both eyes shows the right eye's outline too, in its own style.
  if (two_eyes && s->eye_selection == 0) {
    ResampleRequest right{};
    right.dest_width = t.width;
    right.dest_height = t.height;
    if (picture_placement_compute(layer->entry, &right, layer, item, nullptr,
                                  uint32_t(c->output->aspect), c->frame_aspect, kEyeRight) == STATUS_OK) {
      side_middles(right, middles);
      field_grid_quad_draw(&view, nullptr, middles, kOutlineColour, right_eye_style(stereo_mode));
    }
  }
  side_middles(in_view, middles);
  field_grid_quad_draw(&view, nullptr, middles, look.colour, look.style);
  return true;
}
