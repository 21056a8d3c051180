// An information for the user in a message window.
#include "windows/information_notice.h"

#include "files/message_request.h"
#include "foundation/log.h"
#include "foundation/text_sets.h"

// Logs the text if the id has one, then builds a message request, links it into the caller's list
// before opening it, and closes it again when opening fails.
void information_notice_id(uint32_t text_id, MessageRequest** list) {
  if (const char* text = text_by_id(nullptr, text_id, nullptr)) log_remark(text);
  MessageRequest* q = message_request_new();
  if (!q) return;
  q->text_id = text_id;
  q->flags = MESSAGE_ICON_INFORMATION;
  if (list) message_list_link(q, list);
  if (message_open(q, 0) != STATUS_OK) message_window_close(q, 0);
}
