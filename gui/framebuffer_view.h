// The framebuffer view: the gadget through which a picture reaches the screen inside a window.
// It owns a framebuffer device, fits a picture area of the frame aspect into its gadget, opens
// the device again whenever the size or the windowed state changes, puts the picture (or the
// part that changed), and draws its surroundings, overlays and markers around and over the
// picture, never into it.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"
#include "gui/gadget.h"
#include "image/image_descriptor.h"

struct FramebufferView;

using ViewOverlayDraw = void (*)(FramebufferView* view, const Rect* clip);

struct FramebufferView {
  GadgetRecord gadget;
  Rect picture_area;  // relative to the gadget's top-left corner
  FramebufferDevice device;  // its flags are the view's flags
  Rect dirty_rect;    // picture coordinates; empty is {9999, 9999, -9999, -9999}
  uint32_t device_tag;  // class of an external device (base 'HWFB') for full-screen output
  FbPoint output_offset;  // output pixel at the picture area's top-left; even
  int32_t pixel_aspect[2];  // width over height of one screen pixel
  ViewOverlayDraw marker_draw;  // the owner's overlay, drawn before the markers
  FbPoint* markers;  // marker points in window coordinates
  int32_t hover_marker;
  int32_t selected_marker;
  int32_t marker_count;
  uint32_t marker_code;  // theme code of the marker frames
  int32_t marker_half[2];  // half width and height of a marker box in 1/8 pixel
  FbPoint grab_offset;  // marker point minus pointer at the last hit
};

// Gadget flags the view uses.
constexpr uint64_t kViewShown = GADGET_ACTIVE;
constexpr uint64_t kViewDragging = GADGET_GRAB;
constexpr uint64_t kViewHoverTracking = GADGET_ASKS_CURSOR;
constexpr uint64_t kViewTooSmall = GADGET_TOO_SMALL;

constexpr uint32_t kViewThemeCode = 0x420;   // "display"
constexpr uint32_t kMarkerThemeCode = 0x520;  // "sizer"
constexpr uint32_t kViewNoticeCode = 0x100000;

FramebufferView* view_init(FramebufferView* view, void* value, WindowRecord* window);
// Computes the geometry and opens or reopens the device as needed: 0 or the open's status.
Status view_framebuffer(FramebufferView* view);
// view_framebuffer, then draws the whole view with its overlay and markers.
Status view_layout(FramebufferView* view);
// Puts the picture (or, with flag 0x8000, redraws everything).
void view_refresh(FramebufferView* view);
void view_close(FramebufferView* view);
void view_clear_shown(FramebufferView* view);
// 0 when full-screen output may go to an external device, else 41487 for a view that shares
// the main display.
Status view_hw_framebuffer_check(FramebufferView* view);
int view_gadget_handler(MessageRecord* message, GadgetRecord* gadget);
// Recomputes the marker box sizes from the theme and the pixel aspect.
void view_marker_sizes(FramebufferView* view);
// The picture rectangle in window coordinates.
Rect view_picture_rect(const FramebufferView* view);

// Decorations, overlays and markers.
void view_draw_border(FramebufferView* view, const Rect* clip);
// mode 0: a two-pixel line; 1: one line in the second colour; other: the current colour.
void view_draw_lines(FramebufferView* view, const Rect* clip, const Rect* segment, int32_t mode);
Status view_draw_line_overlay(FramebufferView* view, const Rect* segment);
// Moves the outline overlay from shown (updated) to new_rect. Flags: 0x1 ellipse, 0x2 keep the
// old one.
Status view_draw_overlay(FramebufferView* view, Rect* shown, const Rect* new_rect,
                         const Rect* inner, uint32_t flags);
// One marker (index >= 0) or all (< 0; -2 without redrawing the clip first).
void view_draw_markers(FramebufferView* view, const Rect* clip, int32_t index);
Status view_marker_hit(FramebufferView* view, int32_t x, int32_t y, bool press);
Status view_markers_set(FramebufferView* view, const FbPoint* points, Rect* out);
void view_draw_frame(FramebufferView* view, const Rect* rect, int32_t not_hovered);
void view_draw_double_rect(uint32_t colour, const Rect* rect);
void view_draw_clipped_line(FramebufferView* view, const Rect* clip, const Rect* segment);
