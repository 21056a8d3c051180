// Small helpers that live with the records: the copy of a level's settings onto another level,
// the default name of new x-sheets and the initial gamma record.
#include <cstring>

#include "foundation/text_string.h"
#include "scene/scene_record.h"

namespace {
// Holds the default x-sheet name, maintains name buffers and copies one level's settings onto
// another. The level copy sets the name through name_buffer_set, so the target keeps a buffer of
// its own.
char g_default_xsheet_name[64] = "xsh";
constexpr uint32_t kCopiedLevelFlags = 0xFF70;  // bits 4-6 and 8-15
}  // namespace

void xsheet_default_name_set(const char* text) {
  if (!text) return;
  text_copy_chars(text, g_default_xsheet_name, sizeof g_default_xsheet_name);
}

const char* xsheet_default_name() { return g_default_xsheet_name; }

bool name_buffer_set(char** name, const char* text) {
  uint32_t length = text ? text_length(text) : 0;
  if (text == *name && text) return true;
  void* buffer = *name;
  // The resize may move the buffer, so its address goes back to the caller before the failure
  // test. Null text still leaves a buffer, holding just the zero.
  char* copy = static_cast<char*>(mem4_resize_buffer(&buffer, uint64_t(length) + 2));
  *name = static_cast<char*>(buffer);
  if (!copy) return false;
  if (length) std::memmove(copy, text, length);
  copy[length] = 0;
  return true;
}

void name_buffer_free(char** name) {
  void* buffer = *name;
  mem4_resize_buffer(&buffer, 0);
  *name = nullptr;
}

Status level_settings_copy(const ColumnEntry* source, ColumnEntry* target, const char* name) {
  const char* copied = name ? name : source->name;
  if (copied && copied != target->name) name_buffer_set(&target->name, copied);
  std::memcpy(target->groups, source->groups, sizeof target->groups);
  std::memcpy(target->pegbar, source->pegbar, sizeof target->pegbar);
  std::memcpy(target->settings, source->settings, sizeof target->settings);
  // Flags are added, never cleared: source 0x11 onto target 0x80 gives 0x90, as bit 0 is not
  // copied.
  target->flags |= source->flags & kCopiedLevelFlags;
  chain_copy(&source->attributes, &target->attributes, 0);
  return STATUS_OK;
}
