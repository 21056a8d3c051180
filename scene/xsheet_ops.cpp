// Making x-sheets and levels: content names of new exposure columns, linking, and the options
// of adding levels that copy another level.
#include "scene/xsheet_ops.h"

#include <cstring>
#include <string>

#include "foundation/log.h"
#include "foundation/number_text.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/current_movie.h"
#include "scene/scene_change.h"
#include "scene/scene_life.h"
#include "scene/scene_list.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"

namespace {
// Makes levels with their exposure columns, links them into an x-sheet, and makes and links the
// x-sheets themselves. The work centres on xsheet_add_levels: it chooses a starting content name,
// links one level per pass, then gives the copied level a private column or passes its settings
// on, and sends the notices last. Levels hang in the x-sheet's list and new columns in the
// scene's, and each level made here adds one to its column's reference_count. An x-sheet needs its
// scene pointer before levels can be made, so xsheet_new fills it first and links it to the scene
// afterwards.
constexpr int32_t kContentNameRoom = 5;  // four characters and the terminator
constexpr int kNameSearchLimit = 10000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool has_digits(const std::string& name) {
  for (char c : name) {
    if (is_digit(c)) return true;
  }
  return false;
}

// Works on a 64-byte copy, so text beyond 63 characters is cut; the zeroed buffer supplies the
// terminator that strncpy leaves out for long names.
std::string number_step(const std::string& name, int32_t delta, int32_t capacity) {
  char buffer[64] = {};
  std::strncpy(buffer, name.c_str(), sizeof buffer - 1);
  text_number_step(buffer, delta, capacity, 0, 0, 0);
  return buffer;
}

// The next (or previous) content name: the last letter steps A-Z, a-z and round again; a name
// with digits steps its number.
std::string content_name_step(std::string name, int32_t direction) {
  if (name.empty()) return "A";
  if (has_digits(name)) return number_step(name, direction, kContentNameRoom);
  char& c = name.back();
  if (direction > 0) {
    // Only the last letter changes and nothing carries: "AZ" becomes "Aa" and "Az" becomes "AA".
    c = c == 'Z' ? 'a' : c == 'z' ? 'A' : char(c + 1);
  } else {
    c = c == 'a' ? 'Z' : c == 'A' ? 'z' : char(c - 1);
  }
  return name;
}

bool content_name_taken(const SceneRecord* scene, const std::string& name) {
  for (const ExposureColumn* column = scene->columns; column; column = column->next) {
    if (name == column->content_name) return true;
  }
  return false;
}

// A content name no other column of the scene has, starting from the candidate; numbered names
// from "001" on when a four-character name is taken; the reference when the numbers run out.
std::string content_name_free(const SceneRecord* scene, std::string candidate,
                              const std::string& reference) {
  if (!content_name_taken(scene, candidate)) return candidate;
  // For example, a taken "ABCD" is replaced by "001", "002" and so on, because four characters
  // leave no room to append a number.
  const bool numbered = candidate.size() == 4 && !is_digit(candidate.back());
  if (numbered) candidate = "001";
  for (int i = 0; i < kNameSearchLimit; ++i) {
    if (!content_name_taken(scene, candidate)) return candidate;
    // Tested after the look-up, so "999" itself is still tried before the search gives up.
    if (numbered && candidate == "999") break;
    candidate = number_step(candidate, 1, kContentNameRoom);
  }
  return reference;
}

// A missing level or column gives an empty name, which content_name_step turns into "A".
std::string content_name_of(const ColumnEntry* level) {
  return level && level->column ? level->column->content_name : "";
}

// The name of a copy of a level: its own name, with text in brackets at the start kept, and its
// number stepped until no level of the x-sheet has that name.
std::string copy_name(const XsheetRecord* xsheet, const char* name) {
  std::string text = name;
  size_t kept = 0;
  if (!text.empty()) {
    const char* closing = text[0] == '[' ? "]" : text[0] == '{' ? "}" : text[0] == '(' ? ")" : nullptr;
    size_t close = closing ? text.find(closing) : std::string::npos;
    // Digits inside the brackets are never stepped: "[2]cel1" keeps three characters and only
    // "cel1" is counted on. Without a closing bracket the whole text is stepped.
    if (close != std::string::npos) kept = close + 1;
  }
  auto taken = [xsheet](const std::string& candidate) {
    for (const ColumnEntry* level = xsheet->levels; level; level = level->next) {
      if (level->name && candidate == level->name) return true;
    }
    return false;
  };
  // A name that is free already is returned unchanged. The limit ends the loop even if stepping no
  // longer yields a new name.
  for (int i = 0; i < kNameSearchLimit && taken(text); ++i) {
    text = text.substr(0, kept) + number_step(text.substr(kept), 1, 60);
  }
  return text;
}

// Returns the lowest unused group from 1 to 127. Group 0 is skipped because 0 is the answer when
// none is free. Group 37, for example, is bit 5 of used[1].
uint32_t free_group(XsheetRecord* xsheet) {
  uint32_t used[4];
  xsheet_groups_in_use(xsheet, used);
  for (uint32_t g = 1; g < 128; ++g) {
    if (!(used[g >> 5] & (1u << (g & 31)))) return g;
  }
  return 0;
}

void mask_byte_clear(ColumnEntry* level) {
  auto* data = static_cast<uint8_t*>(attribute_find_exact(level->attributes, 'A', 1));
  // An attribute that is missing or too short to have a second byte is left as it is.
  if (data && attribute_header(data)->size >= 2) data[1] = 0;
}

// Gives the copied level a private copy of its exposure column (taken from the new level, which
// is then freed with the old column's reference). When the runs cannot all be copied, the level
// keeps sharing its column and the new level goes with its part-filled one.
void private_column_make(ColumnEntry* copy, ColumnEntry* made) {
  ExposureColumn* old = copy->column;
  ExposureColumn* fresh = made->column;
  // The runs are copied before anything else is touched, so a failure here leaves the copied level
  // unchanged.
  if (column_append_blocks(old->first_block, fresh) != STATUS_OK) {
    level_free(made);
    return;
  }
  if (old->remap && !fresh->remap) {
    MemHandle handle = 0;
    auto* table = static_cast<uint32_t*>(mem4_alloc(64 * 4, &handle));
    if (table) {
      std::memcpy(table, old->remap, 64 * 4);
      // Entry 0 of a remap table holds the table's own memory handle, so the one copied from the
      // old table must be replaced.
      table[0] = handle;
      fresh->remap = table;
    }
  }
  // The two levels trade columns. The reference counted for the new level now stands for the
  // copied one, and freeing the new level gives up the copied level's old reference.
  copy->column = fresh;
  made->column = old;
  level_free(made);
  copy->flags |= kLevelContentsReplaced;
  SceneRecord* scene = fresh->owner;
  scene->flags |= kSceneLevelsChanged;
  scene_commit_undo_step(scene);
}

void copy_options_apply(XsheetRecord* xsheet, ColumnEntry* copy, ColumnEntry* made, int32_t options) {
  // The new level gets the number as its own group and the copied level gets that group's bit;
  // group 37 sets bits[1] to 0x20. When no group is free, both levels stay as they are.
  if (options & kAddOwnGroup) {
    uint32_t group = free_group(xsheet);
    if (group) {
      made->settings[kLevelOwnGroupByte] = uint8_t(group);
      uint32_t bits[4] = {};
      bits[group >> 5] = 1u << (group & 31);
      level_set_groups(copy, bits, bits);
      xsheet_notify_group_changes(xsheet);
    }
  }
  if (options & kAddClearCopiedMask) {
    mask_byte_clear(copy);
    if (xsheet->scene) scene_notify(xsheet->scene, kNotifyLevelAttribute, copy, 'A', 1);
  }
  // No notice is sent here, since xsheet_add_levels announces the new level afterwards.
  if (options & kAddClearNewMask) mask_byte_clear(made);
}

// The levels made by one xsheet_add_levels call. They are linked one behind the other, so the
// first and the count are enough to find them again.
struct LevelsMade {
  ColumnEntry* first = nullptr;
  ColumnEntry* last = nullptr;
  ExposureColumn* last_column = nullptr;
  uint32_t count = 0;
};

void levels_undo(LevelsMade& made) {
  ColumnEntry* level = made.first;
  // The count keeps the walk from running on into older levels that follow the new ones in the
  // list.
  for (uint32_t i = 0; i < made.count && level; ++i) {
    ColumnEntry* next = level->next;
    level_free(level);
    level = next;
  }
}

ExposureColumn* column_make(SceneRecord* scene, const std::string& name, const std::string& reference,
                            ExposureColumn* after, uint32_t owner_key) {
  ExposureColumn* column = column_record_new();
  if (!column) return nullptr;
  std::string free_name = content_name_free(scene, name, reference);
  std::strncpy(column->content_name, free_name.c_str(), kContentNameSize - 1);
  column->owner = scene;
  column->owner_key = owner_key;
  if (after) {
    // Linking at once lets the name search for the next column see this name.
    list_link_after(after, column);
  } else {
    list_link_head(&scene->columns, column);
  }
  return column;
}
}  // namespace

// Returns the first new level. Null means no scene, a zero count or short memory, but also the end
// of the private column case, so it is not by itself a failure.
ColumnEntry* xsheet_add_levels(XsheetRecord* xsheet, ColumnEntry* follow, ColumnEntry* copy,
                               ColumnEntry* reuse, ExposureColumn* share, uint32_t owner_key,
                               uint32_t count, int32_t options) {
  SceneRecord* scene = xsheet->scene;
  if (!scene || count == 0) return nullptr;
  std::string reference = "A";
  bool first_takes_reference = true;
  if (follow) {
    reference = content_name_of(follow);
    first_takes_reference = false;
  } else if (count == 1 && xsheet->levels) {
    // A single level put at the head takes the name before the present first one: "A" before "B",
    // or "z" before "A".
    reference = content_name_step(content_name_of(xsheet->levels), -1);
  }
  if (reuse || copy) {
    reference = content_name_of(reuse ? reuse : copy);
    // A reused level passes its own name to the first new level, while a copied one makes it start
    // at the next name. Reuse wins when both are given.
    first_takes_reference = reuse != nullptr;
  }
  LevelsMade made;
  ExposureColumn* after = follow ? follow->column : nullptr;
  std::string name = reference;
  ColumnEntry* run = reuse;
  for (uint32_t i = 0; i < count; ++i) {
    ColumnEntry* level = column_entry_new();
    if (!level) {
      levels_undo(made);
      return nullptr;
    }
    if (run) {
      name = content_name_of(run);
      run = run->next;
    } else if (i > 0 || !first_takes_reference) {
      // Steps from the name last asked for, not from the substitute column_make may have found, so
      // after a taken "B" the next request is still "C".
      name = content_name_step(name, 1);
    }
    ExposureColumn* column = share;
    if (!share) {
      column = column_make(scene, name, reference, made.last_column ? made.last_column : after,
                           owner_key);
      if (!column) {
        // This level has no column and no link yet, so only its record is freed; the earlier ones
        // go through levels_undo.
        column_entry_free(level);
        levels_undo(made);
        return nullptr;
      }
      made.last_column = column;
    }
    column->reference_count += 1;
    level->column = column;
    level->xsheet = xsheet;
    if (made.last) {
      list_link_after(made.last, level);
    } else if (follow) {
      list_link_after(follow, level);
    } else {
      list_link_head(&xsheet->levels, level);
    }
    if (!made.first) made.first = level;
    made.last = level;
    made.count += 1;
  }
  ColumnEntry* first = made.first;
  if (copy) {
    // Compared as a whole value, because -1 has every option bit set.
    if (options == kAddPrivateColumn && count == 1 && !share) {
      private_column_make(copy, first);
      // The new level has been freed by now, whether or not the runs could be copied, so it must
      // not be returned.
      return nullptr;
    }
    std::string copied = copy->name ? copy_name(xsheet, copy->name) : "";
    level_settings_copy(copy, first, copy->name ? copied.c_str() : nullptr);
    // With -1 left over from a larger count or a shared column, each bit test would succeed, so
    // the options are skipped.
    if (options != kAddPrivateColumn) copy_options_apply(xsheet, copy, first, options);
  }
  xsheet_notify_levels(xsheet, count == 1 ? first : nullptr);
  if (count == 1) {
    scene_notify(scene, kNotifyColumnAdded, first->column, 0, 0);
  } else {
    scene_notify(scene, kNotifyLevelsAdded, nullptr, 0, 0);
  }
  return first;
}

ColumnEntry* xsheet_levels_create(XsheetRecord* xsheet, ColumnEntry* follow, uint32_t count) {
  return xsheet_add_levels(xsheet, follow, nullptr, nullptr, nullptr, 0, count, 0);
}

namespace {
void xsheet_link_into(XsheetRecord* xsheet, SceneRecord* scene, XsheetRecord* follow) {
  xsheet->scene = scene;
  if (follow) {
    list_link_after(follow, xsheet);
  } else {
    list_link_head(&scene->xsheets, xsheet);
  }
  scene_entry_names_update(scene);
}
}  // namespace

XsheetRecord* xsheet_unlinked_new(SceneRecord* scene, const char* name) {
  const bool made_scene = scene == nullptr;
  if (made_scene) {
    scene = scene_record_new();
    if (!scene) return nullptr;
    // The caller takes over this first reference; the failure path below releases it again.
    scene_retain(scene);
    scene->movie = current_movie_get();
  }
  XsheetRecord* xsheet = xsheet_record_new();
  if (!xsheet) {
    if (made_scene) scene_release(scene);
    log_error("no memory for the new xsheet");
    return nullptr;
  }
  const char* shown = name && name[0] ? name : xsheet_default_name();
  if (shown[0]) name_buffer_set(&xsheet->name, shown);
  xsheet->scene = scene;
  return xsheet;
}

XsheetRecord* xsheet_new(SceneRecord* scene, const char* name, XsheetRecord* follow, int32_t count) {
  // Must be worked out before scene is overwritten with the one the x-sheet brings along.
  const bool made_scene = scene == nullptr;
  XsheetRecord* xsheet = xsheet_unlinked_new(scene, name);
  if (!xsheet) return nullptr;
  scene = xsheet->scene;
  // A negative count makes an x-sheet without levels, 0 makes kDefaultLevelCount of them.
  if (count >= 0 && !xsheet_levels_create(xsheet, nullptr, count ? uint32_t(count) : kDefaultLevelCount)) {
    xsheet_free(xsheet);
    if (made_scene) scene_release(scene);
    log_error("no memory for the new xsheet");
    return nullptr;
  }
  xsheet_link_into(xsheet, scene, follow);
  scene_notify(scene, kNotifyXsheetAdded, xsheet, 0, 0);
  // Done last, after the levels, the link and the notice, so that a scene made here with default
  // levels starts as unmodified.
  if (made_scene && count == 0) scene_set_modified(scene, 0);
  return xsheet;
}

// Unlike xsheet_new, this also calls scene_begin_change, between the link and the notice.
void xsheet_link(XsheetRecord* xsheet, SceneRecord* scene, XsheetRecord* follow) {
  xsheet_link_into(xsheet, scene, follow);
  scene_begin_change(scene);
  scene_notify(scene, kNotifyXsheetAdded, xsheet, 0, 0);
}

int xsheet_has_self_mask(XsheetRecord* xsheet) {
  for (ColumnEntry* level = xsheet->levels; level; level = level->next) {
    // The top bit of the byte is ignored, so 0x80 counts as no group just as 0 does.
    if ((level->settings[kLevelOwnGroupByte] & 0x7F) == 0 && level->column &&
        (level->flags & 0x60) != 0) {
      return 1;
    }
  }
  return 0;
}

int xsheet_has_stereo_levels(XsheetRecord* xsheet) {
  for (ColumnEntry* level = xsheet ? xsheet->levels : nullptr; level; level = level->next) {
    if ((level->groups[0] & 1) && level->column && (level->flags & 0x60) != 0) return 1;
  }
  return 0;
}

// Answers STATUS_OK when the level is alone in its x-sheet or has none, and STATUS_NONE as soon as
// another level is found.
Status level_has_siblings(ColumnEntry* level) {
  XsheetRecord* xsheet = level->xsheet;
  if (!xsheet) return STATUS_OK;
  for (ColumnEntry* other = xsheet->levels; other; other = other->next) {
    if (other != level) return STATUS_NONE;
  }
  return STATUS_OK;
}
