// Making level templates from levels and applying them back.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/level_template_file.h"
#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/exposure_column.h"
#include "scene/movie_record.h"
#include "scene/scene_change.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"

namespace {

// Turns a level, alone or with its related levels, into a named template stored on the movie, and
// turns such a template back into level settings. Creating gathers levels and group numbers in a
// Builder, writes one fixed-size entry per level followed by the names, and links each level to
// its entry. Applying checks the record, maps the template's groups to free group numbers, then
// fills the given level and adds further levels as needed. Both directions share the entry layout,
// so entry_from_level and level_from_entry must change together.
constexpr uint32_t kTemplateTextRoom = 8048;  // entries and texts stay below this
constexpr uint32_t kGroupListMax = 15;
constexpr uint8_t kColumnNameBit = 0x4, kLevelNameBit = 0x8;
constexpr uint8_t kFollowAll = 0xF3, kFollowWithPegbar = 0xF7;
constexpr uint32_t kLevelChanged = kLevelFromTemplate | kLevelSettingsApplied;
constexpr uint32_t kColumnNameMax = 5;  // a column name taken from a template, zero included

// Membership is a set of 128 bits in four words: group 70 is bit 6 of word 2. Numbers from 128 up
// belong to no level.
bool in_group(const ColumnEntry* level, uint32_t g) {
  return g < 128 && ((level->groups[g >> 5] >> (g & 31)) & 1);
}
// Group 0 means no group, so it is never added; unmapped template groups arrive here as 0 and drop
// out.
void group_add(ColumnEntry* level, uint32_t g) {
  if (g > 0 && g < 128) level->groups[g >> 5] |= 1u << (g & 31);
}
uint32_t pegbar_kind(const ColumnEntry* level) { return (level->flags >> 12) & 15; }

SceneRecord* scene_of(const ColumnEntry* level) {
  if (level->xsheet && level->xsheet->scene) return level->xsheet->scene;
  return level->column ? level->column->owner : nullptr;
}

// Byte 0 holds the kind, and its name bits are added later by the caller. The free high bits of
// bytes 11 and 14 and all of byte 15 take the memberships, which is why the entry is zeroed first.
void entry_from_level(const ColumnEntry* level, uint8_t kind, uint8_t group_index, uint8_t* e) {
  const uint8_t* s = level->settings;
  std::memset(e, 0, kTemplateEntrySize);
  e[0] = kind;
  e[1] = s[0], e[2] = s[1], e[3] = s[2], e[4] = s[3], e[5] = s[4];
  e[6] = s[8], e[7] = s[9], e[8] = s[10], e[9] = s[11], e[10] = s[5];
  e[11] = group_index & 15;
  // Two fields share this byte: a setting of 0x11 with 2 in flag bits 5 and 6 gives 0x11 | 0x40 =
  // 0x51.
  e[12] = uint8_t((s[6] & 0x1F) | (((level->flags >> 5) & 3) << 5));
  e[13] = uint8_t(pegbar_kind(level));
  e[14] = uint8_t((level->flags >> 8) & 7);
  for (int i = 0; i < 4; ++i) be32_write(e + 16 + 4 * i, uint32_t(int32_t(level->pegbar[i])));
}

// Spreads 15 membership bits over what the entry has free: 0 to 7 in byte 15, 8 to 11 in the high
// half of byte 14, 12 to 14 in byte 11. Bit 9 lands in bit 5 of byte 14.
void membership_set(uint8_t* e, uint32_t k) {
  if (k < 8) e[15] |= uint8_t(1 << k);
  else if (k < 12) e[14] |= uint8_t(1 << (k - 8 + 4));
  else e[11] |= uint8_t(1 << (k - 12 + 4));
}
bool membership(const uint8_t* e, uint32_t k) {
  if (k < 8) return (e[15] >> k) & 1;
  if (k < 12) return (e[14] >> (k - 8 + 4)) & 1;
  return (e[11] >> (k - 12 + 4)) & 1;
}

// A new follow record at the head of the level's chain, an older one removed first.
Status follow_set(ColumnEntry* level, uint8_t index, uint8_t flags, const char* name) {
  AttributeRecord* before = nullptr;
  if (void* old = attribute_find_simple(level->attributes, '+', 2, &before))
    attribute_remove(&level->attributes, attribute_header(old), before);
  const size_t n = std::strlen(name) + 1;
  // The data is the entry index, the flags and the template's name with its zero, hence 2 + n
  // bytes.
  auto* link = static_cast<uint8_t*>(level_attribute_add(level, uint32_t(2 + n), '+', 2));
  if (!link) return STATUS_NO_MEMORY;
  link[0] = index;
  link[1] = flags;
  std::memcpy(link + 2, name, n);
  return STATUS_OK;
}

// A level that leads to no scene is only marked; there is nothing to commit or notify then.
void level_changed(ColumnEntry* level) {
  level->flags |= kLevelChanged;
  if (SceneRecord* scene = scene_of(level)) {
    scene->flags |= kSceneLevelsChanged;
    scene_commit_undo_step(scene);
    scene_notify(scene, kNotifyLevelAttribute, level, '+', 2);
  }
}

// Must start zeroed, since 0 in the map means the group was not gathered.
struct Builder {
  uint8_t map[128];           // group number -> index + 1
  uint8_t list[kGroupListMax];
  uint32_t groups;
  ColumnEntry* levels[kTemplateEntryMax];
  uint8_t kinds[kTemplateEntryMax];
  uint32_t count;
};

// Entries store a group as a 4-bit index with 0 for none, so at most 15 groups fit and further
// ones are dropped. If group 37 joins first, list[0] is 37 and map[37] is 1.
void group_join(Builder* b, uint32_t g) {
  if (g == 0 || g >= 128 || b->map[g] || b->groups >= kGroupListMax) return;
  b->list[b->groups++] = uint8_t(g);
  b->map[g] = uint8_t(b->groups);
}

void entry_add(Builder* b, ColumnEntry* level, uint8_t kind) {
  if (b->count >= kTemplateEntryMax) return;
  b->levels[b->count] = level;
  b->kinds[b->count++] = kind;
}

// First collects the groups the column's levels belong to, then takes in levels of other columns
// whose own group is among them. The search goes one step only: what those levels in turn belong
// to adds groups but no more levels. Kind 0 is the given level, 1 another level of its column, 2 a
// level of another column.
void structure_gather(Builder* b, ColumnEntry* level) {
  uint32_t a[4] = {}, both[4] = {};
  for (ColumnEntry* l = level->xsheet->levels; l; l = l->next)
    if (l->column == level->column)
      for (int i = 0; i < 4; ++i) a[i] |= l->groups[i];
  std::memcpy(both, a, sizeof a);
  auto in_a = [&](uint32_t g) { return g > 0 && g < 128 && ((a[g >> 5] >> (g & 31)) & 1); };
  for (ColumnEntry* l = level->xsheet->levels; l; l = l->next)
    if (l->column != level->column && in_a(l->settings[kLevelOwnGroupByte]))
      for (int i = 0; i < 4; ++i) both[i] |= l->groups[i];
  auto in_b = [&](uint32_t g) { return g > 0 && g < 128 && ((both[g >> 5] >> (g & 31)) & 1); };
  for (ColumnEntry* l = level->xsheet->levels; l; l = l->next) {
    const uint32_t own = l->settings[kLevelOwnGroupByte];
    if (l->column == level->column) {
      entry_add(b, l, l == level ? 0 : 1);
      // A column level's own group is kept only when a gathered level belongs to it.
      if (in_b(own)) group_join(b, own);
    } else if (in_a(own)) {
      entry_add(b, l, 2);
      group_join(b, own);
    }
  }
}

}  // namespace

Status level_template_create(ColumnEntry* level, const char* name, int32_t by_structure) {
  SceneRecord* scene = scene_of(level);
  if (!scene || !scene->movie) return STATUS_FAILED;
  auto* b = static_cast<Builder*>(std::calloc(1, sizeof(Builder)));
  auto* body = static_cast<uint8_t*>(std::malloc(kTemplateTextRoom + 1));
  if (!b || !body) {
    std::free(b);
    std::free(body);
    return STATUS_NO_MEMORY;
  }
  if (by_structure && level->xsheet) {
    structure_gather(b, level);
  } else {
    entry_add(b, level, 0);
    group_join(b, level->settings[kLevelOwnGroupByte]);
  }
  // The names start right behind the table, so the count must be final before this line.
  uint32_t used = b->count * kTemplateEntrySize;
  for (uint32_t i = 0; i < b->count; ++i) {
    ColumnEntry* l = b->levels[i];
    uint8_t* e = body + i * kTemplateEntrySize;
    entry_from_level(l, b->kinds[i], b->map[l->settings[kLevelOwnGroupByte] & 127], e);
    // Only a level of another column brings a column name, because the others share the given
    // level's column.
    const char* texts[2] = {b->kinds[i] == 2 && l->column ? l->column->content_name : nullptr,
                            l->name};
    const uint8_t bits[2] = {kColumnNameBit, kLevelNameBit};
    for (int t = 0; t < 2; ++t) {
      if (!texts[t] || !texts[t][0]) continue;
      const uint32_t n = uint32_t(std::strlen(texts[t])) + 1;
      // A text that does not fit is skipped together with its bit in byte 0, so a reader walking
      // the texts stays in step.
      if (used + n >= kTemplateTextRoom) continue;
      std::memcpy(body + used, texts[t], n);
      used += n;
      e[0] |= bits[t];
    }
    for (uint32_t k = 0; k < b->groups; ++k)
      if (in_group(l, b->list[k])) membership_set(e, k);
  }
  // The body holds the entry table and, behind it, the texts in entry order.
  const size_t name_size = std::strlen(name) + 1;
  // The data is the name with its zero, the count byte, the entries and the texts. For the name
  // "walk" the count is at byte 5 and the entries begin at byte 6.
  AttributeRecord* record = attribute_add(&scene->movie->attributes, uint32_t(name_size + 1 + used));
  Status status = STATUS_NO_MEMORY;
  if (record) {
    record->owner = '0';
    record->tag = '+';
    record->subtag = 1;
    uint8_t* d = attribute_data(record);
    std::memcpy(d, name, name_size);
    d[name_size] = uint8_t(b->count);
    std::memcpy(d + name_size + 1, body, used);
    status = STATUS_OK;
    for (uint32_t i = 0; i < b->count && status == STATUS_OK; ++i) {
      ColumnEntry* l = b->levels[i];
      // The first failure ends the loop; the template record and the links already made stay.
      status = follow_set(l, uint8_t(i), pegbar_kind(l) == 1 ? kFollowWithPegbar : kFollowAll, name);
      level_changed(l);
    }
  }
  std::free(b);
  std::free(body);
  return status;
}

namespace {

struct ApplyState {
  uint8_t groups[16];  // template group index -> group number (0 none)
  uint32_t used[4];
};

// Gives each group that some entry owns the lowest number not in use, so applied levels do not
// join existing groups by accident. With 1 and 3 in use, two template groups become 2 and 4. When
// no number is left, the group stays 0, which means none.
void groups_map(ApplyState* a, XsheetRecord* xsheet, const uint8_t* entries, uint32_t count) {
  if (xsheet) xsheet_groups_in_use(xsheet, a->used);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t index = entries[i * kTemplateEntrySize + 11] & 15;
    if (index == 0 || a->groups[index]) continue;
    for (uint32_t g = 1; g < 128; ++g) {
      if ((a->used[g >> 5] >> (g & 31)) & 1) continue;
      a->used[g >> 5] |= 1u << (g & 31);
      a->groups[index] = uint8_t(g);
      break;
    }
  }
}

void level_from_entry(ColumnEntry* level, const uint8_t* e, const ApplyState* a) {
  uint8_t* s = level->settings;
  s[0] = e[1], s[1] = e[2], s[2] = e[3], s[3] = e[4], s[4] = e[5];
  s[8] = e[6], s[9] = e[7], s[10] = e[8], s[11] = e[9], s[5] = e[10];
  s[kLevelOwnGroupByte] = a->groups[e[11] & 15];
  // Bit k stands for group index k + 1, as index 0 is no group. Memberships the level already has
  // are kept.
  for (uint32_t k = 0; k < kGroupListMax; ++k)
    if (membership(e, k)) group_add(level, a->groups[k + 1]);
  s[6] = uint8_t((s[6] & ~0x1F) | (e[12] & 0x1F));
  level->flags = (level->flags & ~0x60u) | (uint32_t((e[12] >> 5) & 3) << 5);
  level->flags = (level->flags & ~(15u << 12)) | (uint32_t(e[13] & 15) << 12);
  // Values 5 to 7 leave the level's own bits unchanged.
  if ((e[14] & 7) < 5) level->flags = (level->flags & ~0x700u) | (uint32_t(e[14] & 7) << 8);
  if ((e[13] & 15) == 1)
    for (int i = 0; i < 4; ++i) level->pegbar[i] = int32_t(be32_read(e + 16 + 4 * i));
}

// The texts of entry e at *text (advanced past them): the column name or null, the level name
// or null.
void entry_texts(const uint8_t* e, const char** text, const char** column, const char** own) {
  *column = *own = nullptr;
  // No offsets are stored, so a text is found only by passing over those before it; this must run
  // once for every entry, in order.
  if (e[0] & kColumnNameBit) {
    *column = *text;
    *text += std::strlen(*text) + 1;
  }
  if (e[0] & kLevelNameBit) {
    *own = *text;
    *text += std::strlen(*text) + 1;
  }
}

}  // namespace

Status level_template_apply(ColumnEntry* level, const uint8_t* record, size_t size, int32_t entry) {
  // The code below reads the name, count, entries and texts without bounds tests of its own, so it
  // depends on this check.
  const Status check = level_template_check(record, size, entry);
  if (check != STATUS_OK) return check;
  const char* name = reinterpret_cast<const char*>(record);
  const size_t count_at = std::strlen(name) + 1;
  const uint32_t count = record[count_at];
  const uint8_t* entries = record + count_at + 1;
  const char* text = reinterpret_cast<const char*>(entries + size_t(count) * kTemplateEntrySize);
  ApplyState a{};
  groups_map(&a, level->xsheet, entries, count);
  SceneRecord* scene = scene_of(level);
  ColumnEntry* previous = level;
  ExposureColumn* made_column = nullptr;
  bool given_done = false, new_levels = false, new_column = false;
  Status status = STATUS_OK;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = entries + i * kTemplateEntrySize;
    const char* column_name;
    const char* own_name;
    entry_texts(e, &text, &column_name, &own_name);
    // The test comes after the texts were read, so a skipped entry still moves the text position
    // on.
    if (entry >= 0 && uint32_t(entry) != i) continue;
    ColumnEntry* target = level;
    bool got_column = false;
    // A negative entry number applies the whole template: the first entry of kind 0 goes to the
    // given level, and the rest get new levels. An entry number from 0 up puts just that entry on
    // the given level, whatever its kind.
    if (entry < 0 && (given_done || (e[0] & 3) != 0)) {
      if (!level->xsheet || !level->column) continue;
      // Kind 2 passes no column to share, so its level comes with a column of its own.
      ExposureColumn* share = (e[0] & 3) == 2 ? nullptr : level->column;
      target = xsheet_add_levels(level->xsheet, previous, nullptr, nullptr, share,
                                 level->column->owner_key, 1, 0);
      if (!target) {
        status = STATUS_NO_MEMORY;
        break;
      }
      new_levels = true;
      got_column = share == nullptr;
      if (got_column) {
        made_column = target->column;
        new_column = true;
      }
    } else {
      given_done = true;
    }
    level_from_entry(target, e, &a);
    if (got_column && column_name && std::strlen(column_name) + 1 <= kColumnNameMax)
      std::snprintf(target->column->content_name, kContentNameSize, "%s", column_name);
    if (own_name) level_set_name(target, own_name);
    const uint8_t follow = (e[13] & 15) == 1 ? kFollowWithPegbar : kFollowAll;
    if (follow_set(target, uint8_t(i), follow, name) != STATUS_OK) {
      status = STATUS_NO_MEMORY;
      break;
    }
    // The next new level is placed with reference to this one.
    previous = target;
  }
  // Reached after a failure too, so levels already added are still committed and announced.
  level->flags |= kLevelChanged;
  if (scene) {
    scene->flags |= kSceneLevelsChanged;
    scene_commit_undo_step(scene);
    if (new_levels) xsheet_notify_levels(level->xsheet, nullptr);
    if (new_column) scene_notify(scene, kNotifyColumnAdded, made_column, 0, 0);
    scene_notify(scene, kNotifyLevelAttribute, level, '+', 2);
  }
  return status;
}
