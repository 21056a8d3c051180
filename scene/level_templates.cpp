// Keeping a level in step with its template in the movie's level template sets: the level's
// link ('+' 2) names a set ('+' 1 on the movie) and an entry of it, and a mask of the groups of
// settings that follow the entry.
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/name_collation.h"
#include "scene/attribute_chain.h"
#include "scene/scene_change.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "scene/xsheet_ops.h"

namespace {
// Compares a level's settings with the 32-byte template entry its link points at, then settles the
// differences in one of three ways. The slot table pairs entry bytes with level getters and
// setters, so comparing, applying and storing walk the same rows and cannot disagree about the
// layout. level_template_sync finds the entry, gets the differing groups within the link's mask,
// and hands on just those groups. They are then copied to the level, copied to the entry, or
// dropped from the link's mask.
constexpr uint32_t kEntrySize = 32;
constexpr uint32_t kPegbarKindShift = 12;

// One value of a group: a byte of the template entry and the level value it stands for.
struct Slot {
  // A bit of the link's mask byte. Rows that share a bit are applied or stored together as soon as
  // one of them differs.
  uint8_t group;
  uint8_t entry_byte;
  uint8_t entry_mask;  // the entry bits this slot owns
  uint32_t (*get)(const ColumnEntry* level);
  void (*set)(ColumnEntry* level, uint32_t value);
};

// N counts from one, so setting_get<6> reads settings[5].
template <int N>
uint32_t setting_get(const ColumnEntry* level) { return level->settings[N - 1]; }
template <int N>
void setting_set(ColumnEntry* level, uint32_t value) { level->settings[N - 1] = uint8_t(value); }

// Joins two places into seven bits: settings[6] = 0x03 with flags 0x40 gives 0x03 | (2 << 5) =
// 0x43.
uint32_t mask_mode_get(const ColumnEntry* level) {
  return (level->settings[6] & 0x1F) | (((level->flags >> 5) & 3) << 5);
}
void mask_mode_set(ColumnEntry* level, uint32_t value) {
  // The top three bits of settings[6] lie outside this group and must survive.
  level->settings[6] = uint8_t((level->settings[6] & ~0x1F) | (value & 0x1F));
  level->flags = (level->flags & ~0x60u) | (((value >> 5) & 3) << 5);
}
uint32_t pegbar_kind_get(const ColumnEntry* level) { return (level->flags >> kPegbarKindShift) & 15; }
void pegbar_kind_set(ColumnEntry* level, uint32_t value) {
  level->flags = (level->flags & ~(15u << kPegbarKindShift)) | ((value & 15) << kPegbarKindShift);
}
uint32_t view_bits_get(const ColumnEntry* level) { return (level->flags >> 8) & 7; }
void view_bits_set(ColumnEntry* level, uint32_t value) {
  level->flags = (level->flags & ~0x700u) | ((value > 4 ? 0 : value & 7) << 8);
}

const Slot kSlots[] = {
    {0x01, 10, 0xFF, setting_get<6>, setting_set<6>},
    {0x01, 8, 0xFF, setting_get<11>, setting_set<11>},
    {0x02, 12, 0x7F, mask_mode_get, mask_mode_set},
    {0x04, 13, 0xFF, pegbar_kind_get, pegbar_kind_set},
    {0x10, 1, 0xFF, setting_get<1>, setting_set<1>},
    {0x20, 2, 0xFF, setting_get<2>, setting_set<2>},
    {0x40, 3, 0xFF, setting_get<3>, setting_set<3>},
    {0x40, 4, 0xFF, setting_get<4>, setting_set<4>},
    {0x40, 5, 0xFF, setting_get<5>, setting_set<5>},
    {0x40, 9, 0xFF, setting_get<12>, setting_set<12>},
    {0x80, 6, 0xFF, setting_get<9>, setting_set<9>},
    {0x80, 7, 0xFF, setting_get<10>, setting_set<10>},
    {0x80, 14, 0x07, view_bits_get, view_bits_set},
};

// Maps a view value of 5 to 7 to 0, just as view_bits_set does. Without this, such an entry would
// still differ from the level straight after being applied.
uint32_t entry_value(const Slot& slot, const uint8_t* entry) {
  uint32_t value = entry[slot.entry_byte] & slot.entry_mask;
  return slot.set == view_bits_set && value > 4 ? 0 : value;
}

int32_t pegbar_value(const uint8_t* entry, int i) { return int32_t(be32_read(entry + 16 + 4 * i)); }

// The groups in the mask whose level values differ from the entry's.
uint32_t groups_differing(const ColumnEntry* level, const uint8_t* entry, uint32_t mask) {
  uint32_t g = 0;
  for (const Slot& slot : kSlots) {
    if ((mask & slot.group) && slot.get(level) != entry_value(slot, entry)) g |= slot.group;
  }
  // The four pegbar numbers in bytes 16 to 31 count only when the entry's kind is 1.
  if ((mask & 0x04) && entry[13] == 1) {
    for (int i = 0; i < 4; ++i) {
      if (level->pegbar[i] != pegbar_value(entry, i)) g |= 0x04;
    }
  }
  return g;
}

void entry_apply(ColumnEntry* level, const uint8_t* entry, uint32_t g) {
  // The old values are taken before the setters run, for the template flag's test at the end.
  const uint8_t byte7 = level->settings[6];
  const uint8_t byte11 = level->settings[10];
  const uint32_t kind = pegbar_kind_get(level);
  for (const Slot& slot : kSlots) {
    if (g & slot.group) slot.set(level, entry_value(slot, entry));
  }
  if ((g & 0x04) && entry[13] == 1) {
    for (int i = 0; i < 4; ++i) level->pegbar[i] = pegbar_value(entry, i);
  }
  if (level->settings[6] != byte7 || ((level->settings[10] ^ byte11) & 0x88) ||
      pegbar_kind_get(level) != kind) {
    level->flags |= kLevelFromTemplate;
  }
}

void entry_store(const ColumnEntry* level, uint8_t* entry, uint32_t g) {
  for (const Slot& slot : kSlots) {
    if (!(g & slot.group)) continue;
    uint8_t& byte = entry[slot.entry_byte];
    // Bits outside the slot's mask stay: byte 14 holding 0xA9, stored with view value 2, becomes
    // 0xA8 | 2 = 0xAA.
    byte = uint8_t((byte & ~slot.entry_mask) | (slot.get(level) & slot.entry_mask));
  }
  // The side being copied from decides: storing looks at the level's kind, applying at the
  // entry's.
  if ((g & 0x04) && pegbar_kind_get(level) == 1) {
    for (int i = 0; i < 4; ++i) be32_write(entry + 16 + 4 * i, uint32_t(int32_t(level->pegbar[i])));
  }
}

SceneRecord* scene_of(const ColumnEntry* level) {
  if (level->xsheet && level->xsheet->scene) return level->xsheet->scene;
  return level->column ? level->column->owner : nullptr;
}

// The template entry the level's link names, or null (also when it lies outside its set).
uint8_t* template_entry(ColumnEntry* level, uint8_t** link_out) {
  auto* link = static_cast<uint8_t*>(attribute_find_exact(level->attributes, '+', 2));
  SceneRecord* scene = scene_of(level);
  if (!link || !scene || !scene->movie) return nullptr;
  const uint32_t link_size = attribute_header(link)->size;
  // The link holds the entry's index, the group mask and a set name. The terminator must lie
  // inside the record before the name is used as a string.
  if (link_size < 3 || !std::memchr(link + 2, 0, link_size - 2)) return nullptr;
  const char* set_name = reinterpret_cast<const char*>(link + 2);
  auto* data = reinterpret_cast<uint8_t*>(level_template_find(scene->movie, set_name));
  if (!data) return nullptr;
  const uint32_t size = attribute_header(data)->size;
  const void* end = std::memchr(data, 0, size);
  // The entry count follows the name's terminator. With the name "Set" the count is at 4, so entry
  // 2 starts at 5 + 64 = 69 and needs a size of at least 101.
  const uint64_t count_at = uint64_t(static_cast<const uint8_t*>(end) - data) + 1;
  if (count_at >= size || link[0] >= data[count_at]) return nullptr;
  const uint64_t start = count_at + 1 + uint64_t(link[0]) * kEntrySize;
  if (start + kEntrySize > size) return nullptr;
  *link_out = link;
  return data + start;
}
}  // namespace

char* level_template_find(MovieRecord* movie, const char* name) {
  for (AttributeRecord* record = attribute_record(movie->attributes); record;
       record = attribute_record(record->next)) {
    if (record->tag != '+' || record->subtag != 1) continue;
    uint8_t* data = attribute_data(record);
    // A record without a terminator is passed over, so callers can count on finding one within the
    // returned data.
    if (!std::memchr(data, 0, record->size)) continue;
    if (name_compare(reinterpret_cast<const char*>(data), name, 0) == kNameEqual)
      return reinterpret_cast<char*>(data);
  }
  return nullptr;
}

// STATUS_OK means there is no entry or no difference. STATUS_NONE means groups differed, also for
// an action that changes nothing.
Status level_template_sync(ColumnEntry* level, int32_t action) {
  uint8_t* link = nullptr;
  uint8_t* entry = template_entry(level, &link);
  if (!entry) return STATUS_OK;
  const uint32_t g = groups_differing(level, entry, link[1]);
  if (g == 0) return STATUS_OK;
  SceneRecord* scene = scene_of(level);
  switch (action) {
    case 1:
      entry_apply(level, entry, g);
      // Tested after the entry is applied, so it sees the level's new pegbar kind.
      if ((g & 0x04) && pegbar_kind_get(level) == 1) undo_select_key(scene, level->undo_key);
      level->flags |= kLevelSettingsApplied;
      scene->flags |= kSceneLevelsChanged;
      scene_commit_undo_step(scene);
      break;
    case 2:
      entry_store(level, entry, g);
      break;
    case 3:
      // Only the differing groups are let go: mask 0x43 with g = 0x40 leaves 0x03 linked.
      link[1] = uint8_t(link[1] & ~g);
      scene_notify(scene, kNotifyLevelAttribute, level, '+', 2);
      break;
    default:
      break;
  }
  return STATUS_NONE;
}
