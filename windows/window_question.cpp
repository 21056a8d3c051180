// Questions of the windows and their dialogs.
#include "windows/window_question.h"

// The request joins the list only after it has opened, so a failed question never has to be
// unlinked.
MessageRequest* window_question_open(WindowRecord* parent, uint32_t text_id, const uint32_t* buttons,
                                     uint32_t icon, FormatItem* arguments, void* data,
                                     MessageCallback completion, MessageRequest** list) {
  MessageRequest* q = message_request_new();
  if (!q) return nullptr;
  q->text_id = text_id;
  q->arguments = arguments;
  q->button_ids = buttons;
  q->flags = icon;
  q->parent = parent;
  q->data = data;
  q->completion = completion;
  if (message_open(q, 0) != STATUS_OK) {
    // The data is taken out before the close, so that closing the failed request cannot reach the
    // caller's data through it.
    q->data = nullptr;
    message_window_close(q, 0);
    return nullptr;
  }
  if (list) message_list_link(q, list);
  return q;
}
