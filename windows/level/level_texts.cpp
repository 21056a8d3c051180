// The numbered texts of the level window, looked up in the loaded text sets.
#include "windows/level/level_texts.h"

#include "files/message_texts.h"

const char* level_text(uint32_t id) { return message_text_or_empty(id); }
