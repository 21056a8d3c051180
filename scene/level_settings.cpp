// Small helpers that live with the records: the copy of a level's settings onto another level,
// the default name of new x-sheets and the initial gamma record.
#include <cstring>

#include "foundation/text_string.h"
#include "scene/scene_record.h"

namespace {
char g_default_xsheet_name[64] = "xsh";
constexpr uint32_t kCopiedLevelFlags = 0xFF70;  // bits 4-6 and 8-15
}  // namespace

void xsheet_default_name_set(const char* text) {
  if (!text) return;
  text_copy_chars(text, g_default_xsheet_name, sizeof g_default_xsheet_name);
}

const char* xsheet_default_name() { return g_default_xsheet_name; }

Status level_settings_copy(const ColumnEntry* source, ColumnEntry* target, const char* name) {
  const char* copied = name ? name : source->name;
  if (copied && copied != target->name) {
    uint32_t size = text_length(copied) + 1;
    void* buffer = target->name;
    char* text = static_cast<char*>(mem4_resize_buffer(&buffer, size));
    target->name = static_cast<char*>(buffer);
    if (text) std::memmove(text, copied, size);
  }
  std::memcpy(target->groups, source->groups, sizeof target->groups);
  std::memcpy(target->pegbar, source->pegbar, sizeof target->pegbar);
  std::memcpy(target->settings, source->settings, sizeof target->settings);
  target->flags |= source->flags & kCopiedLevelFlags;
  chain_copy(&source->attributes, &target->attributes, 0);
  return STATUS_OK;
}

void gamma_record_init(GammaRecord* gamma) {
  gamma->tables = nullptr;
  gamma->kind = 0;
  static const uint8_t kCurve[10] = {0, 128, 255, 0, 128, 255, 0, 128, 255, 0};
  for (auto& curve : gamma->curves) std::memcpy(curve, kCurve, sizeof curve);
}
