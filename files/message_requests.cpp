// The message request calls: the request lists and the ready-made completion callbacks, and the
// window calls passed on to the message windows through their hooks.
#include "files/message_request.h"

#include <cstdlib>

#include "files/message_format.h"
#include "files/message_hooks.h"
#include "foundation/log.h"
#include "foundation/service_hooks.h"

namespace {

// Passes window calls through one table of function pointers that starts out all null. Without its
// request_new entry, a request is a zeroed record with no window: opening it only logs the
// message, and closing it ends its life here. Requests can also be chained into lists, which
// closing such a record takes it out of.
MessageHooks g_hooks = {};

// Logs once that a message window was asked for before the windows module filled the hooks.
void missing() {
  static bool logged = false;
  hook_missing(&logged, "message windows");
}

}  // namespace

MessageHooks* message_hooks() { return &g_hooks; }

MessageRequest* message_request_new() {
  if (g_hooks.request_new) return g_hooks.request_new();
  missing();
  auto* request = static_cast<MessageRequest*>(std::calloc(1, sizeof(MessageRequest)));
  // message_window_close calls the completion without a null check, so a plain record needs one
  // from the start.
  if (request) request->completion = message_no_reply;
  return request;
}

Status message_open(MessageRequest* request, int rebuild) {
  // The hook is called unchecked: whatever sets a request's window must have filled open and close
  // before.
  if (request && request->window) return g_hooks.open(request, rebuild);
  if (request) message_log(request);
  return STATUS_DENIED;
}

void message_window_close(MessageRequest* request, int keep) {
  if (!request) return;
  if (request->window) {
    g_hooks.close(request, keep);
    return;
  }
  if (keep) return;
  // Unlinking comes first so that the callback finds lists without this request; the record is
  // freed last because the callback still reads it, and must not free it itself.
  message_list_unlink(request);
  request->completion(request, 0);
  std::free(request);
}

void progress_update(MessageRequest* request, int relayout) {
  if (g_hooks.progress_update) g_hooks.progress_update(request, relayout);
}

int32_t progress_preview_position(MessageRequest* request, int32_t value, int32_t mode) {
  return g_hooks.progress_preview_position ? g_hooks.progress_preview_position(request, value, mode)
                                           : 0;
}

void* progress_preview_pixmap(MessageRequest* request, uint32_t aspect) {
  return g_hooks.progress_preview_pixmap ? g_hooks.progress_preview_pixmap(request, aspect) : nullptr;
}

void progress_preview_show(MessageRequest* request) {
  if (g_hooks.progress_preview_show) g_hooks.progress_preview_show(request);
}

void progress_toggle_button_set(MessageRequest* request, int32_t index) {
  if (g_hooks.progress_toggle_button_set) g_hooks.progress_toggle_button_set(request, index);
}

Status progress_paused(MessageRequest* request) {
  return g_hooks.progress_paused ? g_hooks.progress_paused(request) : STATUS_OK;
}

void message_list_link(MessageRequest* request, MessageRequest** list) {
  request->next = *list;
  request->previous = nullptr;
  // The old head is now reached through the new request's next, so its owner_link has to move
  // there from the list pointer.
  if (*list) {
    (*list)->previous = request;
    (*list)->owner_link = &request->next;
  }
  *list = request;
  request->owner_link = list;
}

// owner_link addresses either the list pointer or the previous request's next, so one store
// removes a head and a middle entry alike. A request in no list is left as it is.
void message_list_unlink(MessageRequest* request) {
  if (!request->owner_link) return;
  *request->owner_link = request->next;
  if (request->next) {
    request->next->owner_link = request->owner_link;
    request->next->previous = request->previous;
  }
  request->next = request->previous = nullptr;
  request->owner_link = nullptr;
}

void message_no_reply(MessageRequest*, int32_t) {}

void message_data_free(MessageRequest* request, int32_t answer) {
  // Answers such as -1 and 9980 are notices from a window that stays open and still needs its
  // data.
  if (answer < 0 || answer >= kMessagePausePressed) return;
  std::free(request->data);
  request->data = nullptr;
}

void message_data_release(MessageRequest* request, int32_t answer) {
  message_data_free(request, answer);
}
