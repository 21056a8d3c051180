// Gadget records: init, attaching to a window, forgetting, notices, drawing and hit tests.
#include "gui/gadget.h"

#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/rect_ops.h"

// Sets up gadget records, links them into a window's list, sends them messages and finds the one
// under a point. List order decides overlaps: hit tests walk from the head and take the first
// match. Messages are built on the stack and go straight to the gadget's handler, so a handler
// must not keep the pointer. Drawing and hits both need GADGET_ACTIVE, which gadget_init leaves
// off.
void gadget_init(GadgetRecord* gadget) {
  gadget->next = nullptr;
  gadget->focus_next = nullptr;
  gadget->value = nullptr;
  gadget->window = nullptr;
  gadget->word = 0;
  gadget->tip_text = 0;
  gadget->action = 0;
  gadget->action_more = 0;
  gadget->hit_polygon = nullptr;
  gadget->hit_polygon_count = 0;
  box_init(&gadget->box);
  gadget->flags = GADGET_RELEASE_ENDS_GRAB;
  gadget->cursor = 0;
  gadget->handler = gadget_default_handler;
  gadget->owner = nullptr;
}

int gadget_default_handler(MessageRecord*, GadgetRecord*) { return 0; }

// Puts the chain ahead of the window's present gadgets, in its own order, so new gadgets win hit
// tests over older ones. The chain must end in null and not be linked in a window already, or the
// walk would run on into that window's gadgets.
void gadgets_attach(GadgetRecord* first, WindowRecord* window) {
  if (!first) return;
  GadgetRecord* last = first;
  for (GadgetRecord* g = first; g; g = g->next) {
    g->window = window;
    last = g;
  }
  last->next = window->gadgets;
  window->gadgets = first;
}

// Drops input and focus references only; the gadget stays in its window's list.
void gadget_forget(GadgetRecord* gadget) {
  input_gadget_forget(gadget);
  if (gadget->window && gadget->window->focus_gadget == gadget)
    gadget->window->focus_gadget = nullptr;
}

namespace {

int notify(GadgetRecord* gadget, uint32_t code, bool with_value) {
  MessageRecord message{};
  message.target = gadget->window;
  message.code = code;
  message.flags = MF_NOTICE;
  if (with_value) {
    // A gadget without a value record sends 0 and a null pointer.
    payload_put_u32(&message, gadget->value ? *static_cast<uint32_t*>(gadget->value) : 0);
    payload_put_pointer(&message, gadget->value, 8);
  }
  int answer = gadget->handler(&message, gadget);
  // The window is read after the handler has run, since the handler may change it. If that window
  // has an overlay, the handler's answer is replaced: STATUS_NONE when the gadget lies clear of
  // the overlay, else the painter's answer.
  WindowRecord* window = gadget->window;
  if (!window || !(window->flags & WINDOW_OVERLAY)) return answer;
  Rect overlap = gadget->box.rect;
  if (rect_intersect(&window->overlay_rect, &overlap) != STATUS_OK) return STATUS_NONE;
  return window->overlay_painter ? window->overlay_painter(window) : 0;
}

}  // namespace

int notify_value(GadgetRecord* gadget) { return notify(gadget, MSG_VALUE, true); }
int notify_activate(GadgetRecord* gadget) { return notify(gadget, MSG_ACTIVATE, false); }

int gadget_draw(GadgetRecord* gadget) {
  constexpr uint64_t both = GADGET_ACTIVE | GADGET_VISIBLE;
  // The result for an undrawn gadget is whichever of the two flags it has: 1 when only active, 256
  // when only visible, 0 with neither.
  if ((gadget->flags & both) != both) return int(gadget->flags & both);
  MessageRecord message{};
  message.target = gadget->window;
  message.code = MSG_DRAW;
  message.flags = MF_NOTICE;
  std::memcpy(message.payload, &gadget->box.rect, sizeof(Rect));
  return gadget->handler(&message, gadget);
}

namespace {

bool hits(const GadgetRecord* g, int32_t x, int32_t y) {
  constexpr uint64_t both = GADGET_ACTIVE | GADGET_TAKES_MESSAGES;
  if ((g->flags & both) != both) return false;
  int32_t dx = x - g->box.rect.x1, dy = y - g->box.rect.y1;
  // The far edges are exclusive: with hit_x0 0 and hit_x1 10, dx 9 hits and dx 10 misses. A
  // polygon can only narrow this box, and its points are relative to the same corner.
  if (dx < g->hit_x0 || dx >= g->hit_x1 || dy < g->hit_y0 || dy >= g->hit_y1) return false;
  if (g->flags & GADGET_HIT_POLYGON)
    return point_in_polygon(g->hit_polygon, int32_t(g->hit_polygon_count), dx, dy) == STATUS_OK;
  return true;
}

}  // namespace

GadgetRecord* window_gadget_at(WindowRecord* window, int32_t x, int32_t y) {
  if (!window) return nullptr;
  for (GadgetRecord* g = window->gadgets; g; g = g->next)
    if (hits(g, x, y)) return g;
  return nullptr;
}

// STATUS_NONE means another gadget comes first at that point; STATUS_FAILED means none is there or
// the gadget has no window.
Status gadget_hit_test(GadgetRecord* gadget, int32_t x, int32_t y) {
  if (!gadget->window) return STATUS_FAILED;
  GadgetRecord* first = window_gadget_at(gadget->window, x, y);
  if (!first) return STATUS_FAILED;
  return first == gadget ? STATUS_OK : STATUS_NONE;
}
