// Change notices, repeat timers, the clipboard window, popup forwarding and the BUTT chunk.
#include "gui/gadget_services.h"

#include <cstring>

#include "display/x11_types.h"
#include "foundation/handle_memory.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"

namespace {
// Small helpers that mostly rewrite a record in place before it goes on. change_notice and
// popup_forward change the caller's own message, so its code, flags and payload may differ after
// the call. popup_serves tells which codes are meant for an open menu; popup_forward chooses its
// path by whether a served gadget or the popup's own window got the message.
WindowRecord* g_clipboard_window;
constexpr uint8_t kPointerButtonKey = 0x66;
}  // namespace

// The value record must begin with a 32-bit word, which is copied into the payload; a gadget
// without a value sends 0.
void change_notice(MessageRecord* message, GadgetRecord* gadget) {
  message->code = MSG_CHANGED;
  payload_put_u32(message, gadget->value ? *static_cast<uint32_t*>(gadget->value) : 0);
  payload_put_pointer(message, gadget->value, 8);
  message->flags &= ~MF_NO_WINDOW;
}

void gadget_timer_restart(TimerRecord* timer, GadgetRecord* data) {
  timer_stop(timer);
  timer_init(timer, timer->window, data, 2048);
  // Set after timer_init, so that initialising cannot replace them, and before the timer starts.
  timer->countdown = 5;
  timer->offset = 1;
  timer_start(timer);
}

void clipboard_window_use(WindowRecord* window) {
  g_clipboard_window = window;
  clipboard_window_set(window);
}
WindowRecord* clipboard_window_get() { return g_clipboard_window; }

bool popup_serves(uint32_t code) {
  return code == MSG_KEY || code == MSG_MOTION || code == MSG_RELEASE_KEPT || code == MSG_GRAB;
}

int popup_forward(GadgetRecord* popup, MessageRecord* message, GadgetRecord* origin) {
  if (!popup) return 0;
  if (message->code == MSG_CURSOR) {
    payload_put_u32(message, 0);
    return 0;
  }
  if (origin) {
    // A release reaches the menu as a grab message with MF_OFF, and the popup's grab flag is
    // cleared before its handler runs.
    if (message->code == MSG_RELEASE_KEPT) {
      message->code = MSG_GRAB;
      message->flags |= MF_OFF;
      popup->flags &= ~GADGET_GRAB;
    } else if (message->code == MSG_GRAB) {
      if (message->flags & MF_OFF) popup->flags &= ~GADGET_GRAB;
    } else if (message->code != MSG_MOTION) {
      return 0;
    }
    return popup->handler(message, popup);
  }
  if (message->code == MSG_KEY) {
    // The key code has to be read here, before the payload is overwritten below with the popup
    // pointer and the 16-bit 255.
    if (key_payload(message)->key_code != kPointerButtonKey || !(message->flags & MF_OFF)) return 0;
    popup->flags &= ~GADGET_GRAB;
    message->code = MSG_GRAB;
    payload_put_pointer(message, popup);
    uint16_t all = 255;
    std::memcpy(message->payload + 8, &all, sizeof all);
    message->target = popup->window;
    return popup->handler(message, popup);
  }
  if (message->code == MSG_MOTION || message->code == MSG_GRAB)
    return popup->handler(message, popup);
  return 0;
}

uint8_t* gadget_settings_chunk(uint8_t* chunk, int32_t, int32_t) {
  if (chunk) return chunk;
  auto* out = static_cast<uint8_t*>(scratch_buffer());
  // Bytes 0 to 3 are left unset here; the result holds only until the scratch buffer's next use.
  out[4] = 7;
  std::memset(out + 5, 0xFF, 8);
  return out;
}
