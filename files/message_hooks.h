// What the message requests ask of the message windows, which are built above the file
// services: making a request with its window, opening, updating and closing it, the progress
// window's pause state and the quit question's countdown. The windows module fills these entries
// when it starts (windows/message/message_window.h: message_windows_install); until then a request is a
// plain record without a window, and opening it writes its message to the log.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct MessageRequest;

struct MessageHooks {
  MessageRequest* (*request_new)();
  Status (*open)(MessageRequest* request, int rebuild);
  void (*close)(MessageRequest* request, int keep);
  void (*progress_update)(MessageRequest* request, int relayout);
  int32_t (*progress_preview_position)(MessageRequest* request, int32_t value, int32_t mode);
  // The preview's picture (an ImageDescriptor) at the view's size for the frame aspect (0:
  // unchanged), or none; and showing what was drawn into it.
  void* (*progress_preview_pixmap)(MessageRequest* request, uint32_t aspect);
  void (*progress_preview_show)(MessageRequest* request);
  void (*progress_toggle_button_set)(MessageRequest* request, int32_t index);
  Status (*progress_paused)(MessageRequest* request);
  void (*countdown_start)(MessageRequest* request);
};

MessageHooks* message_hooks();
