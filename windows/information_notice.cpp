// An information for the user in a message window.
#include "windows/information_notice.h"

#include <cstdlib>

#include "files/message_request.h"
#include "foundation/log.h"
#include "foundation/text_sets.h"

void information_notice(const char* what, MessageRequest** list) {
  log_remark(what);
  MessageRequest* q = message_request_new();
  if (!q) return;
  auto* item = static_cast<FormatItem*>(std::calloc(1, sizeof(FormatItem)));
  if (!item) {
    message_window_close(q, 0);
    return;
  }
  *item = format_text(what, true);
  q->message_text = "%s";
  q->arguments = item;
  q->data = item;
  q->completion = message_data_free;
  q->flags = MESSAGE_ICON_INFORMATION;
  if (list) message_list_link(q, list);
  if (message_open(q, 0) != STATUS_OK) message_window_close(q, 0);
}

void information_notice_id(uint32_t text_id, MessageRequest** list) {
  if (const char* text = text_by_id(nullptr, text_id, nullptr)) log_remark(text);
  MessageRequest* q = message_request_new();
  if (!q) return;
  q->text_id = text_id;
  q->flags = MESSAGE_ICON_INFORMATION;
  if (list) message_list_link(q, list);
  if (message_open(q, 0) != STATUS_OK) message_window_close(q, 0);
}
