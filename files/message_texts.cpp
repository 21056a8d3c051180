// Text lookup of message windows.
#include "files/message_texts.h"

#include "foundation/text_sets.h"
#include "foundation/text_tables.h"
#include "gui/graf_settings.h"

const char* message_text_by_id(uint32_t id) {
  if (id == 0) return nullptr;
  if (id & kMessageGuiText) return gui_text_by_id(id, nullptr);
  return text_by_id(nullptr, id, nullptr);
}

const char* message_text_or_empty(uint32_t id) {
  const char* text = message_text_by_id(id);
  return text ? text : "";
}

const char* message_builtin_text(uint32_t id) {
  for (const TextTableEntry* entry = kBaseTextTable; entry->text; ++entry) {
    if (entry->number == id) return entry->text;
  }
  return nullptr;
}
