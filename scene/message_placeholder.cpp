// The placeholder message windows: messages go to the log.
#include "scene/message_placeholder.h"

#include <cstdio>

#include "foundation/log.h"
#include "foundation/text_sets.h"
#include "foundation/text_tables.h"

namespace {
// Turns a numbered message and up to two texts into one log line, after a single remark that
// message windows are missing.
void told_once() {
  static bool told = false;
  if (!told) log_remark("message windows not available: messages go to the log");
  told = true;
}
}  // namespace

void message_show(uint32_t number) { message_show_user(number, nullptr, nullptr); }

void message_show_user(uint32_t number, const char* first, const char* second) {
  told_once();
  const char* text = base_text_by_id(number);
  // Searched only when base_text_by_id finds nothing. A number missing here too logs nothing.
  for (const TextTableEntry* entry = kBaseTextTable; !text && entry->text; ++entry) {
    if (entry->number == number) text = entry->text;
  }
  if (!text) return;
  char line[1024];
  // Lines are cut to fit the buffer.
  std::snprintf(line, sizeof line, text, first ? first : "", second ? second : "");
  log_error(line);
}
