// Painting input: presses, drags, releases, keys and hovers over the canvas view.
#include "windows/picture/painting_input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "capture/picture_item_render.h"
#include "capture/canvas_load.h"
#include "capture/capture_field.h"
#include "capture/capture_frame.h"
#include "capture/capture_page.h"
#include "capture/capture_state.h"
#include "capture/picture_settings_chunk.h"
#include "capture/picture_view_overlays.h"
#include "display/draw_target.h"
#include "files/message_request.h"
#include "foundation/key_map.h"
#include "foundation/log.h"
#include "gui/framebuffer_view.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/timer.h"
#include "image/bitmask.h"
#include "scene/bitmask_storing.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/canvas_view.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/morph_pointer.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/picture_tools.h"
#include "windows/picture/peg_capture.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/record_panel.h"
#include "windows/picture/shape_rects.h"
#include "windows/picture/side_panel.h"
#include "windows/picture/tool_masks.h"

namespace {

// Turns the canvas view's messages into strokes, rubber bands, pans, marker drags and capture
// masks. canvas_input_handler passes each message to a step that clears the message code once it
// is used up; a code left standing goes on to the plain view handler. The press decides what the
// gesture is and records it as bits in the window state's flag word, and later drags and the
// release read those bits, so they depend on an accepted press. A painting drag runs from fine
// coordinates through the shared stroke filter to single stroke points, which run a picture
// operation in the Paint variant or move the band in the Record variant. A timer repeats the last
// point after the pointer comes to rest, and the release brings the stroke to its exact end.
constexpr int32_t kNoPoint = int32_t(0x8FFFFFFF);
// Both marks share the x field of the stroke filter with real coordinates. kNoPoint means there is
// no previous point, so nothing is interpolated or smoothed; kStartMark means the next move fills
// the filter with its own values.
constexpr int32_t kStartMark = int32_t(0x90000000);
constexpr uint32_t kNoPictureText = 0x100060;
constexpr uint32_t kFlagModifiers = 0x20000000;
constexpr uint32_t kTabletBits = 0xE000;
constexpr uint32_t kKeyShift = 0x60, kKeyControl = 0x62;
constexpr int64_t kTimerRate = 2048;
constexpr int32_t kCursorArrow = 0, kCursorMove = 5;

// The stroke filter: one for the program, as there is one pointer.
struct StrokeFilter {
  // Besides the two marks, x, y and pressure hold the last raw point before smoothing, in 1/256
  // pixel. Inner points are measured from it, so smoothed values must not be written here.
  int32_t x = kNoPoint, y = 0, pressure = 0;
  // The window position of the last move, kept because a timer message is sampled at this place
  // instead of at a position of its own.
  int32_t window_x = 0, window_y = 0;
  // For x, y and pressure in turn: sums[c] equals the total of the ring slots in use, which lets a
  // step update the mean without adding up the ring again. A ring has 32 slots because the longest
  // window is 1 << 5.
  int64_t sums[3] = {};
  int32_t rings[3][32] = {};
};
StrokeFilter g_filter;

uint32_t action(const char* name) { return action_by_name(name); }

PictureWindow* window_of(GadgetRecord* g) { return picture_window_of(reinterpret_cast<LevelWindow*>(g->window)); }

// A reference to the same word as state.flags, so a change made through one is seen at once
// through the other. hand_off_press uses both spellings.
uint32_t& display_flags(PictureWindow* w) { return w->state.flags; }

int32_t tool_of(const PictureWindow* w) { return w->state.tool_page; }
int32_t shape_of(const PictureWindow* w) { return w->panel.shape; }

bool toggle_lit(const PanelButton& b) {
  return (b.gadget.button_flags & BUTTON_ON) && (b.gadget.gadget.flags & GADGET_ACTIVE);
}

// A press carries its pressure at byte 8 of the payload and a motion at byte 0, hence the two
// readers. The copy through memcpy makes no demand on the payload's alignment.
uint16_t press_pressure(const MessageRecord* m) {
  uint16_t p = 0;
  std::memcpy(&p, m->payload + 8, sizeof p);
  return p;
}
// The tablet device (0..7) a message comes from, -1 for the mouse: the tablet number (1-based)
// is in bits 13..15.
int32_t tablet_device(uint32_t flags) { return int32_t((flags & kTabletBits) >> 13) - 1; }
uint16_t motion_pressure(const MessageRecord* m) {
  uint16_t p = 0;
  std::memcpy(&p, m->payload, sizeof p);
  return p;
}

// The theme's complexity decides how much feedback a drag gives: at 0 the Record variant draws no
// band and just asks for a refresh, and cursor changes at a press need a value above 1.
int32_t complexity(const PictureWindow*) { return int32_t(theme_complexity(kViewThemeCode)); }

void cursor_move(PictureWindow* w) {
  if (complexity(w) > 1) window_cursor_set(&w->level->window, kCursorMove);
}

void info_line(PictureWindow* w) {
  if (w->picture_window_variant == kVariantPaint) picture_info_line(w);
}

// Can be called when no timer runs. drag calls it before every sample, so a timer is not
// initialised again while it is still running.
void timer_halt(PictureWindow* w) {
  if (!w->stroke_timer_runs) return;
  timer_stop(&w->stroke_timer);
  w->stroke_timer_runs = false;
}

void flip_drop(PictureWindow* w) {
  if (!w->flip_item) return;
  w->flip_item = 0;
  picture_flip_end(&w->state);
}

// Fine coordinates of a window point (1/256 pixel); the point is used as it comes outside.
Status fine_point(PictureWindow* w, int32_t x, int32_t y, CanvasPoint* out) {
  ViewPoint v{};
  v.x = x;
  v.y = y;
  const Status s = view_to_picture_fine(&w->state, &v);
  *out = {v.picture_x, v.picture_y, v.fraction_x, v.fraction_y};
  // The output is filled whatever the status is. Only the press looks at the status; drags and the
  // release ignore it, so a stroke can run on past the picture's edge.
  return s;
}

// Accepts the points in either order and makes right and bottom exclusive: (5,7) and (3,9) give
// {3,7,6,10}, and two equal points give a rectangle of one pixel.
Rect rect_of(const CanvasPoint& a, const CanvasPoint& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
}

bool same(const Rect& a, const Rect& b) { return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2; }

// The view rectangle of a picture rectangle (right and bottom exclusive).
Rect view_rect_of(PictureWindow* w, const Rect& r) {
  int32_t v[4] = {r.x1, r.y1, r.x2, r.y2};
  picture_to_view(&w->state, v, false);
  return {v[0], v[1], v[2], v[3]};
}

// The smoothing filter.
void filter_start(PictureWindow* w, int32_t x, int32_t y, int32_t p) {
  // Window lengths as powers of two for smoothing 0 to 3: 1, 4, 16 and 32 points. With shift 0 the
  // filter is skipped, since sample tests the shift.
  static const uint8_t shifts[4] = {0, 2, 4, 5};
  w->input.smoothing_shift = shifts[std::min<uint8_t>(w->line_smoothing, 3)];
  w->input.smoothing_slot = 0;
  const int32_t length = 1 << w->input.smoothing_shift;
  const int32_t values[3] = {x, y, p};
  for (int32_t c = 0; c < 3; ++c) {
    // The whole ring is filled with the first point, and the sum is set to match. Were it left at
    // zero, the first smoothed points would be drawn towards the picture's corner and towards zero
    // pressure.
    for (int32_t i = 0; i < 32; ++i) g_filter.rings[c][i] = values[c];
    g_filter.sums[c] = int64_t(values[c]) * length;
  }
}

// A moving average done in place: the oldest value leaves the sum, the new one enters, and the
// shift divides by the window length. With shift 2, a ring full of 1000 and a new value of 1400,
// the sum goes from 4000 to 4400 and the result is 1100.
void filter_step(PictureWindow* w, int32_t* values) {
  const int32_t length = 1 << w->input.smoothing_shift;
  w->input.smoothing_slot = uint8_t((w->input.smoothing_slot + 1) % length);
  const int32_t slot = w->input.smoothing_slot;
  for (int32_t c = 0; c < 3; ++c) {
    g_filter.sums[c] += values[c] - g_filter.rings[c][slot];
    g_filter.rings[c][slot] = values[c];
    values[c] = int32_t(g_filter.sums[c] >> w->input.smoothing_shift);
  }
}

// Setting x to kNoPoint matters as much as clearing the shift: otherwise the next gesture would be
// joined to this one by inner points.
void filter_stop(PictureWindow* w) {
  w->input.smoothing_shift = 0;
  g_filter.x = kNoPoint;
}

// The exact release point has to be in place before the release step runs. The modifier keys are
// cleared last, so the release step and the info line still run with them set.
void gesture_end(PictureWindow* w, const CanvasPoint& release) {
  filter_stop(w);
  w->input.pointer = release;
  picture_operation_run(w, kStepRelease);
  info_line(w);
  w->modifier_keys = 0;
}

// A rubber-band step of the Record variant: the band follows fill_rect.
void record_band_step(PictureWindow* w) {
  PaintingInput& in = w->input;
  if (complexity(w) == 0) {
    canvas_refresh(w, kRefreshRequest);
    return;
  }
  const Rect band = view_rect_of(w, in.fill_rect);
  display_flags(w) |= kInputBand;
  // The comparison with the whole constant asks for all of its bits, so a flag word holding just
  // some of them does not count as a crop drag.
  const bool crop = (display_flags(w) & kInputCropDrag) == kInputCropDrag;
  if (!crop && in.mask_shape == 2) {
    // The polygon track grows only when the pointer reaches another pixel. The segment is taken
    // before mask_path_last moves on; in the other order it would have no length.
    if (in.pointer.x != in.mask_path_last[0] || in.pointer.y != in.mask_path_last[1]) {
      int32_t seg[4] = {in.mask_path_last[0], in.mask_path_last[1], in.pointer.x, in.pointer.y};
      in.mask_path_last[0] = in.pointer.x;
      in.mask_path_last[1] = in.pointer.y;
      stroke_point_append(w, in.pointer);
      picture_points_to_view(&w->state, seg, 2, true);
      const Rect s{seg[0], seg[1], seg[2], seg[3]};
      view_draw_line_overlay(&w->canvas_view, &s);
    }
  } else {
    // For a rectangle, ellipse or crop band, stroke_bounds serves as the overlay's own rectangle
    // between calls, while for a polygon stroke_point_append works on the same field. The two uses
    // must not mix within one gesture.
    view_draw_overlay(&w->canvas_view, &in.stroke_bounds, &band, nullptr, (!crop && in.mask_shape == 1) ? 1 : 0);
  }
  canvas_refresh(w, kRefreshRequest);
}

// Emits one stroke point; answers whether it changed fill_rect.
bool emit(PictureWindow* w, int32_t X, int32_t Y, int32_t pressure) {
  PaintingInput& in = w->input;
  // Splits a fine coordinate into pixel and fraction. The shift rounds down and the mask stays
  // positive, so the pair is right left of the picture too: -1 becomes pixel -1 with fraction 255.
  in.pointer = {X >> 8, Y >> 8, int16_t(X & 255), int16_t(Y & 255)};
  const Rect r = rect_of(in.last_point, in.pointer);
  // An unchanged rectangle ends the step before any operation runs, so movement within one pixel
  // costs nothing. The pointer's fraction has been updated all the same.
  if (same(r, in.fill_rect)) return false;
  in.fill_rect = r;
  // While a capture runs, the rectangle is still followed and reported as changed, but no band is
  // drawn.
  if (display_flags(w) & kInputCaptureRuns) return true;
  if (w->picture_window_variant == kVariantPaint) {
    in.pen_pressure = pressure;
    picture_operation_run(w, kStepDrag);
  } else {
    record_band_step(w);
  }
  return true;
}

// sample only asks whether the kind is kMove. A replay by the timer and a release are treated
// alike: both lead the pressure down to 0 and end on the exact point.
enum class Sample { kMove, kReplay, kRelease };

// Samples one message's point (X, Y fine) into stroke points; answers whether the final point
// changed fill_rect.
bool sample(PictureWindow* w, int32_t X, int32_t Y, int32_t target, Sample kind) {
  const bool move = kind == Sample::kMove;
  const int32_t P = move ? target : 0;
  const bool real = g_filter.x != kNoPoint && g_filter.x != kStartMark && !(display_flags(w) & kInputClosure);
  const bool filtering = w->input.smoothing_shift != 0;
  if (real) {
    // The differences run from the new point back to the old one, so counting k down from n walks
    // from old to new. With the old x at 0, a new x of 8192 and three inner points, the loop gives
    // 2048, 4096 and 6144.
    const int64_t dX = int64_t(g_filter.x) - X, dY = int64_t(g_filter.y) - Y, dP = int64_t(g_filter.pressure) - P;
    const int32_t n = stroke_inner_points(dX, dY, move, w->line_smoothing);
    for (int32_t k = n; k >= 1; --k) {
      int32_t v[3] = {int32_t(X + k * dX / (n + 1)), int32_t(Y + k * dY / (n + 1)), int32_t(P + k * dP / (n + 1))};
      // The raw point is stored before filter_step overwrites v with the smoothed one. The
      // differences were taken before the loop, so changing the filter's point here does not shift
      // the remaining inner points.
      g_filter.x = v[0];
      g_filter.y = v[1];
      g_filter.pressure = v[2];
      if (filtering) filter_step(w, v);
      emit(w, v[0], v[1], v[2]);
    }
  }
  // The end of a replay or release is emitted unsmoothed and with pressure 0, so the line reaches
  // the pointer itself instead of the lagging average.
  if (!move) return emit(w, X, Y, 0);
  // The filter starts with the position and pressure of the first move, not with those of the
  // press, and that first point is emitted as it comes.
  if (g_filter.x == kStartMark) {
    filter_start(w, X, Y, P);
    g_filter.x = X;
    g_filter.y = Y;
    g_filter.pressure = P;
    return emit(w, X, Y, P);
  }
  if (real) {
    g_filter.x = X;
    g_filter.y = Y;
    g_filter.pressure = P;
    int32_t v[3] = {X, Y, P};
    if (w->input.smoothing_shift) filter_step(w, v);
    return emit(w, v[0], v[1], v[2]);
  }
  // Reached without a usable previous point, or during a closure drag: the point is passed on
  // without inner points or smoothing.
  return emit(w, X, Y, P);
}

// Hands a message to the move and morph pointer with the code (and flag) it stands for there.
void morph_hand(PictureWindow* w, MessageRecord* m, uint32_t code, uint32_t flag) {
  // Works on a copy because the caller has already cleared the code of its own message to mark it
  // as used; the morph pointer needs a real code, and the caller's message must stay cleared.
  MessageRecord handed = *m;
  handed.code = code;
  handed.flags |= flag;
  morph_pointer_event(&handed, w);
}

// Needs input.pointer to hold the pressed point already, since that is what becomes the start of
// the pan. Callers look at kInputPan afterwards and leave before any stroke is set up.
void pan_press(PictureWindow* w, uint32_t flags) {
  const uint32_t binding = keymap_lookup_buttons(flags, 0x2000);
  if (binding == action("drag_zoom")) {
    cursor_move(w);
    display_flags(w) |= kInputPan | kInputZoom;
  } else if (binding == action("drag_only")) {
    cursor_move(w);
    display_flags(w) |= kInputPan;
  }
  if (display_flags(w) & kInputPan) {
    w->view.last_point[0] = w->input.pointer.x;
    w->view.last_point[1] = w->input.pointer.y;
  }
}

// Whether the pressed point lies in the selected region: the selection, else the floating one.
bool press_in_selection(const PictureWindow* w) {
  const PictureWindowState& s = w->state;
  const int32_t x = w->input.last_point.x, y = w->input.last_point.y;
  // An active selection without a mask does not count; the floating piece is then tested with its
  // own rectangle and mask.
  const bool selection = (s.flags & kPictureFlagSelectionActive) && s.selection_mask;
  const Rect& r = selection ? s.selection_rect : s.piece_rect;
  const uint8_t* mask = selection ? s.selection_mask : s.piece_mask;
  if (!mask || x < r.x1 || y < r.y1 || x >= r.x2 || y >= r.y2 || x >= s.canvas_width || y >= s.canvas_height ||
      x < 0 || y < 0)
    return false;
  // The mask has one byte per canvas pixel in rows of canvas_width, which is why the point is
  // checked against the canvas as well as the rectangle before this read. A value of 0x40 itself
  // still counts as outside.
  return mask[int64_t(y) * s.canvas_width + x] > 0x40;
}

// Hands the drag to the move and morph pointer: a reference whose "+" toggle is on, the
// selection or fill pattern with "Move", or with "Morph". True when the press ends here.
bool hand_off_press(PictureWindow* w) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  bool missing = false;
  const int32_t subject = morph_subject(w, false, false, &missing);
  const bool pattern = s.pattern && (s.flags & kMorphFillMade);
  // Common end of every hand-over. The pointer is zeroed for the drag that follows, while the
  // pressed position stays in last_point.
  const auto take = [&](int32_t cursor) {
    if (complexity(w) > 1) window_cursor_set(&w->level->window, uint32_t(cursor));
    in.pointer = {0, 0, 0, 0};
    display_flags(w) |= kInputHandedOff;
    picture_info_line(w);
    return true;
  };
  if (subject != kMorphSubjectPattern) {
    // Subjects count from 1 because 0 is the pattern, so Over uses placement 0 and the later onion
    // layer placement 3. The placement is saved before the drag can change it.
    s.drag_start_placement = s.layer_placements[subject - 1];
    return take(kCursorMove);
  }
  if (toggle_lit(w->panel.move)) {
    display_flags(w) &= ~kInputClosure;
    if (tool_of(w) == kToolMask) {
      const bool selection = ((s.flags & kPictureFlagSelectionActive) && s.selection_mask) || s.piece_mask;
      // Move with the mask tool and nothing selected is not handed over: the press goes on as an
      // ordinary one and can draw a new selection.
      if (!selection) return false;
      display_flags(w) &= ~kMorphPressInside;
      if (press_in_selection(w)) display_flags(w) |= kMorphPressInside;
      return take(kCursorMove);
    }
    // The cursor and flags change only if there is a pattern from a fill just made, as take is not
    // called otherwise.
    return pattern && take(kCursorMove);
  }
  if (toggle_lit(w->panel.morph)) {
    display_flags(w) &= ~kInputClosure;
    // Unlike Move, Morph with the mask tool needs no selection. Other tools need the pattern of a
    // fresh fill.
    if (tool_of(w) == kToolMask || pattern) return take(kCursorArrow);
  }
  return false;
}

void paint_press(PictureWindow* w, MessageRecord* m) {
  PaintingInput& in = w->input;
  // Without a picture the message is shown and kInputPressed is not set, so this press starts no
  // stroke.
  if (!w->state.current_item_id && !w->state.item_record) {
    message_show_once(kNoPictureText, &w->state.messages, &w->level->window);
    return;
  }
  CanvasPoint p{};
  // A failed conversion drops the press only if one of the 0x605 bits is set; otherwise the
  // gesture starts from the point as it came.
  if (fine_point(w, m->x, m->y, &p) != STATUS_OK && (m->flags & 0x605)) return;
  // Cleared first, so that gestures not chosen below run without inner points or smoothing,
  // whatever the previous gesture left behind.
  g_filter.x = kNoPoint;
  display_flags(w) |= kInputPressed;
  const int32_t tool = tool_of(w), shape = shape_of(w);
  const bool freehand_shape = shape == 3 || shape == 4;
  const bool pattern_drag = toggle_lit(w->panel.move) || toggle_lit(w->panel.morph);
  // Only strokes that follow the pointer get the filter: drawing, and the freehand shapes 3 and 4.
  // A freehand mask is left out while Move or Morph is lit, because the press may then become a
  // drag of the selection.
  if (tool == kToolDraw || (tool == kToolOutline && freehand_shape) ||
      (tool == kToolMask && freehand_shape && !pattern_drag))
    g_filter.x = kStartMark;
  in.last_point = in.pointer = p;
  pan_press(w, m->flags);
  if (display_flags(w) & kInputPan) return;
  // fill_rect has exclusive right and bottom edges and stroke_bounds inclusive ones: a press at
  // (10,20) gives {10,20,11,21} and {10,20,10,20}.
  in.fill_rect = {p.x, p.y, p.x + 1, p.y + 1};
  in.stroke_bounds = {p.x, p.y, p.x, p.y};
  // The value a mouse press keeps; a tablet press replaces it and also selects the settings slot
  // of its device.
  in.pen_pressure = 1000;
  if (const int32_t device = tablet_device(m->flags); device >= 0) {
    in.pen_pressure = press_pressure(m);
    tablet_slot_select(w, picture_settings()->slots[device], device);
  }
  display_flags(w) &= ~kInputClosure;
  // The closure binding is tested before the hand-over, so it wins even while Move, Morph or a
  // reference toggle is on.
  if (keymap_lookup_buttons(m->flags, 0x501000) == action("paint_fill_closure"))
    display_flags(w) |= kInputClosureEnded | kInputClosure;
  else if (hand_off_press(w)) return;
  // If the press step fails, the pressed bit is taken back, and the following drags and release
  // find no gesture to continue.
  if (picture_operation_run(w, kStepPress) != STATUS_OK) display_flags(w) &= ~kInputPressed;
  picture_info_line(w);
}

void record_press(PictureWindow* w, MessageRecord* m) {
  PaintingInput& in = w->input;
  int32_t point[2] = {m->x, m->y};
  if (view_to_picture(&w->state, point) != STATUS_OK && (m->flags & 0x605)) return;
  display_flags(w) |= kInputPressed;
  // The Record variant works in whole pixels, so the fractions are zero.
  in.last_point = in.pointer = {point[0], point[1], 0, 0};
  pan_press(w, m->flags);
  if (display_flags(w) & kInputPan) return;
  in.fill_rect = {point[0], point[1], point[0] + 1, point[1] + 1};
  in.stroke_bounds = {point[0], point[1], point[0], point[1]};
  // During a running capture the rectangle is noted without a band; record_release then also
  // leaves the overlay alone.
  if (display_flags(w) & kInputCaptureRuns) return;
  if (complexity(w) == 0) {
    canvas_refresh(w, kRefreshRequest);
    return;
  }
  bool missing = false;
  if (const int32_t subject = morph_subject(w, false, true, &missing); subject != kMorphSubjectPattern) {
    cursor_move(w);
    in.pointer = {0, 0, 0, 0};
    w->state.drag_start_placement = w->state.layer_placements[subject - 1];
    // This variant marks the hand-over with its own bit, which record_release tests before it
    // looks at any rectangle.
    display_flags(w) |= kInputRecordMove;
    return;
  }
  const Rect band = view_rect_of(w, in.fill_rect);
  // From here on the field is the overlay's rectangle, so the pressed point put there above must
  // be cleared before the first band is drawn.
  in.stroke_bounds = {0, 0, 0, 0};
  const bool crop = (display_flags(w) & kInputCropDrag) == kInputCropDrag;
  if (crop) {
    view_draw_overlay(&w->canvas_view, &in.stroke_bounds, &band, nullptr, 0);
    display_flags(w) |= kInputBand;
    return;
  }
  if (in.mask_shape == 2) {
    // The track starts over in the blocks already allocated. Count and current block must be reset
    // together, because stroke_point_append works out its slot from one and writes through the
    // other.
    in.point_count = 0;
    in.point_block = in.point_blocks;
    stroke_point_append(w, in.pointer);
    in.mask_path_last[0] = point[0];
    in.mask_path_last[1] = point[1];
  } else {
    view_draw_overlay(&w->canvas_view, &in.stroke_bounds, &band, nullptr, in.mask_shape == 1 ? 1 : 0);
  }
  display_flags(w) |= kInputBand;
  canvas_refresh(w, kRefreshRequest);
}

// The polygon of the recorded track as the capture mask shape's point blocks.
bool polygon_shape_set(PictureWindow* w, MaskShape* shape) {
  MaskShapeBlock** tail = &shape->points;
  // Frees the previous polygon from its head. tail stays on the shape's first link, so it is ready
  // for the new list once the old one is gone.
  while (*tail) {
    MaskShapeBlock* next = (*tail)->next;
    std::free(*tail);
    *tail = next;
  }
  shape->point_count = 0;
  int64_t i = 0;
  MaskShapeBlock* block = nullptr;
  for (PointBlock* b = w->input.point_blocks; b && i < w->input.point_count; b = b->next) {
    for (int32_t k = 0; k < kPointBlockPoints && i < w->input.point_count; ++k, ++i) {
      // The track is regrouped into blocks of 512: point 600 goes to slot 88 of the second block.
      // calloc leaves the new block's next link null, which ends the list at every stage.
      if (i % 512 == 0) {
        block = static_cast<MaskShapeBlock*>(std::calloc(1, sizeof(MaskShapeBlock)));
        // The blocks filled so far stay linked to the shape with a matching count, so the next
        // call can free them.
        if (!block) return false;
        *tail = block;
        tail = &block->next;
      }
      block->points[i % 512][0] = b->points[k].x;
      block->points[i % 512][1] = b->points[k].y;
      ++shape->point_count;
    }
  }
  return true;
}

// The cases are tested in a fixed order: a moved reference, a marker drag, a crop rectangle, and
// last a mask shape. The first two return before fill_rect is read, as it does not describe their
// gesture.
void record_release(PictureWindow* w, MessageRecord* m) {
  PaintingInput& in = w->input;
  timer_halt(w);
  if (display_flags(w) & kInputRecordMove) {
    morph_hand(w, m, MSG_GRAB, MESSAGE_RELEASE);
    return;
  }
  if (display_flags(w) & kInputClosure) {
    // The marker's changes were applied during the drag, so just the marks of the drag and of the
    // peg lock are removed.
    display_flags(w) &= ~(kInputClosure | kInputZoom);
    return;
  }
  const Rect r{std::max(in.fill_rect.x1, 0), std::max(in.fill_rect.y1, 0),
               std::min(in.fill_rect.x2, w->state.picture_width), std::min(in.fill_rect.y2, w->state.picture_height)};
  if (r.x2 <= r.x1 || r.y2 <= r.y1) return;
  const bool shown = !(display_flags(w) & kInputCaptureRuns) && complexity(w) != 0;
  if ((display_flags(w) & kInputCropDrag) == kInputCropDrag) {
    // Fractions are in 1/16384 of the picture: in a width of 640, edges at 160 and 320 become 4096
    // and 8192, and the far edge becomes 16384. The lower limit of 1 prevents a division by zero.
    const int64_t W = std::max(w->state.picture_width, 1), H = std::max(w->state.picture_height, 1);
    in.crop_fractions[0] = int32_t(int64_t(r.x1) * 16384 / W);
    in.crop_fractions[1] = int32_t(int64_t(r.y1) * 16384 / H);
    in.crop_fractions[2] = int32_t(int64_t(r.x2) * 16384 / W);
    in.crop_fractions[3] = int32_t(int64_t(r.y2) * 16384 / H);
    for (int32_t i = 0; i < 4; ++i) w->capture.crop[i] = uint16_t(in.crop_fractions[i]);
    if (shown) {
      view_draw_overlay(&w->canvas_view, &in.stroke_bounds, nullptr, nullptr, 0);
      display_flags(w) &= ~kInputBand;
    }
    in.crop_drag_value = 0;
    canvas_refresh(w, kRefreshRequest);
    return;
  }
  // While the chroma keys are being set up the shape edits the chroma mask.
  StoredMask* stored = nullptr;
  Bitmask* target = record_mask_in_use(w, &stored);
  const bool fresh = !target->buffer;
  // A new mask is cleared because the shape is merged into it with OR below, and leftover bits
  // would remain set.
  if (fresh) {
    if (bitmask_alloc(target, w->state.picture_width, w->state.picture_height) != STATUS_OK) return;
    bitmask_clear(target, target->size);
  }
  MaskShape& shape = w->capture.mask_shape;
  shape.kind = in.mask_shape == 2 ? kMaskShapePolygon : in.mask_shape == 1 ? kMaskShapeEllipse : kMaskShapeRectangle;
  // The polygon's bounds are inclusive and get one added to right and bottom, to match the
  // exclusive edges of the clipped rectangle used for the other shapes.
  shape.bounds = in.mask_shape == 2 ? Rect{in.stroke_bounds.x1, in.stroke_bounds.y1, in.stroke_bounds.x2 + 1,
                                           in.stroke_bounds.y2 + 1}
                                    : r;
  if (in.mask_shape == 2 && !polygon_shape_set(w, &shape)) {
    log_error("capture mask: no memory for the shape");
    return;
  }
  Bitmask stroke;
  bitmask_init(&stroke);
  capture_mask_shape_build(&w->state, &stroke);
  // The change goes on the undo chain: a new mask is freed again, an existing one loses only the
  // bits the shape set.
  SceneRecord* scene = w->level ? w->level->scene : nullptr;
  // The undo entry is made before the OR below, while an existing mask still holds its old bits.
  if (fresh) bitmask_store(target, nullptr, stored, scene, nullptr, kMaskStoreFree);
  else if (stroke.buffer) bitmask_store(target, stroke.buffer, stored, scene, nullptr, kMaskStoreOtherCode);
  if (fresh) capture_gadgets_enable(&w->state, 0);
  if (stroke.buffer) bitmask_or(&stroke, target);
  bitmask_free(&stroke);
  if (shown) {
    // Takes the band off the view: the polygon by passing its whole track through the line overlay
    // again, the others by an overlay call without a new band.
    if (in.mask_shape == 2) stroke_path_draw(w, nullptr);
    else view_draw_overlay(&w->canvas_view, &in.stroke_bounds, nullptr, nullptr, in.mask_shape == 1 ? 1 : 0);
    display_flags(w) &= ~kInputBand;
  }
  canvas_refresh(w, kRefreshRequest);
}

void press_or_release(PictureWindow* w, MessageRecord* m, GadgetRecord* g) {
  // Cleared before any return, so the view handler does not get this message afterwards, even if
  // it is ignored here.
  m->code = 0;
  flip_drop(w);
  // The left button together with another one starts and ends nothing, and the gesture's flags
  // stay as they are.
  if ((m->flags & MESSAGE_LEFT_BUTTON) && (m->flags & (MESSAGE_RIGHT_BUTTON | MESSAGE_MIDDLE_BUTTON))) return;
  // The message's modifier bits are taken over only if the message says it carries them; otherwise
  // the state that key maintains is kept.
  if (m->flags & kFlagModifiers) w->modifier_keys = m->flags & (kInputShift | kInputControl);
  if (g->flags & kViewDragging) {
    if (w->picture_window_variant == kVariantPaint) paint_press(w, m);
    else if (w->picture_window_variant == kVariantRecord) record_press(w, m);
    return;
  }
  if (!(display_flags(w) & kInputPressed)) return;
  // The bit goes before the release is worked out. A redraw during or after it therefore draws no
  // rubber band, because shape_rubber_band_redraw tests this bit.
  display_flags(w) &= ~kInputPressed;
  if (display_flags(w) & kInputPan) {
    display_flags(w) &= ~(kInputPan | kInputZoom | kInputPressed);
    window_cursor_set(&w->level->window, kCursorArrow);
    info_line(w);
    return;
  }
  if (w->picture_window_variant == kVariantPaint) {
    if (display_flags(w) & kInputHandedOff) {
      morph_hand(w, m, MSG_GRAB, MESSAGE_RELEASE);
      return;
    }
    CanvasPoint p{};
    fine_point(w, m->x, m->y, &p);
    timer_halt(w);
    // The last stretch of the stroke has to be sampled before gesture_end, which stops the filter
    // and runs the release step.
    sample(w, p.x * 256 + p.fx, p.y * 256 + p.fy, 0, Sample::kRelease);
    gesture_end(w, p);
  } else if (w->picture_window_variant == kVariantRecord) {
    record_release(w, m);
  }
}

void marker_drag(PictureWindow* w, int32_t x, int32_t y, uint32_t flags);

void drag(PictureWindow* w, MessageRecord* m, GadgetRecord* g) {
  if (w->flip_item) w->flip_item = 0;
  // Everything that is not a motion is one of the two timer codes; below, those replay the last
  // position or are swallowed.
  const bool move = m->code == MSG_MOTION;
  if (!(display_flags(w) & kInputPressed)) {
    if (!move) timer_halt(w);
    m->code = 0;
    return;
  }
  if (display_flags(w) & kInputPan) {
    int32_t point[2] = {m->x, m->y};
    if (move && canvas_drag_pan(w, point) == STATUS_OK) {
      picture_view_scroll_update(&w->state, -1);
      canvas_refresh(w, kRefreshRequest);
    }
    m->code = 0;
    return;
  }
  bool missing = false;
  const bool reference = w->picture_window_variant == kVariantRecord &&
                         morph_subject(w, false, false, &missing) != kMorphSubjectPattern;
  if (reference || (w->picture_window_variant == kVariantPaint && (display_flags(w) & kInputHandedOff))) {
    if (move) morph_hand(w, m, MSG_MOTION, 0);
    m->code = 0;
    return;
  }
  // Stopped before each sample; only a move that changes something starts it again further down.
  timer_halt(w);
  if (w->picture_window_variant == kVariantRecord && (display_flags(w) & kInputClosure)) {
    if (move) marker_drag(w, m->x, m->y, m->flags);
    m->code = 0;
    return;
  }
  if (move) {
    g_filter.window_x = m->x;
    g_filter.window_y = m->y;
  }
  // A timer message uses the last move's window position, and its pressure is 0. A stroke held
  // still thus gets its smoothed end drawn up to the pointer.
  const int32_t x = move ? m->x : g_filter.window_x, y = move ? m->y : g_filter.window_y;
  const uint16_t pressure = move ? motion_pressure(m) : 0;
  m->code = 0;
  CanvasPoint p{};
  fine_point(w, x, y, &p);
  const bool changed = sample(w, p.x * 256 + p.fx, p.y * 256 + p.fy, pressure, move ? Sample::kMove : Sample::kReplay);
  // A replay does not start the timer again, so a resting pointer causes no endless row of
  // samples.
  if (move && changed) {
    timer_init(&w->stroke_timer, nullptr, g, kTimerRate);
    timer_start(&w->stroke_timer);
    w->stroke_timer_runs = true;
  }
}

void key(PictureWindow* w, MessageRecord* m, GadgetRecord* g) {
  KeyPayload* k = key_payload(m);
  const bool release = m->flags & MESSAGE_RELEASE;
  const uint32_t bit = k->key_code == kKeyShift ? kInputShift : k->key_code == kKeyControl ? kInputControl : 0;
  if (bit) {
    if (release) w->modifier_keys &= ~bit;
    else w->modifier_keys |= bit;
  }
  // The modifier state above is kept for both variants and for releases; only a key press in the
  // Paint variant goes further.
  if (release || w->picture_window_variant != kVariantPaint) return;
  // Comparing both bits with kInputPressed asks for a running press that is not a pan.
  if ((g->flags & GADGET_PRESS_GRAB) && (display_flags(w) & (kInputPressed | kInputPan)) == kInputPressed) {
    KeyInput input{k->key_code, k->character, k->count, m->flags};
    if (keymap_lookup(input, 0xD83500) == action("paint_split")) {
      // The message code stays set, so the key still reaches the view handler afterwards. The
      // replaced key code keeps it from being taken there for the key that split the stroke.
      k->key_code = 255;
      picture_operation_run(w, kStepSplit);
    }
  }
}

void hover(PictureWindow* w, MessageRecord* m, GadgetRecord* g) {
  if (w->picture_window_variant != kVariantPaint || !(g->flags & kViewTracking)) return;
  int32_t point[2] = {m->x, m->y};
  view_to_picture(&w->state, point);
  w->input.pointer.x = point[0];
  w->input.pointer.y = point[1];
  // The tablet's slot is not switched while a press holds the pointer, so a stroke keeps the
  // settings it began with.
  if (const int32_t device = tablet_device(m->flags); device >= 0 && !(g->flags & GADGET_PRESS_GRAB))
    tablet_slot_select(w, picture_settings()->slots[device], device);
  picture_info_line(w);
}

// The pointer in normalised field coordinates: x in units of the field height's half measured
// from the picture's middle through the field aspect, y from +1 at the top to -1 at the bottom.
void field_point(PictureWindow* w, int32_t x, int32_t y, double* u, double* v) {
  const int64_t W = std::max(w->state.picture_width, 1), H = std::max(w->state.picture_height, 1);
  // The aspect is the width's share of width plus height, out of 65536; values outside that range
  // are replaced by 37449, which is 4:3. A width of 640 then gives a half height of 240, so x =
  // 640 lies at u = 1.333.
  const int64_t s = w->state.picture_aspect > 0 && w->state.picture_aspect < 65536 ? w->state.picture_aspect : 37449;
  const int64_t half = std::max<int64_t>(((65536 - s) * W / s) / 2, 1);
  *u = (x - W / 2.0) / double(half);
  *v = (H / 2.0 - y) / (H / 2.0);
}

// A dragged peg marker m moves its part of the peg geometry {P0, P1, Q, R}.
bool peg_marker_drag(PictureWindow* w, int32_t m, int32_t x, int32_t y) {
  PaintingInput& in = w->input;
  double* P = in.peg_placement;
  const bool locked = display_flags(w) & kInputZoom;
  // In the locked case 13 is added to the marker number, so one number tells both the marker and
  // whether the other points go with it; a is the number without the lock. kInputZoom stands for
  // the lock during marker drags.
  const int32_t mm = locked ? m + 13 : m, a = mm < 13 ? mm : mm - 13;
  double u = 0, v = 0;
  field_point(w, x, y, &u, &v);
  if (a == 1) {
    if (P[0] == u && P[1] == v) return false;
    P[0] = u;
    P[1] = v;
    return true;
  }
  if (mm == 0 || mm == 13) {
    // Marker 0 is the middle of P0 and P1, so both shift by the same amount, and Q as well when
    // locked. R is a direction and length, not a place, and is left alone.
    const double dx = u - (P[0] + P[2]) / 2, dy = v - (P[1] + P[3]) / 2;
    if (dx == 0 && dy == 0) return false;
    for (int32_t i = 0; i < (locked ? 3 : 2); ++i) P[2 * i] += dx, P[2 * i + 1] += dy;
    return true;
  }
  if (mm == 2 || mm == 15) {
    if (P[2] == u && P[3] == v) return false;
    P[2] = u;
    P[3] = v;
    return true;
  }
  if (mm == 3 || mm == 16) {
    const double dx = u - P[4], dy = v - P[5];
    if (dx == 0 && dy == 0) return false;
    P[4] += dx;
    P[5] += dy;
    // With the lock, moving the centre Q carries P0 and P1 along, so their position relative to it
    // stays the same.
    if (locked)
      for (int32_t i = 0; i < 2; ++i) P[2 * i] += dx, P[2 * i + 1] += dy;
    return true;
  }
  if (a < 4 || a > 7) return false;
  double wx = u - P[4], wy = v - P[5];
  // Markers 4 and 7 lie on the far side of Q from 6 and 5. Reversing the vector lets each pair
  // share the same calculation.
  if (a == 4 || a == 7) wx = -wx, wy = -wy;
  double r[2] = {wx, wy};
  bool aspect_changed = false;
  if (a == 4 || a == 6) {
    const double lw = std::hypot(wx, wy), lr = std::hypot(P[6], P[7]);
    if (lw == 0) return false;
    // lw is the distance to the side marker and lr the length of R; their ratio is stored as a
    // share of 65536. Equal lengths give 32769, about one half. A marker dragged exactly onto Q is
    // refused above, as it gives no direction.
    const uint32_t k = uint32_t((65537 * lw + lr - 1) / (lw + lr) + 1);
    if (k != in.peg_aspect) {
      in.peg_aspect = k;
      aspect_changed = true;
    }
    // The side marker stands square to R, so its vector is turned by a right angle and scaled back
    // to the old length of R. Dragging it changes direction and aspect but not that length.
    r[0] = -wy * lr / lw;
    r[1] = wx * lr / lw;
  }
  // The direction can be the same while the aspect is new, and that still needs a redraw.
  if (r[0] == P[6] && r[1] == P[7]) return aspect_changed;
  if (locked) {
    peg_lock_turn(P, r);
  } else {
    P[6] = r[0];
    P[7] = r[1];
  }
  return true;
}

// A dragged crop marker c moves an edge (bit 1 right, bit 2 bottom) or, with bit 4, the whole
// rectangle, in 1/16384 of the picture.
bool crop_marker_drag(PictureWindow* w, int32_t c, int32_t x, int32_t y) {
  int32_t* f = w->input.crop_fractions;
  const int64_t W = std::max(w->state.picture_width, 1), H = std::max(w->state.picture_height, 1);
  const bool right = c & 1, bottom = c & 2;
  // Left and top edges round down, right and bottom edges round up, so a dragged edge takes in the
  // pixel fraction. In a width of 640, x = 1 gives 25 as a left edge and 26 as a right one.
  const int32_t u = int32_t((int64_t(x) * 16384 + (right ? W - 1 : 0)) / W);
  const int32_t v = int32_t((int64_t(y) * 16384 + (bottom ? H - 1 : 0)) / H);
  // Each step starts from the stored crop, so crop_fractions is just working space here.
  for (int32_t i = 0; i < 4; ++i) f[i] = w->capture.crop[i];
  const int32_t before[4] = {f[0], f[1], f[2], f[3]};
  if (c & 4) {
    // The shift is measured from the corner the marker belongs to, and the even entries of f then
    // take dx and the odd ones dy.
    const int32_t dx = u - f[right ? 2 : 0], dy = v - f[bottom ? 3 : 1];
    if (dx == 0 && dy == 0) return false;
    for (int32_t i = 0; i < 4; ++i) f[i] = std::clamp(f[i] + (i % 2 ? dy : dx), 0, 16384);
  } else {
    // An edge stops one unit short of the opposite one, so the rectangle cannot turn over: with
    // the left edge at 8000, a right edge dragged to 5000 ends at 8001.
    if (right) f[2] = std::max(std::clamp(u, 1, 16384), f[0] + 1);
    else f[0] = std::min(std::clamp(u, 0, 16383), f[2] - 1);
    if (bottom) f[3] = std::max(std::clamp(v, 1, 16384), f[1] + 1);
    else f[1] = std::min(std::clamp(v, 0, 16383), f[3] - 1);
  }
  if (std::equal(f, f + 4, before)) return false;
  for (int32_t i = 0; i < 4; ++i) w->capture.crop[i] = uint16_t(f[i]);
  return true;
}

void marker_drag(PictureWindow* w, int32_t x, int32_t y, uint32_t flags) {
  // The grab offset keeps the marker at the distance it had from the pointer when it was caught;
  // without it the marker would jump to the pointer.
  int32_t point[2] = {x + w->canvas_view.grab_offset.x, y + w->canvas_view.grab_offset.y};
  view_to_picture(&w->state, point);
  const int32_t m = w->canvas_view.selected_marker;
  const bool pegs = w->capture.rotation == kRotationConfigurePegs;
  bool changed;
  if (pegs && m < 8) {
    changed = peg_marker_drag(w, m, point[0], point[1]);
  } else {
    // While pegs are configured, the crop markers are numbered after the eight peg markers, so
    // marker 9 is crop marker 1. The alt_menu1 binding adds 4, the bit that moves the whole
    // rectangle.
    int32_t c = pegs ? m - 8 : m;
    if (keymap_lookup_buttons(flags, 0) == action("alt_menu1")) c += 4;
    changed = crop_marker_drag(w, c, point[0], point[1]);
  }
  if (changed) canvas_refresh(w, kRefreshRequest);
}

void marker_press(PictureWindow* w, MessageRecord* m) {
  flip_drop(w);
  PaintingInput& in = w->input;
  if (w->picture_window_variant == kVariantRecord) {
    m->code = 0;
    int32_t point[2] = {m->x, m->y};
    if (view_to_picture(&w->state, point) != STATUS_OK) return;
    const int32_t index = w->canvas_view.selected_marker;
    if (w->capture.rotation == kRotationConfigurePegs && index < 8) {
      const uint32_t b = keymap_lookup_buttons(m->flags, 0x80000);
      // On the two peg markers this binding just flips the display option. It returns before the
      // pressed bit is set, so no drag follows, and the same holds for pos_align below.
      if (b == action("pos_lock") && (index == 1 || index == 2)) {
        in.pegs_display_option ^= 1;
        canvas_refresh(w, kRefreshRequest);
        return;
      }
      if (b == action("pos_align")) {
        if (peg_align(in.peg_placement, index, in.peg_aspect)) canvas_refresh(w, kRefreshRequest);
        return;
      }
      const bool lock = b == action("pos_lock");
      // The lock is passed on to peg_marker_drag in kInputZoom. It must be cleared explicitly
      // otherwise, or an earlier drag's lock could carry over.
      if (lock && !(w->top.align_value.choice & 1)) display_flags(w) |= kInputZoom;
      else display_flags(w) &= ~kInputZoom;
      // The geometry before the drag is filed for undo: the peg pair alone when only a peg or
      // the pair moves, the whole frame when the centre, the direction or the locked pair moves.
      configured_frame_from_points(w);
      const bool whole = index > 2 || index < 0 || (index == 0 && lock);
      capture_geometry_undo_record(&w->state, w->level ? w->level->scene : nullptr, whole ? 9 : 5);
    }
    // In the Record variant, the two bits together make drag call marker_drag and let
    // record_release end without touching crop or mask.
    display_flags(w) |= kInputPressed | kInputClosure;
    in.last_point = {point[0], point[1], 0, 0};
    return;
  }
  if (w->picture_window_variant == kVariantPaint) {
    m->code = 0;
    in.marker_press = w->canvas_view.selected_marker;
    const uint32_t b = keymap_lookup_buttons(m->flags, 0x400000);
    const uint32_t c = keymap_lookup_buttons(m->flags, 0x80000);
    // The first match wins: closure gives 3, align 2, lock 1 and a plain press 0.
    in.marker_press_mode = b == action("paint_fill_closure") ? 3 : c == action("pos_align") ? 2
                           : c == action("pos_lock")          ? 1
                                                              : 0;
    display_flags(w) |= kInputPressed;
    // Markers come in groups of five, so marker 7 belongs to group 1.
    in.marker_press_group = in.marker_press / 5;
  }
}

}  // namespace

// A moving or unsmoothed stroke gets one inner point for every 2048 fine units, that is 8 pixels,
// up to three: 20 pixels give 2. A smoothed replay or release gets 3, 15 or 31 whatever the
// distance, one less than the filter's window, so the average can catch up with the end.
int32_t stroke_inner_points(int64_t dx, int64_t dy, bool move, int32_t line_smoothing) {
  if (move || line_smoothing <= 0) {
    const int64_t d = int64_t(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy)));
    return int32_t(std::min<int64_t>(d / 2048, 3));
  }
  static const int32_t counts[4] = {0, 3, 15, 31};
  return counts[std::min(line_smoothing, 3)];
}

// Turns and scales P0 and P1 about Q exactly as R changes to new_r. Dividing by the squared old
// length puts the scale into c and s. With R going from (0,1) to (1,0), c is 0 and s is 1, and a
// peg at Q + (0,1) lands on Q + (1,0). A zero R has no direction to turn from, so nothing changes.
void peg_lock_turn(double* p, const double new_r[2]) {
  const double ox = p[6], oy = p[7];
  const double len2 = ox * ox + oy * oy;
  if (len2 == 0) return;
  const double c = (ox * new_r[0] + oy * new_r[1]) / len2;
  const double s = (oy * new_r[0] - ox * new_r[1]) / len2;
  const double qx = p[4], qy = p[5];
  for (int32_t i = 0; i < 2; ++i) {
    const double dx = p[2 * i] - qx, dy = p[2 * i + 1] - qy;
    p[2 * i] = qx + (c * dx + s * dy);
    p[2 * i + 1] = qy + (c * dy - s * dx);
  }
  p[6] = new_r[0];
  p[7] = new_r[1];
}

// Answers whether anything moved, so the caller can save a refresh. Markers 0 to 2 square the peg
// line to R; the higher ones snap R to an axis instead.
bool peg_align(double* p, int32_t marker, uint32_t peg_aspect) {
  const double rx = p[6], ry = p[7];
  const double r = std::hypot(rx, ry);
  if (r == 0 || marker < 0 || marker > 7) return false;
  if (marker <= 2) {
    // The line P0 P1 turned square to R, keeping its length.
    const double dx = p[2] - p[0], dy = p[3] - p[1];
    const double t = std::hypot(dx, dy) / r;
    double tx = -ry * t, ty = rx * t;
    // Two directions are square to R. The one nearer to the present line is taken, so the pegs do
    // not change places.
    if (std::hypot(tx - dx, ty - dy) > std::hypot(-tx - dx, -ty - dy)) tx = -tx, ty = -ty;
    const double cx = tx - dx, cy = ty - dy;
    if (cx == 0 && cy == 0) return false;
    // Marker 0 splits the correction between both pegs and the middle stays put. Marker 1 moves P1
    // with P0 held, and marker 2 moves P0 with P1 held.
    const double share = marker == 0 ? 0.5 : 1.0;
    if (marker != 2) p[2] += cx * share, p[3] += cy * share;
    if (marker != 1) p[0] -= cx * share, p[1] -= cy * share;
    return true;
  }
  // R snapped to the nearest axis, keeping its length.
  double nx = 0, ny = 0;
  // The larger component decides the axis, and a tie goes to x. R = (0.6, 0.8) becomes (0, 1).
  if (std::abs(rx) >= std::abs(ry)) nx = rx < 0 ? -r : r;
  else ny = ry < 0 ? -r : r;
  const double ex = nx - rx, ey = ny - ry;
  if (ex == 0 && ey == 0) return false;
  p[6] = nx;
  p[7] = ny;
  // Turns the stored share back into the ratio of the side distance to the length of R, for
  // placing markers 4 and 6. An aspect out of range counts as 1.
  const double a = peg_aspect > 0 && peg_aspect < 65536 ? double(peg_aspect) / (65536 - peg_aspect) : 1.0;
  // Q is shifted against the change of R so that the pressed marker stays where it is. Marker 5
  // stands at Q + R, so Q loses exactly what R gains; marker 7 is its mirror, and 4 and 6 do the
  // same at right angles. For marker 3, Q itself stays.
  switch (marker) {
    case 4: p[5] -= ex * a, p[4] += ey * a; break;
    case 5: p[4] -= ex, p[5] -= ey; break;
    case 6: p[5] += ex * a, p[4] -= ey * a; break;
    case 7: p[4] += ex, p[5] += ey; break;
    default: break;
  }
  return true;
}

int canvas_input_handler(MessageRecord* m, GadgetRecord* g) {
  PictureWindow* w = window_of(g);
  if (!w) return view_gadget_handler(m, g);
  // With markers on the view, the view handler sees the press first and may change its code. The
  // switch reads the code only after that, so a caught marker can arrive as a notice instead of a
  // press.
  if (m->code == MSG_GRAB && w->canvas_view.marker_count > 0) view_gadget_handler(m, g);
  switch (m->code) {
    case MSG_KEY:
      key(w, m, g);
      break;
    case MSG_GRAB:
      press_or_release(w, m, g);
      break;
    case MSG_MOTION:
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      drag(w, m, g);
      break;
    case MSG_HOVER:
    case MSG_CURSOR:
      hover(w, m, g);
      break;
    case kViewNoticeCode:
      marker_press(w, m);
      break;
    default:
      break;
  }
  // A code cleared by one of the steps means the message is used up. Keys and hovers keep theirs
  // and go on to the view.
  if (m->code) return view_gadget_handler(m, g);
  return 0;
}

// Appends to a chain of blocks that is kept and reused from track to track. If no memory can be
// had, the point is dropped and the count stays, though the bounds have already grown.
void stroke_point_append(PictureWindow* w, const CanvasPoint& p) {
  PaintingInput& in = w->input;
  Rect& b = in.stroke_bounds;
  b = {std::min(b.x1, p.x), std::min(b.y1, p.y), std::max(b.x2, p.x), std::max(b.y2, p.y)};
  if (!in.point_blocks) {
    auto* first = static_cast<PointBlock*>(std::calloc(1, sizeof(PointBlock)));
    if (!first) return;
    in.point_blocks = in.point_block = first;
  }
  if (!in.point_block) in.point_block = in.point_blocks;
  const int64_t slot = in.point_count % kPointBlockPoints;
  // A full block has been left behind when the slot returns to 0 with points present. A following
  // block from an earlier, longer track is used again before a new one is allocated.
  if (slot == 0 && in.point_count != 0) {
    if (!in.point_block->next) {
      auto* next = static_cast<PointBlock*>(std::calloc(1, sizeof(PointBlock)));
      if (!next) return;
      in.point_block->next = next;
    }
    in.point_block = in.point_block->next;
  }
  in.point_block->points[slot] = p;
  ++in.point_count;
}

void stroke_path_draw(PictureWindow* w, const Rect* clip) {
  FramebufferView* v = &w->canvas_view;
  const PaintingInput& in = w->input;
  // A single point makes no segment, so nothing is drawn for fewer than two.
  if (!(v->gadget.flags & kViewShown) || in.point_count < 2) return;
  int64_t i = 0;
  bool have = false;
  int32_t prev[2] = {0, 0};
  for (const PointBlock* b = in.point_blocks; b && i < in.point_count; b = b->next) {
    for (int32_t k = 0; k < kPointBlockPoints && i < in.point_count; ++k, ++i) {
      int32_t pt[2] = {b->points[k].x, b->points[k].y};
      picture_points_to_view(&w->state, pt, 1, true);
      if (have) {
        const Rect seg{prev[0], prev[1], pt[0], pt[1]};
        // The extra one on right and bottom gives level and upright segments an area; without it
        // they would fail the overlap test against the clip.
        const Rect box{std::min(seg.x1, seg.x2), std::min(seg.y1, seg.y2), std::max(seg.x1, seg.x2) + 1,
                       std::max(seg.y1, seg.y2) + 1};
        const bool meets = !clip || (box.x1 < clip->x2 && clip->x1 < box.x2 && box.y1 < clip->y2 && clip->y1 < box.y2);
        if (meets) view_draw_line_overlay(v, &seg);
      }
      // Moves on even if the segment was not drawn, since the next one still starts at this point.
      prev[0] = pt[0];
      prev[1] = pt[1];
      have = true;
    }
  }
}

// With redraw set, the overlay is put back inside the clip without changing the gesture's state.
// Without it, the gesture advances: bands follow the pointer and tracks gain a point.
void shape_rubber_band_step(PictureWindow* w, int32_t redraw, const Rect* clip) {
  PaintingInput& in = w->input;
  FramebufferView* v = &w->canvas_view;
  // The view's marker drawing is switched off while the overlay calls run, and each way out has to
  // put it back.
  const ViewOverlayDraw saved = v->marker_draw;
  v->marker_draw = nullptr;
  const int32_t tool = tool_of(w), shape = shape_of(w);
  if ((tool == kToolMask || tool == kToolOutline) && (shape == 0 || shape == 1)) {
    const Rect r = shape_drag_rect(w);
    // shape_drag_rect gives inclusive corners, so one is added before the conversion, which
    // expects exclusive ones.
    const Rect band = view_rect_of(w, {r.x1, r.y1, r.x2 + 1, r.y2 + 1});
    const uint32_t ellipse = shape == 1 ? 1 : 0;
    if (redraw) {
      const bool meets = !clip || (band.x1 < clip->x2 && clip->x1 < band.x2 && band.y1 < clip->y2 && clip->y1 < band.y2);
      // A redraw uses a throwaway rectangle, so the one remembered in stroke_bounds for the
      // running band is left as it is.
      Rect shown{0, 0, 0, 0};
      if (meets) view_draw_overlay(v, &shown, &band, nullptr, 2 | ellipse);
    } else {
      view_draw_overlay(v, &in.stroke_bounds, &band, nullptr, ellipse);
      display_flags(w) |= kInputBand;
    }
  } else if ((tool == kToolMask || tool == kToolOutline) && shape >= 2 && shape <= 4) {
    if (redraw) {
      stroke_path_draw(w, clip);
    } else if (in.point_count > 0) {
      // The current block holds the latest point, because stroke_point_append steps to a new block
      // only when it writes the next one.
      const CanvasPoint& last = in.point_block->points[(in.point_count - 1) % kPointBlockPoints];
      CanvasPoint next = in.pointer;
      if (shape == 4) {
        // Edges: the track follows the nearest edge from the midpoint of a longer move.
        int32_t seg[4] = {in.track_previous[0], in.track_previous[1], in.pointer.x, in.pointer.y};
        // Short moves leave the reference point behind, so small steps add up until the direction
        // is clear. From (10,10) to (16,10) it advances to (13,10), while seg keeps the old start
        // for this step.
        if (std::abs(seg[2] - seg[0]) + std::abs(seg[3] - seg[1]) > 3) {
          in.track_previous[0] = (seg[0] + seg[2]) >> 1;
          in.track_previous[1] = (seg[1] + seg[3]) >> 1;
        }
        edge_follow_step(w, seg, in.snap_offset);
        // How far the edge lies from the pointer is remembered and passed to the next
        // edge_follow_step.
        in.snap_offset[0] = seg[2] - in.pointer.x;
        in.snap_offset[1] = seg[3] - in.pointer.y;
        next = {seg[2], seg[3], 0, 0};
        // The snapped point is the same as last time, so the track does not grow, although the
        // pointer moved.
        if (next.x == in.snapped_point[0] && next.y == in.snapped_point[1]) {
          v->marker_draw = saved;
          return;
        }
        in.snapped_point[0] = next.x;
        in.snapped_point[1] = next.y;
      }
      if (last.x != next.x || last.y != next.y) {
        int32_t seg[4] = {last.x, last.y, next.x, next.y};
        stroke_point_append(w, next);
        picture_points_to_view(&w->state, seg, 2, true);
        const Rect s{seg[0], seg[1], seg[2], seg[3]};
        view_draw_line_overlay(v, &s);
      }
    }
  } else if (tool == kToolFill) {
    if (display_flags(w) & kInputClosure) {
      if (redraw) {
        stroke_path_draw(w, clip);
      } else if (in.pointer.x != in.closure_point[0] || in.pointer.y != in.closure_point[1]) {
        // Built before closure_point is overwritten, so the line runs from the previous point to
        // the new one.
        int32_t seg[4] = {in.closure_point[0], in.closure_point[1], in.pointer.x, in.pointer.y};
        stroke_point_append(w, in.pointer);
        in.closure_point[0] = in.pointer.x;
        in.closure_point[1] = in.pointer.y;
        picture_points_to_view(&w->state, seg, 2, true);
        const Rect s{seg[0], seg[1], seg[2], seg[3]};
        view_draw_line_overlay(v, &s);
      }
    } else {
      const Rect band = view_rect_of(w, in.fill_rect);
      if (redraw) {
        Rect shown{0, 0, 0, 0};
        view_draw_overlay(v, &shown, &band, nullptr, 2);
      } else {
        view_draw_overlay(v, &in.stroke_bounds, &band, nullptr, 0);
        display_flags(w) |= kInputBand;
      }
    }
  }
  v->marker_draw = saved;
}

void shape_rubber_band_redraw(PictureWindow* w, const Rect* clip) {
  const uint32_t f = display_flags(w);
  // A handed-over drag or a pan has no band of its own, so a redraw during one must not draw any.
  if (!(f & kInputPressed) || (f & (kInputHandedOff | kInputPan))) return;
  shape_rubber_band_step(w, 1, clip);
}

// Both block pointers and the count are reset together, so the next stroke_point_append allocates
// afresh instead of writing into freed memory.
void point_blocks_free(PictureWindow* w) {
  for (PointBlock* b = w->input.point_blocks; b;) {
    PointBlock* next = b->next;
    std::free(b);
    b = next;
  }
  w->input.point_blocks = w->input.point_block = nullptr;
  w->input.point_count = 0;
}

// Called with a view alone, so the window is looked up from the gadget; a view outside a picture
// window is left without an overlay.
void canvas_overlay_draw(FramebufferView* v, const Rect* clip) {
  if (PictureWindow* w = picture_window_of(reinterpret_cast<LevelWindow*>(v->gadget.window)))
    shape_rubber_band_redraw(w, clip);
}
