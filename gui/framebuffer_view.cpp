// Geometry, device opening, refresh and message handling of framebuffer views.
#include "gui/framebuffer_view.h"

#include <cstdio>
#include <cstring>

#include "display/display_framebuffer.h"
#include "display/framebuffer_state.h"
#include "display/top_window.h"
#include "display/view_colour.h"
#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "foundation/tag.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"

namespace {

// Fits a picture of a given frame aspect into a gadget, keeps a framebuffer device open at that
// size, and passes pictures and messages to the device. Geometry comes first: view_framebuffer
// computes picture_area and output_offset, then device_open reuses or reopens the device, and
// view_refresh later puts the picture with those numbers. The device's flags are the state shared
// by all these steps, recording whether it is open, in which mode, and what has to be redrawn.
// Border and markers are drawn after the device has had its turn, so they end up on top.
constexpr Rect kEmptyDirty = {9999, 9999, -9999, -9999};

uint32_t view_code(const FramebufferView* view) { return view->gadget.box.theme_code; }

Status device_control(FramebufferView* view, int32_t code) {
  return view->device.head.control(view->device.head.target, code, 0);
}

// Does nothing unless kFbOpen is set, so callers may close a view in any state and more than once.
void device_close(FramebufferView* view) {
  if (!(view->device.flags & kFbOpen)) return;
  device_control(view, kFbClose);
  view->device.flags &= ~kFbOpen;
}

bool external_output_off() {
  const GammaRecord* gamma = display_gamma();
  return gamma && (gamma->flags & kGammaNoExternal);
}

// Opens the device of a full-screen view: the external class named by the view, then the
// default device, then the display framebuffer.
Status full_screen_open(FramebufferView* view) {
  if (view->device_tag) {
    auto* info = static_cast<const FbDeviceInfo*>(
        class_handler_find(view->device_tag, make_tag("HWFB"), nullptr));
    // A device that fails to open is not reported: the next candidate is tried, and the caller
    // sees only the status of display_fb_open when all before it failed.
    if (info && info->open && info->open(&view->device, info, 0) == STATUS_OK) return STATUS_OK;
  }
  if (const FbDeviceInfo* info = fb_default_device())
    if (info->open && info->open(&view->device, info, 0) == STATUS_OK) return STATUS_OK;
  return display_fb_open(&view->device);
}

// Keeps an open device when it can. Full-screen output is kept whatever size is asked for,
// windowed output only at the same size; if just one of the two mode flags is set, the mode has
// changed since the open and the device is closed and opened again.
Status device_open(FramebufferView* view, int32_t b, int32_t a) {
  view->gadget.flags &= ~kViewTooSmall;
  FramebufferDevice& d = view->device;
  const bool windowed = d.flags & kFbWindowed;
  if (d.flags & kFbOpen) {
    const uint32_t state = d.flags & (kFbOpenedWindowed | kFbWindowed);
    if (state == 0) return STATUS_OK;
    if (state == (kFbOpenedWindowed | kFbWindowed) && d.head.width == b && d.head.height == a)
      return STATUS_OK;
    device_close(view);
  }
  d.head.width = b;
  d.head.height = a;
  d.flags |= kFbSetAtOpen;
  Status status;
  if (external_output_off()) {
    d.flags |= kFbMainDisplay;
    status = display_fb_open(&d);
  } else {
    d.flags &= ~kFbMainDisplay;
    status = windowed ? display_fb_open(&d) : full_screen_open(view);
  }
  // kFbOpen is set only below this point, so after a failed open the next call tries again.
  if (status != STATUS_OK) return status;
  char text[64];
  std::snprintf(text, sizeof text, "framebuffer %dx%d", d.head.width, d.head.height);
  log_remark(text);
  d.flags |= kFbOpen | kFbNotDrawn;
  if (windowed)
    d.flags |= kFbOpenedWindowed;
  else
    d.flags &= ~kFbOpenedWindowed;
  // The empty rectangle is inside out, so growing it by minimum and maximum gives the first
  // changed part itself: {10, 20, 30, 40} yields exactly that.
  view->dirty_rect = kEmptyDirty;
  return STATUS_OK;
}

// The picture size and centring offset for an area of wa x ha by the frame aspect.
struct Fit {
  int32_t b, a, g;
};

// The aspect is width / (width + height) in 65536ths. For 2:1 it is 43690: an area of 300 x 200
// gives hfit = 300 * 21846 / 43690 = 150, so 300 x 150 with g 0. An area of 300 x 100 is too low
// for that, so the width becomes 43690 * 100 / 21846 = 199 and g = (300 - 199) / 2 = 50.
Fit aspect_fit(const FramebufferView* view, int32_t wa, int32_t ha) {
  const FramebufferDevice& d = view->device;
  // A fixed size is not shrunk to the area, so g turns negative when the picture is wider;
  // view_framebuffer then crops it.
  if (d.flags & kFbFixedSize) return {d.fixed_size.width, d.fixed_size.height,
                                      (wa - d.fixed_size.width) / 2};
  // Limiting the aspect to 1..65535 keeps both f and 65536 - f from being a zero divisor.
  const int64_t f = d.aspect > 0 && d.aspect < 65536 ? d.aspect : kFrameAspectDefault;
  const int64_t n = view->pixel_aspect[0] > 0 ? view->pixel_aspect[0] : 1;
  const int64_t den = view->pixel_aspect[1] > 0 ? view->pixel_aspect[1] : 1;
  const int64_t p = d.size_percent;
  int64_t hfit = int64_t(wa) * (65536 - f) / f * n / den;
  if (p) hfit = p * hfit / 100;
  Fit fit;
  if (ha >= hfit) {
    // A height within two pixels of the area takes the whole area, which avoids a sliver of
    // border: with ha 100, a fit of 98 or 99 becomes 100. The width is treated the same way below.
    fit = {wa, int32_t(hfit < ha - 2 ? hfit : ha), 0};
  } else {
    int64_t b = den * (f * ha / (65536 - f)) / n;
    if (p) b = b * 100 / p;
    if (b < wa - 2) {
      fit.g = b > 1 ? int32_t((wa - b) / 2) : (wa - 2) / 2;
      fit.b = b > 1 ? int32_t(b) : 2;
    } else {
      fit.b = wa;
      fit.g = 0;
    }
    fit.a = ha;
  }
  if (fit.a < 2) fit.a = 2;
  return fit;
}

// Puts the dirty part of the picture, or fills it when the view shows an empty area.
void picture_put(FramebufferView* view, const Rect& part) {
  FramebufferDevice& d = view->device;
  const Rect p = view_picture_rect(view);
  // The part goes from window to output coordinates. With the picture at x 100 and an output
  // offset of 40, window x 100 is output pixel 40, and the output's own origin lies at window x
  // 60, outside the visible area.
  d.update_rect = {part.x1 - p.x1 + view->output_offset.x, part.y1 - p.y1 + view->output_offset.y,
                   part.x2 - p.x1 + view->output_offset.x, part.y2 - p.y1 + view->output_offset.y};
  d.output_origin = {p.x1 - view->output_offset.x, p.y1 - view->output_offset.y};
  device_control(view, kFbPut);
}

}  // namespace

Rect view_picture_rect(const FramebufferView* view) {
  const Rect& g = view->gadget.box.rect;
  const Rect& a = view->picture_area;
  return {g.x1 + a.x1, g.y1 + a.y1, g.x1 + a.x2, g.y1 + a.y2};
}

FramebufferView* view_init(FramebufferView* view, void* value, WindowRecord* window) {
  GammaRecord* gamma = display_gamma();
  if (gamma && !gamma->block) view_colour_tables(nullptr, kColourTablesSet, nullptr);
  // This wipes the device flags too, so a view whose device is open must go through view_close
  // first. It also has to precede gadget_init and fb_device_init, which fill parts of the record.
  std::memset(view, 0, sizeof *view);
  GadgetRecord& g = view->gadget;
  gadget_init(&g);
  const uint32_t style = window ? window->style : 0;
  const uint32_t dialog = style & WINDOW_STYLE_DIALOG;
  g.value = value;
  g.window = window;
  g.box.min_width = 1;
  g.box.min_height = 1;
  g.box.natural = 9999;
  g.box.theme_code = kViewThemeCode | dialog;
  g.box.colour = style;
  g.flags |= GADGET_TAKES_MESSAGES | GADGET_VISIBLE;
  g.handler = view_gadget_handler;
  // The handler finds the view through this pointer, so the record must stay at its address after
  // init.
  g.owner = view;
  fb_device_init(&view->device);
  view->device.draw_target = window ? &window->target : nullptr;
  view->device.flags = kFbThemedFrame | kFbWindowed;
  view->dirty_rect = kEmptyDirty;
  view->pixel_aspect[0] = view->pixel_aspect[1] = 1;
  // -1 stands for no marker, since 0 is a valid index.
  view->hover_marker = view->selected_marker = -1;
  view->marker_code = kMarkerThemeCode | dialog;
  return view;
}

// STATUS_OK does not mean that a device is open: a view that is too small, or windowed and not
// shown, has its device closed and still answers STATUS_OK.
Status view_framebuffer(FramebufferView* view) {
  FramebufferDevice& d = view->device;
  const Rect& G = view->gadget.box.rect;
  const int32_t gw = G.x2 - G.x1, gh = G.y2 - G.y1;
  GadgetRecord& g = view->gadget;
  g.hit_x0 = g.hit_y0 = 0;
  g.hit_x1 = gw;
  g.hit_y1 = gh;
  int32_t b = d.head.width, a = d.head.height;
  if (!(d.flags & kFbWindowed)) {
    // Full-screen output covers the whole gadget and keeps the size already in the device record.
    view->picture_area = {0, 0, gw, gh};
  } else {
    const int32_t W = gw - 1, H = gh - 1;
    const uint32_t code = view_code(view);
    int32_t wa = W, ha = H;
    if (d.flags & kFbThemedFrame) {
      // Two frame widths are reserved on each side, hence four in all.
      wa = W - 4 * theme_frame(code);
      ha = H - 4 * theme_frame_scaled(code);
    }
    if (wa < 2 || ha < 2) {
      view->gadget.flags |= kViewTooSmall;
      device_close(view);
      return STATUS_OK;
    }
    const Fit fit = aspect_fit(view, wa, ha);
    b = fit.b;
    a = fit.a;
    // The margin is rounded up to even, then made odd if the gadget's corner is odd on the screen,
    // so the picture starts at an even screen position. With G.x1 3 and window x 10 the corner is
    // at 13; a margin of 4 becomes 5 and the picture starts at 18. Later shifts are masked with ~1
    // to keep this.
    int32_t mx = ((W - wa) / 2 + 1) & ~1, my = ((H - ha) / 2 + 1) & ~1;
    if (WindowRecord* window = view->gadget.window) {
      if (window->flags & WINDOW_OPEN) x11_window_position_get(window);
      if ((G.x1 + window->x) & 1) mx |= 1;
      if ((G.y1 + window->y) & 1) my |= 1;
    }
    Rect& area = view->picture_area;
    // The picture is wider than the area: the area is filled and the output starts half the excess
    // in. A fixed width of 720 in 640 gives g = -40 and an offset of 40.
    if (fit.g < 0) {
      area.x1 = mx;
      area.x2 = mx + wa;
      view->output_offset.x = (-fit.g) & ~1;
    } else {
      view->output_offset.x = 0;
      area.x1 = mx + (fit.g & ~1);
      area.x2 = area.x1 + b;
    }
    const int32_t t = (ha - a) / 2;
    if (t < 0) {
      area.y1 = my;
      area.y2 = my + ha;
      view->output_offset.y = (-t) & ~1;
    } else {
      view->output_offset.y = 0;
      area.y1 = my + (t & ~1);
      area.y2 = area.y1 + a;
    }
    if (!(view->gadget.flags & kViewShown)) {
      device_close(view);
      d.head.width = b;
      d.head.height = a;
      return STATUS_OK;
    }
  }
  return device_open(view, b, a);
}

void view_marker_sizes(FramebufferView* view) {
  // In eighths of a pixel: a theme frame of 1 gives 32, a half width of 4 pixels. The height
  // follows the pixel aspect, rounded to nearest, and is at least 16, or 2 pixels: an aspect of
  // 1:3 gives (32 + 1) / 3 = 11, raised to 16.
  const int32_t hx = (theme_frame(view_code(view)) + 1) * 16;
  const int32_t n = view->pixel_aspect[0] > 0 ? view->pixel_aspect[0] : 1;
  const int32_t d = view->pixel_aspect[1] > 0 ? view->pixel_aspect[1] : 1;
  int32_t hy = (n * hx + d / 2) / d;
  view->marker_half[0] = hx;
  view->marker_half[1] = hy < 16 ? 16 : hy;
}

Status view_layout(FramebufferView* view) {
  const Status status = view_framebuffer(view);
  if (status != STATUS_OK) return status;
  if (!(view->gadget.flags & kViewShown)) return STATUS_OK;
  view_draw_border(view, nullptr);
  view_marker_sizes(view);
  view_draw_markers(view, nullptr, -1);
  return STATUS_OK;
}

void view_refresh(FramebufferView* view) {
  FramebufferDevice& d = view->device;
  d.flags &= ~kFbNotDrawn;
  const bool shown = view->gadget.flags & kViewShown;
  if (!(d.flags & kFbRedrawAll)) {
    // Returning here leaves kFbDirty and dirty_rect as they are, so the pending change is still
    // recorded for a later refresh.
    if (!shown || (view->gadget.flags & kViewTooSmall) || !(d.flags & kFbOpen)) return;
    if (d.flags & kFbBeginEachPut) device_control(view, kFbBeginUpdate);
    const Rect p = view_picture_rect(view);
    // An empty area is filled with a theme colour straight into the window, without asking the
    // device for a put; this path needs a view with a window.
    if (d.flags & kFbEmptyArea) {
      DrawStackEntry entry;
      draw_push(&entry, &view->gadget.window->target);
      draw_set_colour(view_code(view) + ((d.flags & kFbFillVariant) ? 0 : 1));
      draw_fill_rect(&p);
      draw_pop();
      return;
    }
    picture_put(view, p);
    // The put has just covered the overlay and markers, so they are drawn again.
    if (view->markers || view->marker_draw) view_draw_markers(view, nullptr, -2);
    d.flags &= ~kFbDirty;
    view->dirty_rect = kEmptyDirty;
    return;
  }
  // A hidden view keeps kFbRedrawAll, so the full redraw still happens at a refresh after it is
  // shown.
  if (shown) {
    d.flags &= ~(kFbRedrawAll | kFbNotDrawn);
    view_draw_border(view, nullptr);
  }
  if (!(d.flags & (kFbNotDrawn | kFbEmptyArea))) view_draw_markers(view, nullptr, -1);
}

// The device hears of the close while it is still open. The record is neither freed nor unlinked
// from its window's gadget list; that is left to the owner.
void view_close(FramebufferView* view) {
  MessageRecord message{};
  message.code = MSG_CLOSE_REQUEST;
  message.flags = MF_NOTICE;
  view->device.message(&view->device, &message);
  device_close(view);
  gadget_forget(&view->gadget);
}

// Changes the flag alone; a windowed view's device stays open until view_framebuffer runs again
// and closes it.
void view_clear_shown(FramebufferView* view) { view->gadget.flags &= ~kViewShown; }

// Only looks for a device class, without opening one. Failing that, it goes by kFbMainDisplay as
// the last device_open left it.
Status view_hw_framebuffer_check(FramebufferView* view) {
  if (!external_output_off() &&
      ((view->device_tag && class_handler_find(view->device_tag, make_tag("HWFB"), nullptr)) ||
       fb_default_device()))
    return STATUS_OK;
  return (view->device.flags & kFbMainDisplay) ? STATUS_NONE : STATUS_OK;
}

// Works in three steps: adjust the message for markers, hand it to the device, then draw over what
// the device did. The answer is 0 in every case.
int view_gadget_handler(MessageRecord* message, GadgetRecord* gadget) {
  auto* view = static_cast<FramebufferView*>(gadget->owner);
  switch (message->code) {
    case MSG_HOVER:
      // In simple themes hover tracking is switched off and the device does not get the message.
      if (theme_complexity(view_code(view)) < 2) {
        gadget->flags &= ~kViewHoverTracking;
        return 0;
      }
      gadget->flags |= kViewHoverTracking;
      if (!(message->flags & MF_OFF) &&
          view_marker_hit(view, message->x, message->y, false) == STATUS_NONE)
        payload_put_u32(message, 0);
      break;
    case MSG_GRAB:
      if (view_marker_hit(view, message->x, message->y, true) == STATUS_NONE &&
          (gadget->flags & kViewDragging)) {
        // A press on a marker reaches the device as a notice instead of a grab, with the marker
        // index in the first payload word and 0 in the second.
        message->code = kViewNoticeCode;
        payload_put_u32(message, uint32_t(view->hover_marker));
        payload_put_u32(message, 0, 4);
        view->selected_marker = view->hover_marker;
      }
      break;
    case MSG_CURSOR:
      if (view_marker_hit(view, message->x, message->y, false) == STATUS_NONE)
        payload_put_u32(message, 0);
      break;
    default:
      break;
  }
  view->device.message(&view->device, message);
  // The code is read again after the device's turn, so a message rewritten above or by the device
  // is judged by its new code.
  if (message->code == MSG_DRAW) {
    Rect clip;
    std::memcpy(&clip, message->payload, sizeof clip);
    view_draw_border(view, &clip);
    view_draw_markers(view, nullptr, -2);
  } else if (message->code == MSG_ACTIVATE) {
    if (view_framebuffer(view) == STATUS_OK) {
      view_draw_border(view, nullptr);
      view_marker_sizes(view);
      view_draw_markers(view, nullptr, -1);
    }
  }
  return 0;
}
