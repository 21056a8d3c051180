// Formatting message texts with their arguments, and the log of messages no window shows.
#include "files/message_format.h"

#include <cstring>

#include "files/message_request.h"
#include "foundation/charmap.h"
#include "foundation/log.h"
#include "foundation/text_format.h"

// Looks up a request's wording once and keeps it there, swaps numbered arguments for their texts,
// then formats and either copies or encodes the result; the log call sends that same result out as
// an error.
void message_format(MessageRequest* request, char* text, uint32_t size) {
  if (!request->message_text) request->message_text = message_text_by_id(request->text_id);
  const char* format = request->message_text ? request->message_text : "";
  if (request->argument_ids && request->arguments) {
    int32_t count = 0;
    while (request->argument_ids[count]) ++count;
    for (int32_t i = 0; i < count; ++i) {
      int32_t id = request->argument_ids[i];
      if (id == -1) continue;
      // With ids {5, -1, 0} count is 2: item 0 is built with false and item 1, the caller's own,
      // stays untouched.
      request->arguments[i] = format_text(message_text_or_empty(uint32_t(id)), i == count - 1);
    }
  }
  char formatted[kMessageTextSize];
  text_format(format, request->arguments, formatted, sizeof formatted, 0);
  if (message_text_is_raw(request->text_id)) {
    std::strncpy(text, formatted, size - 1);
    text[size - 1] = 0;
  } else {
    text_encode_into(formatted, text, size, nullptr);
  }
}

void message_log(MessageRequest* request) {
  // Stored in the request, the built-in wording is what message_format then finds, so it does no
  // lookup.
  if (!request->message_text && !message_text_by_id(request->text_id)) {
    request->message_text = message_builtin_text(request->text_id);
  }
  char text[kMessageTextSize];
  message_format(request, text, sizeof text);
  log_error(text);
}
