// Routing a message through its gadget chain and to its window's handler.
#include "gui/message_routing.h"

#include "display/top_window.h"
#include "gui/gadget.h"
#include "gui/message_codes.h"

// Offers the message to at most one gadget chain, then to the window's handler, whose answer is
// returned; 0 without a window or handler.
int deliver_message(MessageRecord* message) {
  WindowRecord* window = message->target;
  if (!window) return 0;
  GadgetRecord* chain = nullptr;
  bool by_list = false;
  if (message->flags & MF_GADGET_LIST) {
    chain = window->gadgets;
    by_list = true;
  } else if (message->flags & MF_FOCUS_CHAIN) {
    chain = window->focus_gadget;
  } else if (message->flags & MF_PAYLOAD_CHAIN) {
    chain = static_cast<GadgetRecord*>(payload_pointer(message));
  }
  for (GadgetRecord* g = chain; g; g = by_list ? g->next : g->focus_next) {
    if (!(g->flags & GADGET_TAKES_MESSAGES)) continue;
    // A nonzero answer or a code cleared to 0 ends only the chain; the window's handler is still
    // called afterwards.
    if (g->handler(message, g) != 0 || message->code == 0) break;
  }
  if (message->flags & MF_NO_WINDOW) return 0;
  return window->handler ? window->handler(message) : 0;
}

int window_handler_call(MessageRecord* message) {
  WindowRecord* window = message->target;
  if (!window || (message->flags & MF_NO_WINDOW) || !window->handler) return 0;
  return window->handler(message);
}

void message_retarget(MessageRecord* message, WindowRecord* window) {
  WindowRecord* old = message->target;
  message->target = window;
  if (!(message->flags & MF_POSITION)) return;
  // With no old window there is no origin to shift from, so the point becomes 0, 0.
  if (!old) {
    message->x = message->y = 0;
    return;
  }
  x11_window_position_get(old);
  if (window) x11_window_position_get(window);
  // With x 10, the old window at 300 and the new at 250, x becomes 60; with no new window it
  // becomes 310.
  message->x += old->x - (window ? window->x : 0);
  message->y += old->y - (window ? window->y : 0);
}
