// Text lookup of message windows.
#include "files/message_texts.h"

#include <map>
#include <string>

#include "files/message_format.h"
#include "foundation/charmap.h"
#include "foundation/text_sets.h"
#include "foundation/text_tables.h"
#include "gui/graf_settings.h"

// Looks up a message's text by id, bit 0x10000000 choosing the GUI set over the base set. For
// display, a missing text first becomes empty, then raw or plain ASCII texts pass through
// unchanged and the others go through a conversion cache. The built-in table is searched on its
// own.
const char* message_text_by_id(uint32_t id) {
  if (id == 0) return nullptr;
  if (id & kMessageGuiText) return gui_text_by_id(id, nullptr);
  return text_by_id(nullptr, id, nullptr);
}

const char* message_text_or_empty(uint32_t id) {
  const char* text = message_text_by_id(id);
  return text ? text : "";
}

namespace {

constexpr uint32_t kShownBytes = 4096;

bool plain_ascii(const char* text) {
  // Read as unsigned, since a signed char would never compare as 0x80 or more.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
    if (*c == '\\' || *c >= 0x80) return false;
  return true;
}

}  // namespace

const char* message_text_shown(uint32_t id) {
  const char* text = message_text_or_empty(id);
  if (message_text_is_raw(id) || plain_ascii(text)) return text;
  // The key holds the display's encoding with the text, since a language change may switch it.
  static std::map<std::string, std::string> shown;
  const auto [at, added] = shown.try_emplace(std::string(charmap_display_utf8() ? "u" : "b") + text);
  if (added) {
    char converted[kShownBytes];
    text_display_encode(text, converted, sizeof converted);
    at->second = converted;
  }
  // Map entries stay in place as others are added and none is erased, so pointers handed out
  // earlier remain valid.
  return at->second.c_str();
}

const char* message_builtin_text(uint32_t id) {
  for (const TextTableEntry* entry = kBaseTextTable; entry->text; ++entry) {
    if (entry->number == id) return entry->text;
  }
  return nullptr;
}
