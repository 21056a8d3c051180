// Finding a level by the name that starts a text, and the name a level is shown with.
#include <cstring>
#include <string>

#include "foundation/name_collation.h"
#include "foundation/text_string.h"
#include "scene/object_paths.h"
#include "scene/scene_record.h"

namespace {
// Compares level names to find a level from the start of a path and to choose the name a level is
// shown with. A level can match by its own name or by its content name, and empty or null names
// match nothing. The two public functions mirror each other: display writes '/' as '?', and lookup
// turns '?' back into '/'.
bool same_name(const char* a, const char* b) {
  return a && b && a[0] && name_compare(a, b, kNameNatural) == kNameEqual;
}

const char* content_name(const ColumnEntry* level) {
  return level->column ? level->column->content_name : nullptr;
}

bool in_group_zero(const ColumnEntry* level) { return (level->settings[kLevelOwnGroupByte] & 0x7F) == 0; }

// Levels of the x-sheet other than this one, of group 0, whose own or content name equals name.
uint32_t namesakes(const ColumnEntry* level, const char* name) {
  uint32_t count = 0;
  if (!level->xsheet || !name || !name[0]) return 0;
  for (const ColumnEntry* other = level->xsheet->levels; other; other = other->next) {
    if (other == level || !in_group_zero(other)) continue;
    if (same_name(other->name, name) || same_name(content_name(other), name)) ++count;
  }
  return count;
}
}  // namespace

ColumnEntry* xsheet_level_by_path(XsheetRecord* xsheet, const char* text, uint32_t* length_out) {
  const char* slash = std::strchr(text, '/');
  std::string wanted(text, slash ? size_t(slash - text) : std::strlen(text));
  if (length_out) *length_out = 0;
  if (wanted.empty()) return nullptr;
  for (char& c : wanted) {
    if (c == '?') c = '/';
  }
  // The first match in list order wins, whichever of its two names matched.
  for (ColumnEntry* level = xsheet->levels; level; level = level->next) {
    if (same_name(level->name, wanted.c_str()) || same_name(content_name(level), wanted.c_str())) {
      if (length_out) *length_out = uint32_t(wanted.size());
      return level;
    }
  }
  return nullptr;
}

Status level_display_name(ColumnEntry* level, char* buffer, uint32_t size) {
  if (size == 0) return STATUS_OK;
  const char* own = level->name && level->name[0] ? level->name : nullptr;
  const char* content = content_name(level);
  const uint32_t j = namesakes(level, content);
  const uint32_t i = namesakes(level, own);
  // The name with fewer namesakes is shown, the own name on a tie. If one other level shares the
  // own name and none the content name, i is 1 and j is 0, so the content name is chosen.
  const bool use_own = own && j >= i;
  const char* chosen = use_own ? own : (content ? content : "");
  text_copy_chars(chosen, buffer, size);
  for (char* c = buffer; *c; ++c) {
    if (*c == '/') *c = '?';
  }
  // STATUS_DAMAGED here means that the chosen name still has namesakes.
  return (use_own ? i : j) != 0 ? STATUS_DAMAGED : STATUS_OK;
}
