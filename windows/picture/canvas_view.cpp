// The canvas view: the visible window of the picture, the scroll bars, the zoom and the pan.
#include "windows/picture/canvas_view.h"

#include <algorithm>
#include <cstdlib>

#include "capture/capture_field.h"
#include "capture/picture_view_overlays.h"
#include "foundation/key_map.h"
#include "gui/scroller.h"
#include "gui/theme.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_geometry.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/peg_capture.h"
#include "windows/picture/picture_window.h"

namespace {

// Works out which rectangle of the picture the view shows and how large it is displayed, from the
// view's inner size, the zoom level and the field aspect. The scroll bars hold the position: the
// visible rectangle is built from them and the mapping fields are copied from that rectangle, so
// these steps must run in this order. A zoom change ends in picture_view_scroll_update, which
// recomputes sizes and bars; a scroll or pan moves the bars and ends in
// canvas_scroll_bars_changed, which keeps the sizes. Keys and the wheel reach both ways through
// canvas_view_key and canvas_view_action.
constexpr Status kNothingToDo = 9;
// One code with two meanings here: canvas_align_pixels answers it when a size did change,
// canvas_drag_pan when the point did not move.
constexpr Status kUnchanged = 41487;
constexpr uint32_t kPaintKeyContext = 0x583500, kRecordKeyContext = 0x383500;

// At least 1 for an empty canvas, because the size is the upper end of clamps that start at 1.
int32_t picture_w(const PictureWindow* w) { return std::max(w->state.canvas_width, 1); }
int32_t picture_h(const PictureWindow* w) { return std::max(w->state.canvas_height, 1); }

struct Inner {
  int32_t width, height;
};

// The view's inner size: its measure less the themed frame; 1 x 1 while it is not shown.
Inner inner_size(const PictureWindow* w) {
  const FramebufferView& v = w->canvas_view;
  if (!(v.gadget.flags & kViewShown)) return {1, 1};
  const Rect& r = v.gadget.box.rect;
  // A box from 0 to 201 with a frame of 2 leaves 201 - 1 - 8 = 192 columns.
  const int32_t iw = (r.x2 - r.x1 - 1) - 4 * theme_frame(kViewThemeCode);
  const int32_t ih = (r.y2 - r.y1 - 1) - 4 * theme_frame_scaled(kViewThemeCode);
  return {std::max(iw, 1), std::max(ih, 1)};
}

// An aspect outside 1 .. 65535, such as the 0 of a device not set up yet, is replaced by the
// default before it reaches the fitting.
int64_t view_aspect(const PictureWindow* w) {
  const int64_t a = w->canvas_view.device.aspect;
  return a > 0 && a < 65536 ? a : kFrameAspectDefault;
}

// Only records the size, held to at least 2 x 2; the view takes it up when view_announce runs
// afterwards.
void display_size_set(PictureWindow* w, int32_t width, int32_t height) {
  FramebufferDevice& d = w->canvas_view.device;
  d.flags |= kFbFixedSize;
  d.fixed_size = {std::max(width, 2), std::max(height, 2)};
}

// The framebuffer view takes its new display size: announced (laid out and drawn) or silently.
void view_announce(PictureWindow* w, bool notify) {
  FramebufferView* v = &w->canvas_view;
  if (!(v->gadget.flags & kViewShown)) return;
  if (notify) view_layout(v);
  else view_framebuffer(v);
}

// Answers whether a value really changed, so that the caller redraws a bar or syncs the view
// scroller only then.
bool bar_set(RangeValue* bar, int32_t position, int32_t visible, int32_t total) {
  if (bar->position == uint32_t(position) && bar->visible == uint32_t(visible) && bar->total == uint32_t(total))
    return false;
  bar->position = uint32_t(position);
  bar->visible = uint32_t(visible);
  bar->total = uint32_t(total);
  return true;
}

// The visible window from the scroll bars and the visible size.
void visible_from_bars(PictureWindow* w, int32_t vw, int32_t vh) {
  // The position comes from the bars and the size from the caller; nothing is clamped here, so the
  // bars must already hold positions that suit this size.
  PictureWindowState& s = w->state;
  const LevelWindow* l = w->level;
  const int32_t x0 = int32_t(l->hscroll_value.position), y0 = int32_t(l->vscroll_value.position);
  s.view_visible = Rect{x0, y0, x0 + vw, y0 + vh};
  s.view_zoomed_size = int64_t(vw) * vh;
  const FbSize& d = w->canvas_view.device.fixed_size;
  s.view_area_size = int64_t(d.width) * d.height;
  s.view_margin = d.width;
}

void bars_notify(PictureWindow* w) {
  scroller_update(&w->level->content_hscroll);
  scroller_update(&w->level->content_vscroll);
}

void zoom_slider_notify(PictureWindow* w) {
  w->top.zoom_value.position = uint32_t(w->view.zoom);
  scroller_update(&w->top.zoom);
}

// Moves one scroll bar by delta: 9 when it cannot move.
Status scroll_move(PictureWindow* w, RangeValue* bar, ScrollerGadget* gadget, int64_t delta) {
  // The last position is total - visible, held at 0 when everything is visible. With 1000 in total
  // and 250 visible it is 750, and a step of 32 from 740 stops there.
  const int64_t end = std::max<int64_t>(int64_t(bar->total) - bar->visible, 0);
  const int64_t p = bar->position;
  if ((delta < 0 && p <= 0) || (delta > 0 && p >= end)) return kNothingToDo;
  // The positions are unsigned, so the sum is formed in signed 64 bits and clamped first; a step
  // left from near 0 would otherwise wrap to a huge position.
  bar->position = uint32_t(std::clamp<int64_t>(p + delta, 0, end));
  scroller_update(gadget);
  view_scroller_sync(w->level, 0);
  canvas_scroll_bars_changed(w);
  return STATUS_OK;
}

// Each scroll position follows a move of the picture point under the pointer by (dx, dy).
void bars_follow(PictureWindow* w, int32_t dx, int32_t dy) {
  // Changes the positions only. The callers redraw the bars and then rebuild the visible rectangle
  // with canvas_scroll_bars_changed.
  LevelWindow* l = w->level;
  RangeValue& h = l->hscroll_value;
  RangeValue& v = l->vscroll_value;
  h.position = uint32_t(scroll_follow(int32_t(h.position), dx, int32_t(h.total), int32_t(h.visible)));
  v.position = uint32_t(scroll_follow(int32_t(v.position), dy, int32_t(v.total), int32_t(v.visible)));
}

// The Record variant's field outline or crop rectangle follows the view: the field geometry is
// fitted again with the field guides on; else the crop rectangle is kept as corners or handed to
// the view's four markers.
void capture_geometry_to_view(PictureWindow* w) {
  PictureWindowState& s = w->state;
  // The field guides go first: with them on, the crop rectangle is not touched at all.
  if (s.flags & kDisplayFieldGuides) {
    configured_frame_from_points(w);
    capture_field_geometry_update(&s);
    configured_frame_to_points(w);
    field_frame_to_view(&s, nullptr);
    // The marker count is renewed only while the view shows this window's own peg markers, since
    // another marker array has its own count.
    if (w->canvas_view.markers == w->peg_markers) w->canvas_view.marker_count = field_frame_markers(&s, w->peg_markers);
    return;
  }
  if (!(s.flags & kDisplayCropping)) return;
  FbPoint quad[4];
  crop_rect_to_view(&s, quad);
  FramebufferView& v = w->canvas_view;
  // The rectangle goes to the view as markers only if the view already has exactly four; otherwise
  // it is kept in crop_corners.
  if ((s.flags & kDisplayCropCorners) || !v.markers || v.marker_count != 4) std::copy(quad, quad + 4, w->crop_corners);
  else view_markers_set(&v, quad, nullptr);
}

}  // namespace

void canvas_view_mapping_sync(PictureWindow* w) {
  PictureWindowState& s = w->state;
  FramebufferView& v = w->canvas_view;
  s.visible_rect = s.view_visible;
  // The size of the bitmap the view really has is preferred; before there is one, the requested
  // display size stands in.
  s.view_width = v.device.head.width > 0 ? v.device.head.width : v.device.fixed_size.width;
  s.view_height = v.device.head.height > 0 ? v.device.head.height : v.device.fixed_size.height;
  // The pixels stay the device's own and are only pointed to, so this sync has to run again
  // whenever the device may have got another bitmap.
  s.view_raster = v.device.head.pixels;
  s.view_row_length = s.view_width;
  s.view_clip = Rect{0, 0, s.view_width, s.view_height};
  w->capture.view_rect = view_picture_rect(&v);
  w->capture.view_origin = {0, 0};
  w->capture.view_offset = v.output_offset;
}

void picture_view_scroll_update(PictureWindowState* state, int32_t mode) {
  // The cast relies on the state being the first member of PictureWindow; moving it would break
  // every caller that passes only the state.
  auto* w = reinterpret_cast<PictureWindow*>(state);
  if (!w || !w->level) return;
  LevelWindow* l = w->level;
  const int32_t W = picture_w(w), H = picture_h(w);
  int32_t vw, vh;
  // Taken before mode -1 is turned into 0 below, so both of these modes announce and positive
  // modes stay silent.
  bool announce = mode <= 0;
  if (mode == -1) {
    // The size is read back from the present rectangle, cut to a picture that may have become
    // smaller, and no new fit is made.
    const Rect& r = state->view_visible;
    vw = std::clamp(r.x2 - r.x1, 1, W);
    vh = std::clamp(r.y2 - r.y1, 1, H);
    view_announce(w, true);
    mode = 0;
  } else {
    const Inner inner = inner_size(w);
    const CanvasFit fit = canvas_fit({inner.width, inner.height, view_aspect(w), w->canvas_view.pixel_aspect[0],
                                      w->canvas_view.pixel_aspect[1], w->view.zoom, W, H});
    vw = fit.visible_width;
    vh = fit.visible_height;
    display_size_set(w, fit.shown_width, fit.shown_height);
    if (w->top.align_value.choice & 1) {
      // The aligned visible window is taken from the bars' present place.
      state->view_visible = Rect{int32_t(l->hscroll_value.position), int32_t(l->vscroll_value.position),
                                 int32_t(l->hscroll_value.position) + vw, int32_t(l->vscroll_value.position) + vh};
      // The alignment may change both the display size and the rectangle. Its status is not
      // needed, because the size is read back from view_visible.
      canvas_align_pixels(w, vw, vh);
      const Rect& r = state->view_visible;
      vw = std::clamp(r.x2 - r.x1, 1, W);
      vh = std::clamp(r.y2 - r.y1, 1, H);
    }
    // The view takes its display size here, after the fit and the alignment have both had their
    // say, so that it is laid out once with the final size.
    view_announce(w, mode == 0);
    announce = mode == 0;
  }
  // The old values are kept because the new position is worked out from the old position, visible
  // size and total together with the new ones.
  const RangeValue h0 = l->hscroll_value, v0 = l->vscroll_value;
  const bool h_changed = bar_set(&l->hscroll_value,
                                 scroll_keep_centre(int32_t(h0.position), int32_t(h0.visible), int32_t(h0.total), W, vw),
                                 vw, W);
  const bool v_changed = bar_set(&l->vscroll_value,
                                 scroll_keep_centre(int32_t(v0.position), int32_t(v0.visible), int32_t(v0.total), H, vh),
                                 vh, H);
  if (announce && h_changed) scroller_update(&l->content_hscroll);
  if (announce && v_changed) scroller_update(&l->content_vscroll);
  // The bars have the last word on the position; from an aligned rectangle only its size survives.
  visible_from_bars(w, vw, vh);
  if (h_changed || v_changed) view_scroller_sync(l, announce ? 0 : 1);
  canvas_view_mapping_sync(w);
  // The outlines are converted to view coordinates, so this must follow the mapping sync.
  if (w->picture_window_variant == kVariantRecord) capture_geometry_to_view(w);
}

Status canvas_align_pixels(PictureWindow* w, int32_t visible_width, int32_t visible_height) {
  const Inner inner = inner_size(w);
  const CanvasAlign a = canvas_align(inner.width, inner.height, visible_width, visible_height, picture_w(w),
                                     picture_h(w), view_aspect(w), w->canvas_view.pixel_aspect[0],
                                     w->canvas_view.pixel_aspect[1]);
  FramebufferDevice& d = w->canvas_view.device;
  const FbSize before = d.fixed_size;
  // A result of 1 or less in either direction is not taken, and the display size set by the fit
  // stays.
  if (a.display_width > 1 && a.display_height > 1) display_size_set(w, a.display_width, a.display_height);
  Rect& r = w->state.view_visible;
  // The comparison is made against view_visible, so a caller has to store the unaligned rectangle
  // there first. Only its right and bottom edges are moved, which keeps the top left picture pixel
  // in place.
  const bool changed = a.columns != r.x2 - r.x1 || a.rows != r.y2 - r.y1 || before.width != d.fixed_size.width ||
                       before.height != d.fixed_size.height;
  if (!changed) return STATUS_OK;
  r.x2 = r.x1 + a.columns;
  r.y2 = r.y1 + a.rows;
  return kUnchanged;
}

Status canvas_zoom_set(PictureWindow* w, int32_t zoom, const MessageRecord* m) {
  zoom = std::clamp(zoom, 0, kZoomMax);
  if (zoom == w->view.zoom) return kNothingToDo;
  // Remembered so that pressing a zoom preset a second time can go back to it.
  w->view.zoom_previous = w->view.zoom;
  w->view.zoom = zoom;
  zoom_slider_notify(w);
  // Without a pointer position the recomputation alone decides, and the view keeps its centre.
  if (!m || !(m->flags & MESSAGE_POSITION)) {
    picture_view_scroll_update(&w->state, 0);
  } else {
    // The picture point under the pointer stays under it.
    int32_t before[2] = {m->x, m->y};
    // Mapped before the recomputation, while the mapping fields still describe the old zoom.
    const bool inside = view_to_picture(&w->state, before) == STATUS_OK;
    picture_view_scroll_update(&w->state, 0);
    int32_t after[2] = {m->x, m->y};
    view_to_picture(&w->state, after);
    // The same pointer place now hits another picture point. If it was at column 100 and is now at
    // 120, the bars follow by dx = 20; a pointer that was outside the picture leaves the centred
    // place alone.
    if (inside && (after[0] != before[0] || after[1] != before[1])) {
      bars_follow(w, after[0] - before[0], after[1] - before[1]);
      bars_notify(w);
      view_scroller_sync(w->level, 0);
      canvas_scroll_bars_changed(w);
    }
  }
  canvas_refresh(w, kRefreshRequest);
  return STATUS_OK;
}

Status canvas_view_action(PictureWindow* w, MessageRecord* m, uint32_t code) {
  if (!w || !m || m->code != MESSAGE_INPUT) return kNothingToDo;
  LevelWindow* l = w->level;
  const KeyPayload* k = key_payload(m);
  const bool wheel = k->key_code == kKeyWheel;
  // Keys count as one step; a wheel that scrolls gives the size of its count, and its direction
  // comes from the bound action code.
  int32_t b = 1;
  if (wheel && !w->view.wheel_zooms) {
    b = std::abs(int32_t(k->count));
    if (b == 0) return kNothingToDo;
  }
  // With wheel zooming on, the action code is ignored. Either modifier reverses the direction, and
  // both together cancel out.
  if (wheel && w->view.wheel_zooms) {
    int32_t delta = k->count;
    if (m->flags & MESSAGE_MOD4) delta = -delta;
    if (m->flags & MESSAGE_SHIFT) delta = -delta;
    return canvas_zoom_set(w, zoom_stepped(w->view.zoom, delta), m);
  }
  RangeValue& h = l->hscroll_value;
  RangeValue& v = l->vscroll_value;
  // The + 1 keeps a step from becoming 0 in a very small view. With 800 columns visible a big step
  // is 101 and a small one 51, or 153 for a wheel count of 3; big steps ignore the count.
  const int64_t big_h = h.visible / 8 + 1, big_v = v.visible / 8 + 1;
  const int64_t small_h = int64_t(b) * (h.visible / 16 + 1), small_v = int64_t(b) * (v.visible / 16 + 1);
  switch (code) {
    case kActionLeft: return scroll_move(w, &h, &l->content_hscroll, -big_h);
    case kActionUp: return scroll_move(w, &v, &l->content_vscroll, -big_v);
    case kActionRight: return scroll_move(w, &h, &l->content_hscroll, big_h);
    case kActionDown: return scroll_move(w, &v, &l->content_vscroll, big_v);
    case kActionScrollLeft: return scroll_move(w, &h, &l->content_hscroll, -small_h);
    case kActionScrollUp: return scroll_move(w, &v, &l->content_vscroll, -small_v);
    case kActionScrollRight: return scroll_move(w, &h, &l->content_hscroll, small_h);
    case kActionScrollDown: return scroll_move(w, &v, &l->content_vscroll, small_v);
    case kActionZoom: {
      int32_t delta = k->count;
      if (w->view.wheel_zoom_reversed) delta = -delta;
      if (delta == 0) return STATUS_OK;
      return canvas_zoom_set(w, zoom_stepped(w->view.zoom, delta), m);
    }
    case kActionZoomIn: return canvas_zoom_set(w, zoom_stepped(w->view.zoom, b), m);
    case kActionZoomOut: return canvas_zoom_set(w, zoom_stepped(w->view.zoom, -b), m);
    case kActionZoomFull: return canvas_zoom_set(w, 0, m);
    default:
      if (code >= kActionZoom1 && code <= kActionZoom9) {
        const int32_t level = zoom_preset_level(int32_t(code - kActionZoom1) + 1);
        // A preset that is already active swaps back: from zoom 300 a preset of 500 stores 300 as
        // the previous level, and the same key again returns to 300 and stores 500.
        return canvas_zoom_set(w, level == w->view.zoom ? w->view.zoom_previous : level, m);
      }
      return STATUS_OK;
  }
}

bool canvas_view_key(PictureWindow* w, MessageRecord* m) {
  if (!w || m->code != MESSAGE_INPUT) return false;
  const KeyPayload* k = key_payload(m);
  if (k->key_code == kKeyNone || k->key_code == kKeyMouseButton) return false;
  // Key releases are left to others, while a wheel message is judged by its count alone.
  if (k->key_code == kKeyWheel ? k->count == 0 : (m->flags & MESSAGE_RELEASE) != 0) return false;
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  const uint32_t context = w->picture_window_variant == kVariantRecord ? kRecordKeyContext : kPaintKeyContext;
  const uint32_t code = keymap_lookup(input, context);
  const bool view_action = (code >= kActionLeft && code <= kActionDown) ||
                           (code >= kActionScrollLeft && code <= kActionScrollDown) ||
                           (code >= kActionZoom && code <= kActionZoom9) || code == kActionZoomFull;
  // A wheel that zooms is taken even when no binding is found for it.
  if (!view_action && !(k->key_code == kKeyWheel && w->view.wheel_zooms)) return false;
  // The status is dropped on purpose: a scroll key pressed at the end of its bar moves nothing but
  // still counts as taken.
  canvas_view_action(w, m, code);
  return true;
}

Status canvas_drag_pan(PictureWindow* w, int32_t* point) {
  PictureWindowState& s = w->state;
  const Rect& r = s.view_visible;
  // The input is copied because point is overwritten with the result and the same window place may
  // have to be mapped a second time.
  const int32_t given[2] = {point[0], point[1]};
  // The rectangle is held by reference, so a call after a zoom change uses the new visible part.
  auto map = [&](const int32_t* in, int32_t* out) {
    const Rect a = view_picture_rect(&w->canvas_view);
    out[0] = view_offset_to_picture(r.x1, int64_t(in[0]) - a.x1 + w->canvas_view.output_offset.x, r.x2 - r.x1,
                                    std::max(s.view_width, 1));
    out[1] = view_offset_to_picture(r.y1, int64_t(in[1]) - a.y1 + w->canvas_view.output_offset.y, r.y2 - r.y1,
                                    std::max(s.view_height, 1));
  };
  map(given, point);
  int32_t dx = point[0] - w->view.last_point[0], dy = point[1] - w->view.last_point[1];
  if (dx == 0 && dy == 0) return kUnchanged;
  if (s.flags & kDisplayDragZooms) {
    const int32_t visible = std::max(r.y2 - r.y1, 1);
    // The zoom changes by 800 for a drag over the whole visible height: 50 rows of 400 visible add
    // 100.
    const int32_t zoom = std::clamp(w->view.zoom + int32_t(int64_t(dy) * 800 / visible), 0, kZoomMax);
    if (zoom != w->view.zoom) {
      w->view.zoom_previous = w->view.zoom;
      w->view.zoom = zoom;
      zoom_slider_notify(w);
      // The silent mode leaves the bars unannounced; bars_notify below redraws them once they have
      // also followed the point.
      picture_view_scroll_update(&s, 1);
      // The zoom changed the mapping, so the move against last_point is measured again before the
      // bars follow it.
      map(given, point);
      dx = point[0] - w->view.last_point[0];
      dy = point[1] - w->view.last_point[1];
      if (dx == 0 && dy == 0) return STATUS_OK;
    }
  }
  bars_follow(w, dx, dy);
  bars_notify(w);
  view_scroller_sync(w->level, 0);
  canvas_scroll_bars_changed(w);
  return STATUS_OK;
}

void canvas_scroll_bars_changed(PictureWindow* w) {
  const Rect& r = w->state.view_visible;
  // The visible size is kept and only the place is taken from the bars, so this is no substitute
  // for picture_view_scroll_update after a zoom or size change.
  visible_from_bars(w, std::max(r.x2 - r.x1, 1), std::max(r.y2 - r.y1, 1));
  canvas_view_mapping_sync(w);
  canvas_refresh(w, kRefreshRequest);
}
