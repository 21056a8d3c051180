// Window repainting: background boxes, the resize grip, the gadget pass and the overlay.
#include "gui/window_paint.h"

#include <cstring>

#include "display/display_state.h"
#include "display/draw_target.h"
#include "foundation/clock.h"
#include "gui/gadget.h"
#include "gui/input_task.h"
#include "gui/layout_box.h"
#include "gui/message_codes.h"
#include "gui/rect_ops.h"

namespace {

// Repaints a window from the bottom up: background first, then gadgets, then the overlay that lies
// on top. The window's overlay flag steers the passes: while it is set, window_clear leaves the
// overlay's rectangle alone, so the functions that move or remove an overlay drop the flag before
// they repaint what was under it. The gadget functions at the end only relate a gadget's box to
// that rectangle.
bool overlay_shown(const WindowRecord* window) { return window->flags & WINDOW_OVERLAY; }

bool meets(const Rect& a, const Rect& b) {
  // Intersects into a copy, because rect_intersect writes the common part into its second
  // argument.
  Rect c = b;
  return rect_intersect(&a, &c) == STATUS_OK;
}

}  // namespace

void window_clear(WindowRecord* window, const Rect* rect) {
  DrawStackEntry entry{};
  draw_push(&entry, &window->target);
  Rect area = rect ? *rect : Rect{0, 0, window->target.width, window->target.height};
  Rect parts[4] = {area};
  // Cuts the overlay out of the area, which leaves up to four strips; with no overlay the area
  // itself is the single part.
  int32_t n = overlay_shown(window) ? rect_subtract(&window->overlay_rect, &area, parts) : 1;
  // What no background box covers shows the window's own background, as after an exposure:
  // without this, a closed overlay or an old gadget image stays there.
  for (int32_t i = 0; i < n; ++i) {
    draw_set_colour(window->style);
    boxes_fill_uncovered(parts[i], window->background_boxes);
    boxes_draw(window->background_boxes, 0, &parts[i]);
  }
  if (!(window->flags & WINDOW_NO_GRIP)) {
    // The grip is redrawn when the rectangle reaches either the right or the bottom strip, since
    // the fill above may have painted over it.
    bool reaches = !rect ||
                   rect->x2 >= window->target.width - g_display.grip_width ||
                   rect->y2 >= window->target.height - g_display.grip_height;
    if (reaches) window_grip_draw(window);
  }
  draw_pop();
}

void window_draw_gadgets(WindowRecord* window, const Rect* rect) {
  constexpr uint64_t both = GADGET_ACTIVE | GADGET_VISIBLE;
  for (GadgetRecord* g = window->gadgets; g; g = g->next) {
    if ((g->flags & both) != both) continue;
    Rect area = g->box.rect;
    // Shrinks area to the part to redraw, and that clipped rectangle is what the handler receives;
    // a null rect sends the full box.
    if (rect && rect_intersect(rect, &area) != STATUS_OK) continue;
    MessageRecord message{};
    message.target = window;
    message.code = MSG_DRAW;
    message.flags = MF_NOTICE;
    std::memcpy(message.payload, &area, sizeof area);
    g->handler(&message, g);
  }
}

void window_redraw_rect(WindowRecord* window, const Rect* rect) {
  // The order matters: gadgets are not clipped against the overlay, so it has to be painted after
  // them.
  window_clear(window, rect);
  window_draw_gadgets(window, rect);
  if (overlay_shown(window) && window->overlay_painter &&
      (!rect || meets(*rect, window->overlay_rect)))
    window->overlay_painter(window);
}

int window_overlay_set(WindowRecord* window, const Rect* rect) {
  constexpr uint32_t shown = WINDOW_OVERLAY | WINDOW_OVERLAY_RECT;
  Rect old = window->overlay_rect;
  // Both flags are needed, because removal clears only WINDOW_OVERLAY and leaves the old rectangle
  // behind.
  if ((window->flags & shown) == shown && std::memcmp(&old, rect, sizeof old) == 0) return 0;
  if (overlay_shown(window)) {
    Rect parts[4];
    // Only what the new rectangle no longer covers is restored: an overlay moved 10 pixels to the
    // right uncovers a 10-pixel strip on its left.
    int32_t n = rect_subtract(rect, &old, parts);
    // Cleared before the repaint, or window_clear would spare the very strips that must be
    // restored.
    window->flags &= ~shown;
    for (int32_t i = 0; i < n; ++i) {
      window_clear(window, &parts[i]);
      window_draw_gadgets(window, &parts[i]);
    }
  } else {
    tip_shown_set(0);
  }
  window->overlay_rect = *rect;
  window->flags |= shown;
  return window->overlay_painter ? window->overlay_painter(window) : 0;
}

void window_overlay_remove(WindowRecord* window) {
  if (!overlay_shown(window)) return;
  // Cleared first so that window_clear fills the overlay's area, and so that a self-restoring
  // painter finds the flag down and can tell removal from drawing.
  window->flags &= ~(WINDOW_OVERLAY | WINDOW_TIP_ERROR);
  if (tip_shown()) input_tip_taken_away();
  if (window->flags & WINDOW_OVERLAY_SELF) {
    if (window->overlay_painter) window->overlay_painter(window);
  } else {
    Rect area = window->overlay_rect;
    window_clear(window, &area);
    window_draw_gadgets(window, &area);
  }
  draw_end_hook();
}

int window_overlay_refresh(WindowRecord* window, const Rect* rect) {
  if (!overlay_shown(window)) return 0;
  if (rect && !meets(*rect, window->overlay_rect)) return STATUS_NONE;
  return window->overlay_painter ? window->overlay_painter(window) : 0;
}

void gadget_overlay_remove(GadgetRecord* gadget) {
  WindowRecord* window = gadget->window;
  if (!window || !(gadget->flags & GADGET_ACTIVE) || !overlay_shown(window)) return;
  if (meets(gadget->box.rect, window->overlay_rect)) window_overlay_remove(window);
}

int gadget_overlay_test(GadgetRecord* gadget) {
  if (!(gadget->flags & GADGET_ACTIVE)) return STATUS_FAILED;
  WindowRecord* window = gadget->window;
  if (!window || !overlay_shown(window)) return STATUS_REFUSED;
  return meets(gadget->box.rect, window->overlay_rect) ? STATUS_OK : STATUS_NONE;
}
