// The one-call messages: a numbered text, optionally with one text argument, shown once per
// list, the load-failure message, the damaged-picture warning and the restart question.
#include <cstdlib>
#include <cstring>

#include "display/draw_target.h"
#include "files/file_module.h"
#include "files/load_refusal.h"
#include "files/message_request.h"
#include "foundation/text_string.h"

namespace {

constexpr uint32_t kFaultText = 1048698;
constexpr uint32_t kDamagedPictureText = 1048700;
constexpr uint32_t kLoadFailedText = 1048588;
constexpr uint32_t kNameCapacity = 300;

// An argument block allocated with the window: the items and the text they point at.
struct TextArgument {
  FormatItem items[3];
  char text[kNameCapacity + 4];
  char second[kNameCapacity + 4];
};

// Opens a plain message of the request; on failure the request is closed (and freed).
bool open_or_close(MessageRequest* request) {
  if (message_open(request, 0) == STATUS_OK) return true;
  message_window_close(request, 0);
  return false;
}

MessageRequest* plain_request(uint32_t text_id, uint32_t flags, WindowRecord* parent) {
  MessageRequest* request = message_request_new();
  if (!request) return nullptr;
  request->text_id = text_id;
  request->flags = flags;
  request->parent = parent;
  return request;
}

// A message with one text argument; unescape decodes the name's backslash escapes first.
MessageRequest* text_message(uint32_t text_id, const char* text, bool unescape) {
  MessageRequest* request =
      plain_request(text_id, text_id == kFaultText ? MESSAGE_ICON_FAULT : MESSAGE_ICON_ATTENTION,
                    nullptr);
  if (!request) return nullptr;
  auto* argument = static_cast<TextArgument*>(std::calloc(1, sizeof(TextArgument)));
  if (!argument) {
    message_window_close(request, 0);
    return nullptr;
  }
  if (!text || !*text) {
    std::strcpy(argument->text, "? ");
  } else if (unescape) {
    text_unescape(text, argument->text, kNameCapacity, nullptr);
  } else {
    text_copy_chars(text, argument->text, sizeof argument->text);
  }
  argument->items[0] = format_text(argument->text, true);
  request->data = argument;
  request->arguments = argument->items;
  request->completion = message_data_free;
  return request;
}

void show_listed(MessageRequest* request, MessageRequest** list) {
  if (!request) return;
  if (!open_or_close(request)) return;
  if (list) message_list_link(request, list);
  display_bell();
}

// The damaged-picture warnings open now; one is shown at a time.
MessageRequest* g_render_errors = nullptr;

}  // namespace

void message_show(uint32_t text_id) {
  show_listed(plain_request(text_id, MESSAGE_ICON_ATTENTION, nullptr), nullptr);
}

void message_show_once(uint32_t text_id, MessageRequest** list, WindowRecord* parent) {
  if (list)
    for (MessageRequest* r = *list; r; r = r->next)
      if (r->text_id == text_id) return;
  show_listed(plain_request(text_id, MESSAGE_ICON_ATTENTION, parent), list);
}

void message_show_text(uint32_t text_id, const char* text) {
  show_listed(text_message(text_id, text, false), nullptr);
}

void message_show_text_listed(uint32_t text_id, const char* text, MessageRequest** list) {
  show_listed(text_message(text_id, text, false), list);
}

void message_show_name(uint32_t text_id, const char* name) {
  show_listed(text_message(text_id, name, true), nullptr);
}

void message_show_name_listed(uint32_t text_id, const char* name, MessageRequest** list) {
  show_listed(text_message(text_id, name, true), list);
}

void message_show_load_failed(const char* path) {
  // A file that is not there, or cannot be read, is neither damaged nor of a type not read.
  if (const uint32_t unreadable = load_unreadable_text(path)) {
    show_listed(text_message(unreadable, path, true), nullptr);
    return;
  }
  const char* reason = load_refusal_text();
  MessageRequest* request = text_message(reason ? kTextLoadRefused : kLoadFailedText, path, true);
  if (request && reason) {
    auto* argument = static_cast<TextArgument*>(request->data);
    text_copy_chars(reason, argument->second, sizeof argument->second);
    argument->items[0] = format_text(argument->text);
    argument->items[1] = format_text(argument->second, true);
  }
  show_listed(request, nullptr);
}

void message_show_render_error(const char* text, const char* second_text, int32_t frame_index) {
  if (g_render_errors) return;
  MessageRequest* request = text_message(kDamagedPictureText, text, false);
  if (!request) return;
  auto* argument = static_cast<TextArgument*>(request->data);
  text_copy_chars(second_text ? second_text : "? ", argument->second, sizeof argument->second);
  argument->items[0] = format_text(argument->text);
  argument->items[1] = format_int(frame_index + 1);
  argument->items[2] = format_text(argument->second, true);
  if (!open_or_close(request)) return;
  message_list_link(request, &g_render_errors);
}

void message_show_restart(MessageCallback restart_handling, uint32_t text_id, void* data) {
  static const uint32_t kRestartButtons[] = {45093, 45095, 0};
  if (!restart_handling) return;
  MessageRequest* request = plain_request(text_id, MESSAGE_ICON_QUESTION, nullptr);
  if (!request) return;
  FileModuleState* state = file_state();
  request->button_ids = state && state->restart_buttons ? state->restart_buttons : kRestartButtons;
  request->completion = restart_handling;
  request->data = data;
  if (message_open(request, 0) != STATUS_OK) {
    // The record goes without an answer: nothing was asked.
    request->completion = message_no_reply;
    message_window_close(request, 0);
    return;
  }
  display_bell();
}
