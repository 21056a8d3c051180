// Builds a level's flag text and writes only what changed.
#include "scene/level_flag_string.h"

#include <cstdio>
#include <cstring>

#include "foundation/text_string.h"
#include "scene/attribute_chain.h"
#include "scene/cell_texts.h"
#include "scene/scene_record.h"

namespace {

// Composes a level's short text in a local buffer, then copies over only the bytes that differ, so
// the caller learns whether anything changed. Marks come first in a fixed order, and the layer
// name takes the space that remains.
constexpr char kModeLetters[] = "+-F_UXAST#RNEWPMV%ZDYO=C/";  // modes 1 to 25
constexpr uint32_t kNameBytes = 14;
constexpr int kModeByte = 6;  // setting byte 7: the level's mode
constexpr int kMaskByte = 10;  // setting byte 11: bits 0x88 the mask kind

}  // namespace

Status level_flag_string(const ColumnEntry* level, char* text) {
  char built[kLevelFlagTextSize] = {};
  uint32_t n = 0;
  const uint32_t flags = level->flags;
  if (flags & 0x10) built[n++] = '^';
  if (attribute_find_simple(level->attributes, '+', 2, nullptr)) built[n++] = '!';
  const uint8_t mode = level->settings[kModeByte];
  if (mode > 25)
    built[n++] = '?';
  else if (mode > 0)
    built[n++] = kModeLetters[mode - 1];
  // With both bits set no letter is written.
  switch (level->settings[kMaskByte] & 0x88) {
    case 0x08: built[n++] = 'n'; break;
    case 0x80: built[n++] = 'p'; break;
    case 0x00: built[n++] = 's'; break;
    default: break;
  }
  // Values 3 to 15 print as 1 to 13, at most two digits, which with the zero fit snprintf's 3
  // bytes.
  const uint32_t pegbar = flags >> 12 & 15;
  if (pegbar == 1)
    built[n++] = 'L';
  else if (pegbar == 2)
    built[n++] = 'G';
  else if (pegbar >= 3)
    n += uint32_t(std::snprintf(built + n, 3, "%u", pegbar - 2));
  if (flags & 0x20) built[n++] = '<';
  if (flags & 0x40) built[n++] = '>';
  const uint32_t group = level->settings[kLevelOwnGroupByte] & 0x7F;
  if (group && level->xsheet) {
    char name[512] = {};
    layer_letter_name(level->xsheet->scene, group, name);
    // Marks and name share 14 bytes, the blank and colon not counted: after 4 marks the name has
    // 10 left.
    const uint32_t fit = text_fit_length(name, kNameBytes > n ? kNameBytes - n : 0);
    if (fit) {
      if (n) built[n++] = ' ';
      built[n++] = ':';
      std::memcpy(built + n, name, fit);
      n += fit;
    }
  }
  built[n] = 0;
  bool changed = false;
  // The loop includes the zero, so a shorter text counts as changed; the caller's buffer must
  // already hold a text to compare with.
  for (uint32_t i = 0; i <= n; ++i)
    if (text[i] != built[i]) {
      text[i] = built[i];
      changed = true;
    }
  return changed ? STATUS_OK : STATUS_NONE;
}
