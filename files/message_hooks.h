// What the message requests ask of the message windows, which are built above the file
// services: making a request with its window, opening, updating and closing it, the progress
// window's pause state and the other-user question. The windows module fills these entries when
// it starts (windows/message_window.h: message_windows_install); until then a request cannot be
// made, nothing opens, and the first call logs that the windows are not available.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct MessageRequest;
struct UserQuitRequest;

struct MessageHooks {
  MessageRequest* (*request_new)();
  Status (*open)(MessageRequest* request, int rebuild);
  void (*close)(MessageRequest* request, int keep);
  void (*progress_update)(MessageRequest* request, int relayout);
  int32_t (*progress_preview_position)(MessageRequest* request, int32_t value, int32_t mode);
  void (*progress_toggle_button_set)(MessageRequest* request, int32_t index);
  Status (*progress_paused)(MessageRequest* request);
  void (*show_user)(const char* scene_name, const char* user_name, UserQuitRequest* object);
};

MessageHooks* message_hooks();
