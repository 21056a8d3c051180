// A question a window or one of its dialogs asks in a message window: made, filled and
// opened in one step, or nothing left open when it cannot be.
#pragma once
#include <cstdint>

#include "files/message_request.h"

// Opens a question over the parent with the text (and its arguments, or none), the zero-ended
// buttons, the icon flags, the completion and its data; it joins the list when one is given.
// Null when it could not be made or opened.
MessageRequest* window_question_open(WindowRecord* parent, uint32_t text_id, const uint32_t* buttons,
                                     uint32_t icon, FormatItem* arguments, void* data,
                                     MessageCallback completion, MessageRequest** list);
