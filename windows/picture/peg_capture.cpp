// The Record variant's peg work: rotation change, peg and crop markers, mask undo with peg
// configurations, the peg region under the field guides and the peg modes of live frames.
#include "windows/picture/peg_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "capture/capture_field.h"
#include "capture/capture_page.h"
#include "capture/capture_parameters.h"
#include "image/bitmask.h"
#include "image/grey_conversions.h"
#include "image/image_descriptor.h"
#include "paint/byte_mask.h"
#include "paint/peg_recognition.h"
#include "raster/resample.h"
#include "renderer/picture_map_affine.h"
#include "scene/bitmask_storing.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/canvas_view.h"
#include "windows/picture/live_video.h"
#include "windows/picture/picture_layout.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/record_panel.h"

namespace {

// Bits of the display flags the peg work keeps.
constexpr uint32_t kDisplayPegsFound = 0x40000;  // "Test recognition" found the holes

int32_t& param(PictureWindow* w, int32_t p) { return w->capture.parameters.values[p]; }

SceneRecord* scene_of(PictureWindow* w) { return w->level ? w->level->scene : nullptr; }

// The capture mask filed for undo (as its code, so that loading it brings the bits back), then
// freed.
void clip_mask_file_and_free(PictureWindow* w, Bitmask* mask) {
  CaptureState& c = w->capture;
  if (mask->buffer) bitmask_store(mask, nullptr, &c.clip_stored, scene_of(w), nullptr, kMaskStoreMaskCode);
  bitmask_free(mask);
}

// The field shape follows the configured frame's aspect: the parameter, its list row and the
// slider when that row is selected.
void field_aspect_follow(PictureWindow* w, int32_t aspect) {
  const int32_t value = std::clamp(aspect - 100, 0, 65335);
  if (param(w, kCapFieldAspect) == value) return;
  param(w, kCapFieldAspect) = value;
  capture_param_list_redraw_row(w, kCapFieldAspect);
  if (w->capture_row == kCapFieldAspect) capture_slider_update(&w->state, kCapFieldAspect);
}

}  // namespace

void configured_frame_from_points(PictureWindow* w) {
  PegFrame& f = w->peg_frames[0];
  const double* p = w->input.peg_placement;
  f.peg1_x = p[0], f.peg1_y = p[1], f.peg2_x = p[2], f.peg2_y = p[3];
  f.centre_x = p[4], f.centre_y = p[5], f.up_x = p[6], f.up_y = p[7];
  f.field_aspect = int32_t(w->input.peg_aspect);
}

void configured_frame_to_points(PictureWindow* w) {
  const PegFrame& f = w->peg_frames[0];
  double* p = w->input.peg_placement;
  p[0] = f.peg1_x, p[1] = f.peg1_y, p[2] = f.peg2_x, p[3] = f.peg2_y;
  p[4] = f.centre_x, p[5] = f.centre_y, p[6] = f.up_x, p[7] = f.up_y;
}

bool peg_field_size_update(PictureWindow* w, int32_t fw, int32_t fh) {
  if (fw <= 0 || fh <= 0) return false;
  configured_frame_from_points(w);
  ResampleRequest request{};
  request.source_width = fw;
  request.source_height = fh;
  capture_field_map(&w->peg_frames[0], &request, int32_t(frame_aspect_fraction(fw, fh)), param(w, kCapFieldWidth),
                    param(w, kCapFieldHeight), param(w, kCapResolution));
  FbSize& field = w->record.field_size;
  if (field.width == request.dest_width && field.height == request.dest_height) return false;
  field = FbSize{request.dest_width, request.dest_height};
  capture_info_update(w->level);
  return true;
}

void capture_markers_update(PictureWindow* w) {
  PictureWindowState& s = w->state;
  CaptureState& c = w->capture;
  FramebufferView& v = w->canvas_view;
  s.flags &= ~kDisplayCropCorners;
  if (c.rotation == kRotationConfigurePegs) {
    w->input.peg_aspect = uint32_t(param(w, kCapFieldAspect) + 100);
    s.flags &= ~(kDisplayPegsFound | kPictureFlagOwnPegFrame);
    // Fitted anew: the remembered aspects no longer count.
    c.last_field_aspect = c.last_picture_aspect = 0;
    configured_frame_from_points(w);
    capture_field_geometry_update(&s);
    configured_frame_to_points(w);
    v.marker_count = field_frame_markers(&s, w->peg_markers);
    v.markers = w->peg_markers;
    peg_field_size_update(w, s.picture_width, s.picture_height);
  } else if ((s.flags & kDisplayCropping) && c.rotation != kRotationTestRecognition) {
    crop_rect_to_view(&s, w->crop_corners);
    v.markers = w->crop_corners;
    v.marker_count = 4;
  } else {
    v.markers = nullptr;
    v.marker_count = 0;
  }
  if (c.rotation == kRotationConfigurePegs || c.rotation == kRotationTestRecognition) s.flags |= kDisplayFieldGuides;
}

void peg_guides_leave(PictureWindow* w) {
  PictureWindowState& s = w->state;
  CaptureState& c = w->capture;
  if (s.flags & kDisplayFieldGuides) {
    if (c.clip_store_state != 0) {
      // The peg mask kept what the capture mask held before the guides; the region drawn under
      // them becomes the peg mask.
      c.clip_store_state = 0;
      clip_mask_file_and_free(w, &c.peg_mask);
      bitmask_swap(&c.clip_mask, &c.peg_mask);
    }
    s.flags &= ~kDisplayFieldGuides;
    c.peg_mask_width = s.picture_width;
    c.peg_mask_height = s.picture_height;
  }
}

void capture_rotation_change(PictureWindow* w, int32_t r) {
  CaptureState& c = w->capture;
  c.rotation = std::clamp(r, 0, 9);
  peg_guides_leave(w);
  if (c.rotation < kRotationConfigurePegs) clip_mask_file_and_free(w, &c.clip_mask);
  if (c.rotation != kRotationTestRecognition && c.rotation != 6) {
    std::free(c.peg_image);
    c.peg_image = nullptr;
    c.peg_image_size = 0;
  }
  // The sizes and the field shape are greyed out exactly while the pegs decide them.
  for (int32_t row = kCapResolution; row <= kCapFieldAspect; ++row) capture_param_list_redraw_row(w, row);
  capture_markers_update(w);
  record_refresh_close(w, kRefreshFrameSize);
}

Bitmask* record_mask_in_use(PictureWindow* w, StoredMask** stored) {
  CaptureState& c = w->capture;
  const bool chroma = chroma_key_dialog_open(w) && chroma_keys_active(c.chroma);
  *stored = chroma ? &w->record.chroma_stored : &c.clip_stored;
  return chroma ? &c.chroma_limit_mask : &c.clip_mask;
}

void chroma_mask_file_and_free(PictureWindow* w) {
  Bitmask& chroma = w->capture.chroma_limit_mask;
  if (chroma.buffer)
    bitmask_store(&chroma, nullptr, &w->record.chroma_stored, scene_of(w), nullptr, kMaskStoreMaskCode);
  bitmask_free(&chroma);
}

void capture_masks_file_and_free(PictureWindow* w) {
  clip_mask_file_and_free(w, &w->capture.clip_mask);
  chroma_mask_file_and_free(w);
}

Status capture_mask_restore(PictureWindow* w) {
  PictureWindowState& s = w->state;
  CaptureState& c = w->capture;
  // While the chroma keys are being set up the undo is the chroma mask's (not while the pegs
  // are configured or tested).
  if (chroma_key_dialog_open(w) && chroma_keys_active(c.chroma) && c.rotation != kRotationConfigurePegs &&
      c.rotation != kRotationTestRecognition)
    return bitmask_load(&c.chroma_limit_mask, &w->record.chroma_stored, scene_of(w), nullptr, s.picture_width,
                        s.picture_height);
  uint32_t record[kMaskWordRecordWords] = {};
  const bool testing = c.rotation == kRotationTestRecognition;
  const Status answer = bitmask_load(&c.clip_mask, &c.clip_stored, scene_of(w), testing ? nullptr : record,
                                     s.picture_width, s.picture_height);
  if (answer != STATUS_CONTINUE || c.rotation != kRotationConfigurePegs) return answer;
  // The peg configuration filed with the mask: four values (the pegs) or eight (also the
  // centre and the up vector) with 17 fraction bits, and the field aspect.
  const int32_t count = record[0] == 9 ? 8 : 4;
  double values[8];
  std::memcpy(values, w->input.peg_placement, sizeof values);
  for (int32_t i = 0; i < count; ++i) values[i] = int32_t(record[1 + (i < 4 ? i : i + 1)]) / 131072.0;
  const int32_t aspect = int32_t(record[5]);
  if (std::memcmp(values, w->input.peg_placement, sizeof values) == 0 && uint32_t(aspect) == w->input.peg_aspect)
    return answer;
  std::memcpy(w->input.peg_placement, values, sizeof values);
  w->input.peg_aspect = uint32_t(aspect);
  field_aspect_follow(w, aspect);
  configured_frame_from_points(w);
  FramebufferView& v = w->canvas_view;
  if (v.markers == w->peg_markers) v.marker_count = field_frame_markers(&s, w->peg_markers);
  canvas_refresh(w, kRefreshRequest);
  return answer;
}

void peg_guides_masks_update(PictureWindow* w) {
  PictureWindowState& s = w->state;
  CaptureState& c = w->capture;
  if (!(s.flags & kDisplayFieldGuides)) return;
  const int32_t pw = s.picture_width, ph = s.picture_height;
  if (c.peg_mask.buffer && (c.peg_mask_width != pw || c.peg_mask_height != ph)) bitmask_free(&c.peg_mask);
  if (c.clip_store_state != 2) {
    // The chroma mask is filed away while the pegs are set up; the mask undo brings it back.
    chroma_mask_file_and_free(w);
    // The peg mask keeps a copy of the capture mask, which now holds the peg region.
    if (c.clip_mask.buffer && bitmask_alloc(&c.peg_mask, pw, ph) == STATUS_OK) {
      std::memcpy(c.peg_mask.buffer, c.clip_mask.buffer, size_t(std::min(c.peg_mask.size, c.clip_mask.size)));
      c.peg_mask_width = pw;
      c.peg_mask_height = ph;
    } else {
      bitmask_free(&c.peg_mask);
    }
    bitmask_free(&c.shape_mask);
    capture_gadgets_enable(&s, 0);
    c.clip_store_state = 2;
  }
  s.flags &= ~kDisplayCropCorners;
}

void peg_aspect_follow(PictureWindow* w, int32_t fw, int32_t fh) {
  const int32_t rotate = w->capture.rotation;
  if (rotate != 4 && rotate != 5 && rotate != 8 && rotate != 9) return;
  const int32_t aspect = int32_t(frame_aspect_fraction(fw, fh));
  bool changed = false;
  if ((rotate == 8 || rotate == 9) && param(w, kCapFieldAspect) + 100 != aspect) {
    field_aspect_follow(w, aspect);
    changed = true;
  }
  FramebufferView& v = w->canvas_view;
  if (v.device.aspect != aspect) {
    v.device.aspect = aspect;
    picture_view_scroll_update(&w->state, 0);
    changed = true;
  }
  if (changed) capture_info_update(w->level);
}

bool peg_frame_to_canvas(PictureWindow* w, const uint32_t* frame, int32_t fw, int32_t fh, uint32_t format) {
  PictureWindowState& s = w->state;
  CaptureState& c = w->capture;
  const int32_t rotate = c.rotation;
  if (rotate < kRotationTestRecognition || rotate > 7 || !frame || fw <= 0 || fh <= 0) return false;
  const int32_t aspect = int32_t(frame_aspect_fraction(fw, fh));
  configured_frame_from_points(w);
  ResampleRequest request{};
  request.source = frame;
  request.source_width = fw;
  request.source_height = fh;
  capture_field_map(&w->peg_frames[0], &request, aspect, param(w, kCapFieldWidth), param(w, kCapFieldHeight),
                    param(w, kCapResolution));
  if (rotate == kRotationTestRecognition || rotate == 6) {
    // The holes show dark in a byte mask of the frame; outside the search region every pixel
    // counts as paper.
    const int64_t n = int64_t(fw) * fh;
    if (c.peg_image_size != n) {
      std::free(c.peg_image);
      c.peg_image = static_cast<uint8_t*>(std::calloc(size_t(n), 1));
      c.peg_image_size = c.peg_image ? n : 0;
    }
    if (!c.peg_image) return false;
    const Bitmask& region = rotate == 6 ? c.peg_mask : c.clip_mask;
    Bitmask outside{};
    const bool limited = region.buffer && bitmask_alloc(&outside, fw, fh) == STATUS_OK;
    if (limited) {
      std::memcpy(outside.buffer, region.buffer, size_t(std::min(outside.size, region.size)));
      bitmask_invert(&outside);
    }
    // The searches mark the image: each peg system gets it fresh.
    auto peg_image_make = [&] {
      std::memset(c.peg_image, 0, size_t(n));
      bytemask_dark_pixels(frame, c.peg_image, limited ? &outside : nullptr, fw, fh,
                           format == kVdigiFormatGrey ? 4 : 0);
    };
    peg_image_make();
    PegFrame* found = rotate == kRotationTestRecognition ? &w->peg_frames[1] : nullptr;
    // Three holes (a round centre hole between two side holes) first, else two round holes.
    Status recognised = peg_recognize(&w->peg_frames[0], found, &request, c.peg_image, aspect, 0);
    if (recognised == 8) {
      peg_image_make();
      recognised = peg_recognize(&w->peg_frames[0], found, &request, c.peg_image, aspect, kPegKindTwoHoles);
    }
    bitmask_free(&outside);
    if (rotate == kRotationTestRecognition) {
      if (recognised == STATUS_OK) s.flags |= kDisplayPegsFound;
      else s.flags &= ~kDisplayPegsFound;
      // The peg image stands for the frame.
      if (!live_canvas_reserve(w, fw, fh)) return false;
      bytemask_preview(c.peg_image, s.canvas_map.buffer, n);
      s.flags |= kPictureFlagOwnPegFrame;
      return true;
    }
  }
  if (!live_canvas_reserve(w, request.dest_width, request.dest_height)) return false;
  request.dest = s.canvas_map.buffer;
  const uint32_t paper = param(w, kCapWhitePaper) ? 0xFFFFFFFFu : 0xFF000000u;
  // The level's own pictures are mapped with the picture resampler (the edges smoothed, the
  // picture reduced first where it shrinks); live frames with the plain one.
  if (s.flags & kDisplayItemSource) picture_map_affine(&request, paper);
  else resample_placed_raw(request, paper);
  return true;
}
