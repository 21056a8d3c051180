// The changes of the level properties dialog: each property read and written by its gadget code,
// a change copied to the other levels of the dialog's scope, the redirect and unshare of the
// level's exposure and new levels made next to it. A change with its copies is committed as one
// step and recorded for undo.
#include <algorithm>
#include <cstring>

#include "camera/pegbar.h"
#include "gui/button.h"
#include "scene/column_edits.h"
#include "scene/scene_change.h"
#include "scene/scene_notify.h"
#include "scene/xsheet_ops.h"
#include "windows/dialog_parts.h"
#include "windows/xsheet/level_properties.h"
#include "windows/xsheet/level_property_undo.h"
#include "windows/xsheet/level_structure_undo.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

// Converts a gadget code and value to the form the level stores, writes it to the dialog's level
// and carries the result to other levels. stored_of, property_get and property_put share one
// stored form, so values can be compared and copied without going back to gadget values. A change
// runs in a fixed order: snapshot, own level, copies in scope, commit, end of the undo step.
// Redirect, unshare, delete and new level instead call the recorded level commands, which keep
// their own step and commit.
constexpr uint32_t kPropertiesChanged = 0x4, kFlagString = 0x100000;
constexpr int kModeByte = 6, kSublayerByte = 5, kSelfMaskByte = 10;
// Stereo (bits 5 and 6), stereo audio (bits 8 to 10) and linear stay at their place in the flag
// word when stored; the peg choice is shifted down to 0..15.
constexpr uint32_t kStereoBits = 0x60, kStereoAudioBits = 0x700, kLinearBit = 0x10, kPegsShift = 12;

// The property byte of a slider or field code; -1 for other codes.
int value_byte(uint32_t code) {
  switch (code) {
    case 4: case 5: return 0;
    case 6: case 7: return 1;
    case 8: case 9: return 2;
    case 10: case 11: return 3;
    case 12: case 13: return 4;
    case 14: case 15: return 11;
    case 17: case 18: return 8;
    case 19: case 20: return 9;
    default: return -1;
  }
}

// Must be asked before property_get or property_put: their default branch takes the code for a
// sublayer and shifts by code - kLpSublayer1, which is meaningless for a foreign code.
bool known(uint32_t code) {
  return value_byte(code) >= 0 || code == kLpStereo || code == kLpStereoAudio || code == kLpType || code == kLpLinear ||
         code == kLpGroup || code == kLpPegs || code == kLpSelfMask || code == kLpSelfMaskLayer ||
         code == kLpAllSublayers || (code >= kLpSublayer1 && code < kLpSublayer1 + kSublayerCount);
}

// The stored form of a property.
uint32_t property_get(const ColumnEntry* l, uint32_t code) {
  const int byte = value_byte(code);
  if (byte >= 0) return l->settings[byte];
  switch (code) {
    case kLpStereo: return l->flags & kStereoBits;
    case kLpStereoAudio: return l->flags & kStereoAudioBits;
    case kLpType: return l->settings[kModeByte] & 0x1F;
    case kLpLinear: return l->flags & kLinearBit;
    case kLpGroup: return l->settings[kLevelOwnGroupByte] & 0x7F;
    case kLpPegs: return (l->flags >> kPegsShift) & 0xF;
    case kLpSelfMask: return l->settings[kSelfMaskByte] & 0x88;
    case kLpSelfMaskLayer: return l->settings[kSelfMaskByte] & 0x07;
    case kLpAllSublayers: return l->settings[kSublayerByte];
    default: return (l->settings[kSublayerByte] >> (code - kLpSublayer1)) & 1;
  }
}

// Expects v in the form property_get returns. The masks keep the neighbours sharing a byte or
// word: with byte 10 at 0x8D, storing self mask 0x08 gives 0x0D, so the layer number 5 survives.
// Group and pegs go through pegbar_assign instead of being written here.
void property_put(ColumnEntry* l, uint32_t code, uint32_t v) {
  const int byte = value_byte(code);
  if (byte >= 0) {
    l->settings[byte] = uint8_t(v);
    return;
  }
  switch (code) {
    case kLpStereo: l->flags = (l->flags & ~kStereoBits) | (v & kStereoBits); return;
    case kLpStereoAudio: l->flags = (l->flags & ~kStereoAudioBits) | (v & kStereoAudioBits); return;
    case kLpType: l->settings[kModeByte] = uint8_t((l->settings[kModeByte] & ~0x1F) | (v & 0x1F)); return;
    case kLpLinear: l->flags = (l->flags & ~kLinearBit) | (v & kLinearBit); return;
    case kLpGroup: pegbar_assign(l, 0, v & 0x7F); return;
    case kLpPegs: pegbar_assign(l, 1, v & 0xF); return;
    case kLpSelfMask: l->settings[kSelfMaskByte] = uint8_t((l->settings[kSelfMaskByte] & ~0x88) | (v & 0x88)); return;
    case kLpSelfMaskLayer:
      l->settings[kSelfMaskByte] = uint8_t((l->settings[kSelfMaskByte] & ~0x07) | (v & 0x07));
      return;
    case kLpAllSublayers: l->settings[kSublayerByte] = uint8_t(v); return;
    default: {
      const uint8_t bit = uint8_t(1u << (code - kLpSublayer1));
      l->settings[kSublayerByte] = uint8_t(v ? l->settings[kSublayerByte] | bit : l->settings[kSublayerByte] & ~bit);
      return;
    }
  }
}

// The change bits a property's change sets: the flag string follows the codes it shows.
uint32_t change_bits(uint32_t code) {
  switch (code) {
    case kLpStereo: case kLpType: case kLpLinear: case kLpGroup: case kLpPegs: case kLpSelfMask:
      return kPropertiesChanged | kFlagString;
    default:
      return kPropertiesChanged;
  }
}

// The stored form of a gadget's value.
uint32_t stored_of(uint32_t code, uint32_t value) {
  if (value_byte(code) >= 0) return std::min(value, 255u);
  switch (code) {
    case kLpStereo: return std::min(value, 2u) << 5;
    case kLpStereoAudio: return std::min(value, 4u) << 8;
    case kLpType: return kLevelTypes[std::min(value, uint32_t(kLevelTypeCount - 1))].mode;
    case kLpLinear: return value ? kLinearBit : 0;
    case kLpGroup: return value & 0x7F;
    case kLpPegs: return std::min(value, uint32_t(kPegChoiceCount - 1));
    case kLpSelfMask: return self_mask_bits(value);
    case kLpSelfMaskLayer: return value & 0x07;
    case kLpAllSublayers: return value & 0xFF;
    default: return value ? 1 : 0;
  }
}

// The levels a change reaches besides the dialog's level: the enabled levels, or those of the
// level's group.
bool in_scope(const LevelPropertiesDialog* d, const ColumnEntry* other) {
  if (d->scope == kScopeEnabled) return (other->groups[0] & 1) != 0;
  if (d->scope == kScopeGroup) {
    // The group is read from the level after its own change was written. Group 37 tests bit 5 of
    // word 1; group 0 tests the same bit as the enabled scope.
    const uint32_t g = d->level->settings[kLevelOwnGroupByte] & 0x7F;
    return (other->groups[g >> 5] >> (g & 31)) & 1;
  }
  return false;
}

void commit(ColumnEntry* level) {
  SceneRecord* scene = level->xsheet ? level->xsheet->scene : nullptr;
  if (!scene) return;
  scene_set_modified(scene, 1);
  scene_commit_pending(scene);
}

// The undo step opens with the values of every level and the owner window's cursor.
void undo_begin(LevelPropertiesDialog* d) {
  ColumnEntry* cursor_level = d->level;
  int32_t row = -1;
  if (d->owner && d->owner->active_table && d->owner->active_table->cursor_column) {
    cursor_level = column_level(d->owner->active_table->cursor_column);
    row = int32_t(d->owner->active_table->cursor_row);
  }
  level_undo_begin(d->level->xsheet, cursor_level, row, d->merge_key);
}

// The level's property takes the stored value; false when it held it already.
bool put_own(LevelPropertiesDialog* d, uint32_t code, uint32_t stored) {
  ColumnEntry* level = d->level;
  // Both sides are in stored form. On false the callers make no copies and no commit for this
  // property.
  if (property_get(level, code) == stored) return false;
  property_put(level, code, stored);
  level->flags |= change_bits(code);
  level_notify_watchers(level);
  return true;
}

void copy_to_scope(LevelPropertiesDialog* d, uint32_t code) {
  ColumnEntry* level = d->level;
  // Set here as well because level_properties_propagate can be called without put_own.
  level->flags |= kPropertiesChanged;
  if (d->scope != kScopeEnabled && d->scope != kScopeGroup) return;
  // Read back from the level, so the copies get what it holds now rather than the gadget's value.
  const uint32_t wanted = property_get(level, code);
  for (ColumnEntry* l = level->xsheet->levels; l; l = l->next) {
    if (l == level || !in_scope(d, l)) continue;
    // Levels that already agree are neither flagged nor notified, except for the all-sublayers
    // code, which is written and notified regardless.
    if (code != kLpAllSublayers && property_get(l, code) == wanted) continue;
    property_put(l, code, wanted);
    // Peg choice 1 takes the level's pegbar values along. The copy follows property_put so that
    // these values stand over whatever pegbar_assign left there.
    if (code == kLpPegs && wanted == 1) std::memcpy(l->pegbar, level->pegbar, sizeof l->pegbar);
    l->flags |= change_bits(code);
    level_notify_watchers(l);
  }
}

}  // namespace

uint32_t self_mask_choice(uint8_t byte) {
  switch (byte & 0x88) {
    case 0x88: return 0;
    case 0x80: return 1;
    case 0x08: return 2;
    default: return 3;
  }
}

// The inverse of self_mask_choice: choice 1 gives 0x80, and 0x80 gives 1 again. Choices above 3
// count as 3, no bits.
uint8_t self_mask_bits(uint32_t choice) {
  static const uint8_t kBits[4] = {0x88, 0x80, 0x08, 0x00};
  return kBits[std::min(choice, 3u)];
}

// Expects the property to be on the level already. It opens no undo step itself;
// level_properties_change puts one around it.
void level_properties_propagate(LevelPropertiesDialog* d, uint32_t code) {
  if (!d->level || !d->level->xsheet || !known(code)) return;
  copy_to_scope(d, code);
  commit(d->level);
}

void level_properties_change(LevelPropertiesDialog* d, uint32_t code, uint32_t value) {
  ColumnEntry* level = d->level;
  if (!level || !level->xsheet || !known(code)) return;
  undo_begin(d);
  if (put_own(d, code, stored_of(code, value))) level_properties_propagate(d, code);
  // Runs even when nothing changed, to use up the pending snapshot. It comes after the commit
  // because the step takes its place in the exposure history here, behind anything the commit
  // records.
  level_undo_end();
}

void level_properties_change_linked(LevelPropertiesDialog* d, uint32_t code, uint32_t value, bool linked) {
  static const uint32_t kColours[] = {kLpRed, kLpGreen, kLpBlue, 0};
  static const uint32_t kAudio[] = {kLpLeftAudio, kLpRightAudio, 0};
  const int byte = value_byte(code);
  // Either code of a pair selects the set: code 10 is byte 3 and picks the colours, code 19 is
  // byte 9 and picks the audio pair. The lists end at 0.
  const uint32_t* set = byte >= 2 && byte <= 4 ? kColours : byte == 8 || byte == 9 ? kAudio : nullptr;
  ColumnEntry* level = d->level;
  if (!linked || !set || !level || !level->xsheet) {
    level_properties_change(d, code, value);
    return;
  }
  // The whole set gets the same value within one snapshot, and copy_to_scope is called directly so
  // that a single commit covers all of it.
  undo_begin(d);
  bool any = false;
  for (const uint32_t* c = set; *c; ++c)
    if (put_own(d, *c, stored_of(*c, value))) {
      copy_to_scope(d, *c);
      any = true;
    }
  if (any) commit(level);
  level_undo_end();
}

namespace {

// The cursor of the dialog's owner window, where undo puts it back.
LevelUndoCursor owner_cursor(const LevelPropertiesDialog* d) {
  return level_undo_cursor_of(d->owner ? d->owner->active_table : nullptr);
}

}  // namespace

void level_properties_redirect(LevelPropertiesDialog* d, ExposureColumn* column) {
  ColumnEntry* level = d->level;
  if (!level || column == level->column) return;
  // Held while level_redirect_recorded notifies the level's watchers, and cleared before the
  // dialog is refreshed.
  d->guard |= 0x1;
  level_redirect_recorded(level, column, owner_cursor(d));
  d->guard &= ~0x1u;
  level_properties_refresh(d);
}

void level_properties_unshare(LevelPropertiesDialog* d) {
  // The answer is false when no other level shares the exposure or no private copy came about; the
  // dialog is then left as it is.
  if (d->level && level_unshare_recorded(d->level, owner_cursor(d))) level_properties_refresh(d);
}

// owner_cursor reads d before the deletion starts; nothing here uses d afterwards.
void level_properties_delete(LevelPropertiesDialog* d) {
  // The level's watcher closes the dialog as the level goes.
  if (d->level) level_delete_recorded(d->level, owner_cursor(d));
}

ColumnEntry* level_properties_new_level(LevelPropertiesDialog* d, bool over, uint32_t entry, bool alt) {
  ColumnEntry* level = d->level;
  if (!level || !level->xsheet || entry > kNewLevelGroup) return nullptr;
  const bool share = entry == kNewLevelRedirect || (entry <= kNewLevelEmpty && alt);
  // Null when the new level goes before the first one.
  ColumnEntry* follow = over ? level : level->previous;
  ExposureColumn* shared = share ? level->column : nullptr;
  const uint32_t owner_key = level->column ? level->column->owner_key : 0;
  ColumnEntry* made = level_new_recorded(level->xsheet, follow, level, shared, owner_key, 0, owner_cursor(d));
  if (!made) return nullptr;
  if (entry == kNewLevelGroup) {
    const uint32_t g = level->settings[kLevelOwnGroupByte] & 0x7F;
    uint32_t bits[4] = {};
    // Group 70 sets bit 6 of word 2.
    bits[g >> 5] = 1u << (g & 31);
    level_set_groups(made, bits, bits);
    xsheet_notify_group_changes(level->xsheet);
    // level_new_recorded has already committed, so the group needs a commit of its own. It lies
    // outside the undo step, but taking that step back frees the new level, group included.
    commit(level);
  }
  if (entry != kNewLevelButton) level_properties_refresh(d);
  return made;
}
