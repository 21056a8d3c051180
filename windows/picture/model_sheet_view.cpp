// The model sheet view's zoom, pan and pick.
#include "windows/picture/model_sheet_view.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/key_map.h"
#include "gui/framebuffer_view.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "windows/level/level_window.h"
#include "windows/picture/model_sheet.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/picker.h"
#include "windows/picture/picture_window.h"

namespace {

// Turns wheel and pointer messages on the model sheet view into zooming, panning and colour picks.
// The handler sends them to the wheel and pointer routines, which change the zoom and the shown
// window in the shared ModelSheetView and mark the view stale for an idle redraw. Pointer
// positions pass through one linear mapping from view rectangle to shown window, so after a zoom
// the window must be fitted again before points are converted.
constexpr uint32_t kSheetContext = 0x83000;
constexpr uint32_t kDragContext = 0x2000;
constexpr int32_t kZoomDragRange = 500;
constexpr uint8_t kPanDrag = 1, kZoomDrag = 3;

PictureWindow* window_of(GadgetRecord* g) { return picture_window_of(reinterpret_cast<LevelWindow*>(g->window)); }

// The sheet point under a window point.
void sheet_point(const ModelSheetView& v, const Rect& r, int32_t x, int32_t y, int32_t* out) {
  // A side of at least 1 keeps the divisions below valid for an empty rectangle. Points outside
  // the rectangle are extrapolated, not clamped.
  const int32_t rw = std::max(r.x2 - r.x1, 1), rh = std::max(r.y2 - r.y1, 1);
  out[0] = v.window[0] + int32_t(int64_t(x - r.x1) * (v.window[2] - v.window[0]) / rw);
  out[1] = v.window[1] + int32_t(int64_t(y - r.y1) * (v.window[3] - v.window[1]) / rh);
}

// The part of the view the sheet is drawn in (the whole gadget before a framebuffer exists).
Rect sheet_rect(PictureWindow* w) {
  const Rect r = view_picture_rect(&w->panel.model_view);
  return r.x2 > r.x1 && r.y2 > r.y1 ? r : w->panel.model_view.gadget.box.rect;
}

// Half-open: x2 and y2 lie outside, as they map to the window's exclusive far edge.
bool inside(const Rect& r, int32_t x, int32_t y) { return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2; }

// Moves the part shown by (dx, dy) sheet pixels, held inside the sheet.
void window_move(ModelSheetView& v, int32_t dx, int32_t dy) {
  // The size is taken first because the near edges are overwritten before the far ones are rebuilt
  // from it.
  const int32_t vw = v.window[2] - v.window[0], vh = v.window[3] - v.window[1];
  v.window[0] = std::clamp(v.window[0] + dx, 0, std::max(v.width - vw, 0));
  v.window[1] = std::clamp(v.window[1] + dy, 0, std::max(v.height - vh, 0));
  v.window[2] = v.window[0] + vw;
  v.window[3] = v.window[1] + vh;
}

// The view is drawn again on the next idle pass.
void redraw(PictureWindow* w) {
  w->model_sheet.stale = true;
  level_window_poll_start(w->level);
}

// Zooms by k steps; a pointer inside the view keeps the sheet point under it.
void zoom_by(PictureWindow* w, int32_t k, const MessageRecord* m) {
  ModelSheetView& v = w->model_sheet;
  const int32_t z = model_sheet_zoom_step(v.zoom, k);
  if (z == v.zoom) return;
  const Rect r = sheet_rect(w);
  // Read before the zoom changes, while the window still matches what the pointer is over.
  int32_t before[2];
  sheet_point(v, r, m->x, m->y, before);
  v.zoom = z;
  model_sheet_fit(w);
  if ((m->flags & MESSAGE_POSITION) && inside(r, m->x, m->y)) {
    int32_t after[2];
    sheet_point(v, r, m->x, m->y, after);
    window_move(v, before[0] - after[0], before[1] - after[1]);
  }
  redraw(w);
}

void wheel(PictureWindow* w, MessageRecord* m) {
  const KeyPayload* k = key_payload(m);
  int32_t n = k->count;
  if (w->view.wheel_zooms) {
    // Control and Shift each reverse the direction, so both together cancel out.
    if (m->flags & kInputControl) n = -n;
    if (m->flags & kInputShift) n = -n;
    zoom_by(w, n, m);
    return;
  }
  ModelSheetView& v = w->model_sheet;
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  const uint32_t action = keymap_lookup(input, kSheetContext);
  const int32_t steps = std::abs(n);
  // One step is an eighth of the shown size plus 1, so it still moves a pixel when fewer than 8
  // are shown.
  const int32_t across = steps * (((v.window[2] - v.window[0]) >> 3) + 1);
  const int32_t down = steps * (((v.window[3] - v.window[1]) >> 3) + 1);
  if (action == action_by_name("scroll_left")) window_move(v, -across, 0);
  else if (action == action_by_name("scroll_right")) window_move(v, across, 0);
  else if (action == action_by_name("scroll_up")) window_move(v, 0, -down);
  else if (action == action_by_name("scroll_down")) window_move(v, 0, down);
  else if (action == action_by_name("zoom")) return zoom_by(w, w->view.wheel_zoom_reversed ? -n : n, m);
  else if (action == action_by_name("zoom_in")) return zoom_by(w, steps, m);
  else if (action == action_by_name("zoom_out")) return zoom_by(w, -steps, m);
  else return;
  redraw(w);
}

void pointer_event(PictureWindow* w, GadgetRecord* g, MessageRecord* m) {
  ModelSheetView& v = w->model_sheet;
  const bool press = m->code == MSG_GRAB && (g->flags & kViewDragging);
  // A grab message without the dragging flag ends the drag, even when no usable sheet remains.
  if (m->code == MSG_GRAB && !press) {
    v.drag = 0;
    return;
  }
  // Goes on only for a picture object (negative) or the file sheet; 0 and the value that asks for
  // resolving stop here.
  if (v.sheet >= 0 && v.sheet != kModelSheetFromFile) return;
  const Rect r = sheet_rect(w);
  int32_t p[2];
  sheet_point(v, r, m->x, m->y, p);
  if (press) {
    const uint32_t action = keymap_lookup_buttons(m->flags, kDragContext);
    const bool pan = action == action_by_name("drag_only"), zoom = action == action_by_name("drag_zoom");
    v.drag = 0;
    // A press that starts no drag falls through to the pick below.
    if ((pan || zoom) && theme_complexity(kViewThemeCode) > 1) {
      v.drag = zoom ? kZoomDrag : kPanDrag;
      v.last_point[0] = p[0];
      v.last_point[1] = p[1];
      return;
    }
  } else if (v.drag) {
    int32_t d[2] = {p[0] - v.last_point[0], p[1] - v.last_point[1]};
    if (!d[0] && !d[1]) return;
    // Bit 2 is set in the zoom drag (3) but not in the pan drag (1).
    if (v.drag & 2) {
      // In a view 250 high, moving down 10 sheet pixels adds 10 * 500 / 250 = 20 to the zoom.
      const int32_t z = std::clamp(v.zoom + d[1] * kZoomDragRange / std::max(r.y2 - r.y1, 1), 0, 255);
      if (z != v.zoom) {
        v.zoom = z;
        model_sheet_fit(w);
        sheet_point(v, r, m->x, m->y, p);
        d[0] = p[0] - v.last_point[0];
        d[1] = p[1] - v.last_point[1];
      }
    }
    // Moving the window against the offset brings the pressed sheet point back under the pointer.
    // That is why last_point stays as set at the press; at the sheet's edge the excess offset
    // remains until the pointer comes back.
    window_move(v, -d[0], -d[1]);
    redraw(w);
    return;
  }
  if (!inside(r, m->x, m->y)) return;
  w->picker.pointer[0] = m->x;
  w->picker.pointer[1] = m->y;
  const int32_t mode = press ? kPickRenderedPress : kPickRendered;
  picker_pick_at(w, p[0], p[1], mode, true);
  if (!(w->state.flags & kDisplayCoupling)) colour_entry_apply(w, 1);
}

}  // namespace

// The point is written even when the result is false.
bool model_sheet_point(PictureWindow* w, int32_t x, int32_t y, int32_t* out) {
  const Rect r = sheet_rect(w);
  sheet_point(w->model_sheet, r, x, y, out);
  return inside(r, x, y);
}

int32_t model_sheet_zoom_step(int32_t zoom, int32_t k) {
  // Steps shrink as the zoom grows: 0 goes to 33, then 62, and near 255 the step is still 1, so it
  // never sticks. A step back from 62 gives 37, not 33.
  return std::clamp(zoom + k * ((268 - zoom) >> 3), 0, 255);
}

void model_sheet_window_fit(ModelSheetView* v, const ModelSheetArea& area) {
  const int64_t a = std::max(area.a, 1), b = std::max(area.b, 1);
  // The fraction is the width's share of width plus height in 65536ths; the fallback is about 4/7,
  // a 4:3 shape.
  const int64_t f = area.fraction > 0 && area.fraction < 65536 ? area.fraction : 37449;
  const int64_t px = std::max(area.px, 1), py = std::max(area.py, 1);
  const int64_t W = std::max(v->width, 1), H = std::max(v->height, 1);
  // The sheet's shape in the area.
  int64_t width = a, height = b;
  const int64_t h = ((65536 - f) * a / f) * px / py;
  if (b < h) {
    const int64_t w2 = (f * b / (65536 - f)) * py / px;
    width = w2 < a - 2 ? w2 : a;
  } else {
    height = h < b - 2 ? h : b;
  }
  // Stays within 5..260, so it is never zero and magnification ends at 52.
  const int64_t q = 260 - std::clamp(v->zoom, 0, 255);
  const int64_t sx = std::max<int64_t>(width * 260 / q, 1), sy = std::max<int64_t>(height * 260 / q, 1);
  // The part shown; where it would pass the sheet the display narrows instead.
  int64_t vw = std::max<int64_t>(a * W / sx, 1), vh = std::max<int64_t>(b * H / sy, 1);
  int64_t dw = a, dh = b;
  // For an 800 x 600 sheet in a 400 x 400 area at zoom 0 with the 4:3 fallback and equal pixel
  // terms, the shape is 400 x 300 and vh comes to 800. It is cut to 600 and the display height to
  // 300.
  if (vw > W) {
    dw = a * W / vw;
    vw = W;
  }
  if (vh > H) {
    dh = b * H / vh;
    vh = H;
  }
  v->display[0] = int32_t(std::max<int64_t>(dw, 2));
  v->display[1] = int32_t(std::max<int64_t>(dh, 2));
  // The centre comes from the previous window, so it must be read before the edges are replaced.
  const int64_t cx = (int64_t(v->window[0]) + v->window[2]) / 2, cy = (int64_t(v->window[1]) + v->window[3]) / 2;
  const int64_t x0 = vw >= W ? 0 : std::clamp<int64_t>(cx - vw / 2, 0, W - vw);
  const int64_t y0 = vh >= H ? 0 : std::clamp<int64_t>(cy - vh / 2, 0, H - vh);
  v->window[0] = int32_t(x0);
  v->window[1] = int32_t(y0);
  v->window[2] = int32_t(x0 + vw);
  v->window[3] = int32_t(y0 + vh);
}

int model_sheet_view_handler(MessageRecord* m, GadgetRecord* g) {
  PictureWindow* w = window_of(g);
  if (!w) return view_gadget_handler(m, g);
  if (m->code == MSG_KEY && key_payload(m)->key_code == kKeyWheel) {
    // A zero code marks the message as used, so wheel turns without a matching action don't reach
    // the general handler either.
    m->code = 0;
    wheel(w, m);
  } else if (m->code == MSG_GRAB || m->code == MSG_MOTION) {
    // The code is cleared only afterwards, because pointer_event tells a grab from a motion by it.
    pointer_event(w, g, m);
    m->code = 0;
  }
  if (m->code) return view_gadget_handler(m, g);
  return 0;
}
