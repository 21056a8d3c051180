// Capture field and peg geometry.
#include "capture/capture_field.h"

#include <algorithm>
#include <cmath>

#include "capture/capture_services.h"
#include "capture/capture_state.h"
#include "capture/picture_view_overlays.h"
#include "foundation/byte_order.h"
#include "paint/peg_recognition.h"
#include "paint/picture_window_state.h"
#include "raster/resample.h"
#include "scene/attribute_chain.h"
#include "scene/bitmask_storing.h"
#include "scene/fixed17.h"
#include "scene/movie_record.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"

namespace {

// Works on a field frame held as a centre C, an up vector V and two pegs in normalised
// coordinates; the right half-axis is derived from V and a ratio, so it is stored nowhere. The
// geometry update fits the configured frame into the picture, and the field map turns a frame into
// corner points for resampling. For display, markers and crop corners go through
// normalised_to_picture and then to view points. These steps share the picture size and aspect in
// the window state, which picture_item_geometry_get fills, so it has to run before the others for
// a new item.
constexpr int32_t kHeaderPegsLength = 23;
// Both limits are the offset of the last byte needed, so the tests use "greater than": the pegs
// occupy bytes 8 to 23, the second size bytes 160 to 163.
constexpr int32_t kHeaderSecondSizeLength = 163;

struct Vec {
  double x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }

// True when the fraction is just the truncated form of width / height. Callers then use the real
// size, which avoids the fraction's rounding: 37449 / 28087 gives 1.33332 where 320 / 240 gives
// 4/3.
bool natural(int32_t a, int32_t width, int32_t height) {
  return width > 0 && height > 0 && a == int32_t(frame_aspect_fraction(width, height));
}

Vec centre_of(const PegFrame& f) { return {f.centre_x, f.centre_y}; }
Vec up_of(const PegFrame& f) { return {f.up_x, f.up_y}; }

// The frame's right half-axis for the field ratio r.
Vec right_of(const PegFrame& f, double r) { return {r * f.up_y, -r * f.up_x}; }

const PegFrame& configured(const PictureWindowState* s) { return s->peg_frames[0]; }
const PegFrame& shown_frame(const PictureWindowState* s) {
  return (s->flags & kPictureFlagOwnPegFrame) ? s->peg_frames[1] : s->peg_frames[0];
}

// The ratio comes from the configured frame even while the picture's own frame is shown; only
// centre, V and pegs switch with the flag.
double field_ratio(const PictureWindowState* s) {
  return aspect_ratio(configured(s).field_aspect, s->picture_width, s->picture_height);
}

FbPoint normalised_to_view(const PictureWindowState* s, Vec p) {
  double px, py;
  normalised_to_picture(s, p.x, p.y, &px, &py);
  return picture_point_to_view(s, std::llround(px), std::llround(py), true);
}

}  // namespace

void peg_frame_default(PegFrame* frame, int32_t field_aspect) {
  *frame = PegFrame{-0.6, -0.9, 0.6, -0.9, 0.0, 0.15, 0.0, 0.8, field_aspect, 0};
}

double aspect_ratio(int32_t a, int32_t width, int32_t height) {
  if (natural(a, width, height)) return double(width) / height;
  if (a <= 0) return 0;
  // From 65536 up the divisor below would be zero or negative, so the fraction itself serves as a
  // very large ratio.
  if (a >= 65536) return double(a);
  return double(a) / (65536 - a);
}

void capture_field_map(const PegFrame* frame, ResampleRequest* request, int32_t frame_aspect, int32_t field_width,
                       int32_t field_height, int32_t resolution) {
  // Squared length of V. Zero means a frame without extent: it would make the divisions by g below
  // fail, so a fixed 2 x 2 output is answered instead.
  const double g = frame->up_x * frame->up_x + frame->up_y * frame->up_y;
  if (g == 0) {
    request->dest_width = request->dest_height = 2;
    request->x0 = request->y0 = 0;
    request->x1 = 2, request->y1 = 0;
    request->x2 = 0, request->y2 = 2;
    return;
  }
  // Capping at 65535 keeps 65536 - o at least 1 for the width division.
  const int64_t o = std::clamp<int64_t>(frame->field_aspect, 0, 65535);
  // V is a half-height in units of half the picture height, so its length times the source height
  // is the field's full height in source pixels: 0.8 of 480 rows gives about 384, and resolution
  // 2000 halves that to 192.
  const int64_t hp = int64_t(std::sqrt(g) * request->source_height);
  auto scaled = [resolution](int64_t v) { return resolution != 4000 ? v * resolution / 4000 : v; };
  int64_t t = field_width != 0 ? field_width : scaled(hp * o / (65536 - o));
  int64_t c = field_height != 0 ? field_height : scaled(hp);
  // A zero aspect or a tiny frame can give 0 here; the output keeps at least one pixel each way.
  t = std::clamp<int64_t>(t, 1, INT32_MAX);
  c = std::clamp<int64_t>(c, 1, INT32_MAX);
  request->dest_width = int32_t(t);
  request->dest_height = int32_t(c);

  const int64_t sy = c >> 1;
  // A field aspect of 0 says nothing about the shape: the output's own pixels are taken square.
  const int64_t sx = (o == 0 || frame_aspect_fraction(int32_t(t), int32_t(c)) == o) ? sy : ((65536 - o) * t / o) >> 1;
  const int64_t u = t >> 1;
  const double q = aspect_ratio(frame_aspect, request->source_width, request->source_height);
  const Vec C = centre_of(*frame), V = up_of(*frame);
  // Projects a source point onto the frame's right and up directions and scales to output pixels,
  // with y turned to run downwards. Dividing by g makes the tip of V land on row 0. With the
  // default frame and sy = 192, the source's top edge (Y = 1) gives 0.85 x 0.8 / 0.64 = 1.0625,
  // about 12 rows above the output.
  auto land = [&](double X, double Y, int64_t* x, int64_t* y) {
    *x = u + int64_t(double(sx) * ((X - C.x) * V.y - (Y - C.y) * V.x) / g);
    *y = sy - int64_t(double(sy) * ((X - C.x) * V.x + (Y - C.y) * V.y) / g);
  };
  // Top left, top right and bottom left of the live frame; three corners fix the whole mapping.
  land(-q, 1, &request->x0, &request->y0);
  land(q, 1, &request->x1, &request->y1);
  land(-q, -1, &request->x2, &request->y2);
}

// Reads the frame from the state, so it must run before the new values are written there. With
// count 5 the words for centre and V stay zero.
void capture_geometry_undo_record(PictureWindowState* state, void* scene, int32_t count) {
  const PegFrame& f = configured(state);
  uint32_t record[kMaskWordRecordWords] = {};
  record[0] = uint32_t(count);
  const double values[4] = {f.peg1_x, f.peg1_y, f.peg2_x, f.peg2_y};
  for (int i = 0; i < 4; ++i) record[1 + i] = uint32_t(fixed17_from_double(values[i]));
  record[5] = uint32_t(f.field_aspect);
  if (count >= 9) {
    const double frame[4] = {f.centre_x, f.centre_y, f.up_x, f.up_y};
    for (int i = 0; i < 4; ++i) record[6 + i] = uint32_t(fixed17_from_double(frame[i]));
  }
  CaptureState* cs = state->capture;
  bitmask_store(&cs->clip_mask, nullptr, &cs->clip_stored, static_cast<SceneRecord*>(scene), record,
                kMaskStoreWords);
}

void capture_field_geometry_update(PictureWindowState* state) {
  CaptureState* cs = state->capture;
  PegFrame& frame = state->peg_frames[0];
  const int32_t pa = state->picture_aspect_fraction, fa = frame.field_aspect;
  // Remembering both aspects makes repeated calls cheap and keeps a frame the user has since moved
  // from being refitted until an aspect changes.
  if (pa == 0 || (fa == cs->last_field_aspect && pa == cs->last_picture_aspect)) return;
  cs->last_field_aspect = fa;
  cs->last_picture_aspect = pa;
  const double r = field_ratio(state);
  const double F = aspect_ratio(pa, state->picture_width, state->picture_height);

  PegFrame next = frame;
  // Bounds of the pegs and the middles of the four sides; for an upright frame those middles reach
  // as far as the corners.
  auto extents = [&](double* x0, double* x1, double* y0, double* y1) {
    const double xs[6] = {next.peg1_x, next.peg2_x, next.centre_x + next.up_x, next.centre_x - next.up_x,
                          next.centre_x + r * next.up_y, next.centre_x - r * next.up_y};
    const double ys[6] = {next.peg1_y, next.peg2_y, next.centre_y + next.up_y, next.centre_y - next.up_y,
                          next.centre_y + r * next.up_x, next.centre_y - r * next.up_x};
    *x0 = *std::min_element(xs, xs + 6);
    *x1 = *std::max_element(xs, xs + 6);
    *y0 = *std::min_element(ys, ys + 6);
    *y1 = *std::max_element(ys, ys + 6);
  };
  // Scales about the picture's centre. V shrinks too, and with it the derived right axis, so the
  // frame keeps its shape and its place relative to the pegs.
  auto scale = [&](double k) {
    for (double* v : {&next.peg1_x, &next.peg1_y, &next.peg2_x, &next.peg2_y, &next.centre_x, &next.centre_y,
                      &next.up_x, &next.up_y}) {
      *v *= k;
    }
  };
  // V is a direction, not a position, so it is left out.
  auto shift = [&](double dx, double dy) {
    next.peg1_x += dx, next.peg2_x += dx, next.centre_x += dx;
    next.peg1_y += dy, next.peg2_y += dy, next.centre_y += dy;
  };
  double x0, x1, y0, y1;
  extents(&x0, &x1, &y0, &y1);
  // Example: the default frame with ratio 4/3 spans 2.133; in a picture with F = 1 it is scaled by
  // 0.9375, and V becomes (0, 0.75). The height is then tested on the already scaled extents.
  if (x1 - x0 > 2 * F) {
    scale(2 * F / (x1 - x0));
    extents(&x0, &x1, &y0, &y1);
  }
  if (y1 - y0 > 2) {
    scale(2 / (y1 - y0));
    extents(&x0, &x1, &y0, &y1);
  }
  // After scaling the extents are no larger than the picture, so moving one side in does not push
  // the other out.
  const double dx = x0 < -F ? -F - x0 : x1 > F ? F - x1 : 0;
  const double dy = y0 < -1 ? -1 - y0 : y1 > 1 ? 1 - y1 : 0;
  shift(dx, dy);

  // Exact comparison is enough: a frame that already fits is not scaled and is shifted by 0, so it
  // compares equal and leaves no undo record.
  const bool pegs = next.peg1_x != frame.peg1_x || next.peg1_y != frame.peg1_y || next.peg2_x != frame.peg2_x ||
                    next.peg2_y != frame.peg2_y;
  const bool rest = next.centre_x != frame.centre_x || next.centre_y != frame.centre_y || next.up_x != frame.up_x ||
                    next.up_y != frame.up_y;
  if (!pegs && !rest) return;
  // Must precede the assignment, because the record is taken from the old frame still in the
  // state.
  capture_geometry_undo_record(state, state->scene, rest ? 9 : 5);
  frame = next;
}

void normalised_to_picture(const PictureWindowState* state, double x, double y, double* px, double* py) {
  const int32_t w = state->picture_width, h = state->picture_height, f = state->picture_aspect_fraction;
  // Horizontal pixels per normalised unit, which differ from the vertical ones when pixels are not
  // square. For 720 x 480 with fraction 37449 (4:3), 720 x 28087 / 37449 = 540, so sx is 270
  // against 240 vertically, and x = 4/3 lands on the right edge at 720.
  const double sx = (f <= 0 || natural(f, w, h)) ? h / 2.0 : double(int64_t(w) * (65536 - f) / f) / 2.0;
  *px = w / 2.0 + x * sx;
  *py = h / 2.0 - y * (h / 2.0);
}

void crop_rect_to_view(const PictureWindowState* state, FbPoint* quad) {
  const uint16_t* crop = state->capture->crop;
  const int32_t rotation = state->capture->rotation;
  // Outside the two peg modes the crop applies to the whole picture, in units of 1/16384 of its
  // size; in those modes it is measured across the field frame.
  if (rotation != kRotationConfigurePegs && rotation != kRotationTestRecognition) {
    const int64_t w = state->picture_width, h = state->picture_height;
    const FbPoint lt = picture_point_to_view(state, (w * crop[0]) >> 14, (h * crop[1]) >> 14, false);
    const FbPoint rb = picture_point_to_view(state, (w * crop[2]) >> 14, (h * crop[3]) >> 14, false);
    // The edges are pulled inwards by an eighth of the marker inset.
    const FbPoint inset = state->capture->marker_inset;
    const int32_t left = lt.x + (inset.x >> 3), right = rb.x - (inset.x >> 3);
    const int32_t top = lt.y + (inset.y >> 3), bottom = rb.y - (inset.y >> 3);
    quad[0] = {left, top};
    quad[1] = {right, top};
    quad[2] = {left, bottom};
    quad[3] = {right, bottom};
    return;
  }
  const PegFrame& f = shown_frame(state);
  const Vec C = centre_of(f), V = up_of(f), R = right_of(f, field_ratio(state));
  // Crop 0 is the left or top side, 8192 the centre and 16384 the right or bottom side, following
  // the frame's tilt.
  auto at = [&](uint16_t fx, uint16_t fy) { return C + (1 - fy / 8192.0) * V - (1 - fx / 8192.0) * R; };
  quad[0] = normalised_to_view(state, at(crop[0], crop[1]));
  quad[1] = normalised_to_view(state, at(crop[2], crop[1]));
  quad[2] = normalised_to_view(state, at(crop[0], crop[3]));
  // Completed as a parallelogram from the three rounded points, so opposite sides stay equal.
  quad[3] = FbPoint{quad[1].x + quad[2].x - quad[0].x, quad[1].y + quad[2].y - quad[0].y};
}

int32_t field_frame_markers(PictureWindowState* state, FbPoint* out) {
  const PegFrame& f = shown_frame(state);
  const Vec C = centre_of(f), V = up_of(f), R = right_of(f, field_ratio(state));
  const Vec p1{f.peg1_x, f.peg1_y}, p2{f.peg2_x, f.peg2_y};
  // The order is fixed, as callers receive positions without labels.
  const Vec points[8] = {0.5 * (p1 + p2), p1, p2, C, C - R, C + V, C + R, C - V};
  int32_t n = 0;
  for (const Vec& p : points) out[n++] = normalised_to_view(state, p);
  if (state->flags & kPictureFlagCropFrameShown) {
    crop_rect_to_view(state, out + n);
    n += 4;
  }
  return n;
}

void field_frame_to_view(PictureWindowState* state, Rect* out) {
  const bool own = state->flags & kPictureFlagOwnPegFrame;
  // Needs room for 13 points: up to 12 markers and the extra one added below.
  FbPoint handles[kFieldHandleMax];
  int32_t n = field_frame_markers(state, handles);
  const PegFrame& f = shown_frame(state);
  const Vec p1{f.peg1_x, f.peg1_y}, p2{f.peg2_x, f.peg2_y};
  // The peg-to-peg vector turned a quarter clockwise, starting at peg 1. The default pegs are 1.2
  // apart, so this point lies at (-0.6, -2.1), below the pegs.
  handles[n++] = normalised_to_view(state, p1 + Vec{p2.y - p1.y, p1.x - p2.x});
  if (own) {
    std::copy(handles, handles + n, state->capture->handles);
    state->capture->handle_count = n;
  } else if (out) {
    capture_services()->view_markers_bounds(state, handles, n, out);
  }
}

void picture_item_geometry_get(PictureWindowState* state, bool take) {
  CaptureState* cs = state->capture;
  auto* scene = static_cast<SceneRecord*>(state->scene);
  ObjectSlot* slot = scene && state->current_item_id ? object_slot_find(scene, state->current_item_id) : nullptr;
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  // Without a picture item only size and aspect are set; the held picture and the placed-pegs flag
  // stay as they were.
  if (!head || head->tag != 'P') {
    if (scene) {
      const MovieRecord* movie = scene->movie;
      state->picture_width = movie ? movie->width : int32_t(kDefaultFrameWidth);
      state->picture_height = movie ? movie->height : int32_t(kDefaultFrameHeight);
      state->picture_aspect_fraction = int32_t(movie ? movie->aspect : kDefaultFrameAspect);
    } else {
      state->picture_width = 320;
      state->picture_height = 240;
      state->picture_aspect_fraction = int32_t(kDefaultFrameAspect);
    }
    return;
  }
  // The old picture is released before the new one is taken, and an id of 0 means none is held.
  // Asking again for the same item does nothing, so takes and releases stay paired.
  if (take && cs->held_picture != state->current_item_id) {
    if (cs->held_picture) picture_release(scene, cs->held_picture, 0);
    picture_swap_in(scene, state->current_item_id);
    cs->held_picture = state->current_item_id;
  }
  const auto* data = static_cast<const uint8_t*>(attribute_find(head->next, 'H', 0, nullptr));
  if (!data) return;
  const uint32_t size = attribute_header(const_cast<uint8_t*>(data))->size;
  // The first three big-endian words are width, height and aspect; a shorter header leaves the
  // previous geometry in place.
  if (size < 6) return;
  state->picture_width = be16_read(data);
  state->picture_height = be16_read(data + 2);
  state->picture_aspect_fraction = be16_read(data + 4);
  // Replaces the size only; the aspect read above still applies. The length test comes first so
  // the flag byte and the second size are within the header.
  if (size > kHeaderSecondSizeLength && (data[6] & 0x40)) {
    state->picture_width = be16_read(data + 160);
    state->picture_height = be16_read(data + 162);
  }
  if (cs->rotation != kRotationOriginal) return;
  const PegFrame& f = state->peg_frames[0];
  // A zero V would collapse both pegs onto the centre, so they count as not placed.
  if (size > kHeaderPegsLength && (data[6] & 0x80) && (f.up_x != 0 || f.up_y != 0)) {
    const Vec C = centre_of(f), V = up_of(f);
    // Stored pegs are in units of V's length, relative to the centre: with the default frame,
    // (-0.5, -1) becomes (-0.4, -0.65).
    auto place = [&](const uint8_t* at, double* px, double* py) {
      const double x = fixed17_read(at), y = fixed17_read(at + 4);
      const Vec p = C + x * Vec{V.y, -V.x} + y * V;
      *px = p.x;
      *py = p.y;
    };
    double* pegs = cs->placed_pegs;
    place(data + 8, &pegs[0], &pegs[1]);
    place(data + 16, &pegs[2], &pegs[3]);
    state->flags |= kPictureFlagPegsPlaced;
  } else {
    state->flags &= ~kPictureFlagPegsPlaced;
  }
}
