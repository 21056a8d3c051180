// The message windows open in a window test: the one showing a text, and closing them all as a
// script ends (each answers as closed).
#pragma once
#include "gui/window_list.h"
#include "windows/message/message_window.h"

// The open message window of a text, or null.
inline MessageWindow* open_message(uint32_t text_id) {
  for (uint32_t kind = 1; kind <= 2; ++kind)
    for (WindowRecord* w = window_list_head(kind); w; w = w->next)
      if (w->handler == message_window_handler &&
          reinterpret_cast<MessageWindow*>(w)->request.text_id == text_id)
        return reinterpret_cast<MessageWindow*>(w);
  return nullptr;
}

inline void open_messages_close() {
  for (uint32_t kind = 1; kind <= 2; ++kind)
    for (WindowRecord* w = window_list_head(kind); w;) {
      WindowRecord* next = w->next;
      if (w->handler == message_window_handler)
        message_window_close(&reinterpret_cast<MessageWindow*>(w)->request, 0);
      w = next;
    }
}
