// The text of a message request as the user reads it: the numbered text with the request's
// arguments put in, in the display's encoding. Message windows show it; a request that no window
// can show (no display, or no message windows in this program) leaves it in the log.
#pragma once
#include <cstdint>

#include "files/message_texts.h"

struct MessageRequest;

constexpr uint32_t kMessageTextSize = 4096;

// Whether the text of an id comes already in the display's encoding (odd base-set numbers).
inline bool message_text_is_raw(uint32_t id) { return (id & kMessageGuiText) == 0 && (id & 1); }

// Formats the request's message into text (size bytes, zero-terminated).
void message_format(MessageRequest* request, char* text, uint32_t size);

// Writes the message of a request no window shows to the log as an error; a text missing from
// the text sets takes its built-in wording, since the sets may not be loaded yet.
void message_log(MessageRequest* request);
