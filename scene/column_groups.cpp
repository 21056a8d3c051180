// Level groups (the groups an x-sheet's levels and cells use, and changing a level's group set)
// and replacing an object id in every cell, column owner and the clipboard of a scene.
#include "scene/column_edits.h"
#include "scene/run_blocks.h"
#include "scene/scene_notify.h"
#include "scene/scene_list.h"
#include "scene/scene_record.h"

namespace {
// A set is four 32-bit words for the numbers 0 to 127: number 37 lands in word 1, bit 5. The "& 3"
// keeps a larger number from reaching past the fourth word.
void set_bit(uint32_t* set, uint32_t bit) { set[(bit >> 5) & 3] |= 1u << (bit & 31); }

bool matches(uint32_t v, uint32_t value, uint32_t mask) { return ((v ^ value) & mask) == 0; }
}  // namespace

void xsheet_groups_in_use(XsheetRecord* xsheet, uint32_t* set) {
  for (int i = 0; i < 4; ++i) set[i] = 0;
  SceneRecord* scene = xsheet->scene;
  for (ColumnEntry* level = xsheet->levels; level; level = level->next) {
    // The result is a union of three sources: the level's group set, its own group number, and the
    // groups its cells carry. A level without a column still contributes the first two.
    for (int i = 0; i < 4; ++i) set[i] |= level->groups[i];
    set_bit(set, level->settings[kLevelOwnGroupByte] & 0x7F);
    ExposureColumn* column = level->column;
    if (!column) continue;
    for (ExposureBlock* block = column->first_block; block; block = block->next) {
      for (uint32_t i = 0; i < block->count; ++i) {
        uint32_t code = block->runs[i].code;
        if (cell_is_effect(code)) {
          set_bit(set, (code >> 16) & 0x7F);
          continue;
        }
        // The raw code may be in the remap form, so the object's kind is looked up by the resolved
        // id. The group is then taken from the low seven bits of the raw code, and only for kinds
        // M and X.
        uint8_t kind = object_kind_of(scene, column_resolve_code(column, code));
        if (kind == 'M' || kind == 'X') set_bit(set, code & 0x7F);
      }
    }
  }
}

void level_set_groups(ColumnEntry* level, const uint32_t* mask, const uint32_t* values) {
  uint32_t changed[4];
  uint32_t words[4];
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    // Bits inside the mask come from values, or are cleared when values is null; bits outside it
    // stay. With groups 0101, mask 0110 and values 0010 the new word is 0011 and the changed bits
    // are 0110.
    words[i] = (mask[i] & (values ? values[i] : 0)) | (level->groups[i] & ~mask[i]);
    changed[i] = words[i] ^ level->groups[i];
    any |= changed[i] != 0;
  }
  if (!any) return;
  for (int i = 0; i < 4; ++i) level->groups[i] = words[i];
  // The flag is up only while the watchers run, and the new groups are already stored by then.
  level->flags |= kLevelNotifyingGroups;
  level_notify_watchers(level);
  level->flags &= ~kLevelNotifyingGroups;
  if (level->xsheet) {
    // Changes are collected with OR, so a group switched on and off again stays pending.
    for (int i = 0; i < 4; ++i) level->xsheet->pending_groups[i] |= changed[i];
  }
}

void scene_replace_id(SceneRecord* scene, uint32_t old_value, uint32_t new_value, uint32_t mask) {
  const bool new_is_id = cell_is_id(new_value);
  const uint32_t new_id = new_value & ~0xFFFu;
  if (matches(scene->clipboard.source_key, old_value, mask)) scene->clipboard.source_key = new_value;
  for (ExposureColumn* column = scene->columns; column; column = column->next) {
    if (matches(column->owner_key, old_value, mask)) column->owner_key = new_value;
    bool hit[64] = {};
    if (column->remap) {
      // Word 0 holds the table's memory handle, not an id, so the search starts at 1. Matching
      // words are cleared before any cell is rewritten, and hit remembers which cells pointed at
      // them; a cleared word can then take the new id.
      for (int i = 1; i < 64; ++i) {
        uint32_t word = column->remap[i];
        if (word && matches(word, old_value, mask)) {
          hit[i] = true;
          column->remap[i] = 0;
        }
      }
    }
    bool entry_made = false;
    uint32_t entry = 0;
    bool changed = false;
    for (ExposureBlock* block = column->first_block; block; block = block->next) {
      for (uint32_t i = 0; i < block->count; ++i) {
        uint32_t& code = block->runs[i].code;
        if (cell_is_remap(code) && hit[cell_remap_index(code)]) {
          if (!new_is_id) {
            code = new_value;
          } else {
            // The new id is entered once per column, and only when a remap cell needs it.
            if (!entry_made) {
              entry = column_remap_entry(column, new_id);
              entry_made = true;
            }
            // Without a free table word the cell falls back to the plain id and loses its 24
            // modifier bits.
            code = entry ? entry | (code & 0xFFFFFF) : new_id;
          }
          changed = true;
        } else if (matches(code, old_value, mask)) {
          code = new_is_id ? new_id | (code & 0xFFF) : new_value;
          changed = true;
        }
      }
    }
    // Rewritten cells may now equal their neighbours, so the runs are merged.
    if (changed) {
      ColumnCursor cursor;
      column_cursor_init(&cursor, column, 0);
      column_merge_runs(&cursor);
    }
  }
}
