// Shortcut lookup: the key slots that trigger an action in a context.
#include "foundation/shortcut_names.h"

namespace {
// Searches the key map backwards, from an action to the slots that trigger it. The three table
// pointers are borrowed, not copied, and a lookup answers 0 until the slot table is set. The
// merged and marked lookups run the plain one several times, then unpack, combine and repack the
// results.
uint32_t* const* slot_table = nullptr;
const ActionName* action_names = nullptr;
const ContextMaskRow* context_masks = nullptr;

// The numbers of a list in order, empty bytes skipped.
int unpack(ShortcutList list, uint8_t out[4]) {
  // Gaps close up: 0x05000700 gives 5, 7 and the count 2.
  int n = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    uint8_t b = uint8_t(list >> shift);
    if (b) out[n++] = b;
  }
  return n;
}

// The reverse of unpack: 5, 7 becomes 0x05070000, and numbers past the fourth are dropped.
ShortcutList pack(const uint8_t* numbers, int count) {
  ShortcutList list = 0;
  for (int i = 0; i < count && i < 4; ++i) list |= uint32_t(numbers[i]) << (24 - 8 * i);
  return list;
}
}  // namespace

void keymap_tables_set(uint32_t* const* slots, const ActionName* names,
                       const ContextMaskRow* masks) {
  slot_table = slots;
  action_names = names;
  context_masks = masks;
}

const ActionName* keymap_action_names() { return action_names; }
const ContextMaskRow* keymap_context_masks() { return context_masks; }

ShortcutList shortcut_lookup(uint32_t action, uint32_t context_mask) {
  if (!slot_table) return 0;
  bool shift_form = (action & kShortcutShiftForm) != 0;
  uint32_t sought = action & ~kShortcutShiftForm;
  uint8_t numbers[4] = {0, 0, 0, 0};
  int count = 0;
  for (int32_t slot = 0; slot < kKeySlotCount; ++slot) {
    const uint32_t* list = slot_table[slot];
    if (!list) continue;
    bool match = false;
    for (const uint32_t* p = list; *p; ++p) {
      if (*p == sought) {
        match = true;
        break;
      }
      // An earlier entry that shares a bit with the context hides the sought action further down
      // the same list.
      if (*p & context_mask) break;  // what the key means in this context
    }
    if (!match) continue;
    uint8_t number;
    if (shift_form) {
      // Shift numbers end at 63 + 167 = 230, so higher slots have none.
      if (slot > 63) continue;
      number = uint8_t(slot + 167);
    } else {
      if ((context_mask & 0x10000) && (slot <= 25 || (slot >= 80 && slot <= 99))) continue;
      number = uint8_t(slot + 1);
      if (slot == 69 || slot == 71) {
        // PgUp and PgDn take the place of Shift + PgUp and Shift + PgDn found before.
        bool replaced = false;
        for (int i = 0; i < count; ++i) {
          // Numbers are slot + 1, so a number equal to slot belongs to the slot just before: at
          // slot 69, 70 replaces 69.
          if (numbers[i] == slot) {
            numbers[i] = number;
            replaced = true;
          }
        }
        if (replaced) continue;
      }
    }
    if (count < 4) {
      numbers[count++] = number;
    } else {
      // Once full, the last place goes to the latest match: slots 1 to 6 give 2, 3, 4, 7.
      numbers[3] = number;
    }
  }
  return pack(numbers, count);
}

ShortcutList shortcut_list_merge(ShortcutList a, ShortcutList b) {
  if (!a) return b;
  if (!b) return a;
  uint8_t na[4], nb[4], all[8];
  int ca = unpack(a, na), cb = unpack(b, nb);
  int keep_a = ca, keep_b = cb;
  if (ca + cb > 4) {
    // A single number is kept and the other list gives three; otherwise both give two. Counts of 1
    // and 4 keep 1 + 3, 3 and 3 keep 2 + 2.
    keep_a = ca == 1 ? 1 : cb == 1 ? 3 : 2;
    keep_b = ca == 1 ? 3 : cb == 1 ? 1 : 2;
  }
  int n = 0;
  for (int i = 0; i < keep_a; ++i) all[n++] = na[i];
  for (int i = 0; i < keep_b; ++i) all[n++] = nb[i];
  return pack(all, n);
}

ShortcutList shortcut_lookup_merged(uint32_t first, uint32_t second, uint32_t context_mask) {
  return shortcut_list_merge(shortcut_lookup(first, context_mask),
                             shortcut_lookup(second, context_mask));
}

ShortcutList shortcut_lookup_marked(uint32_t first, uint32_t last, uint32_t context_mask) {
  ShortcutList a = shortcut_lookup(first, context_mask);
  ShortcutList b = shortcut_lookup(last, context_mask);
  if (!a) return b;
  if (!b) return a;
  uint8_t na[4] = {0, 0, 0, 0}, nb[4] = {0, 0, 0, 0};
  int ca = unpack(a, na);
  unpack(b, nb);
  if (ca >= 2) {
    uint8_t out[4] = {na[0], kShortcutRangeMark, nb[0], nb[1]};
    return pack(out, 4);
  }
  uint8_t nc[4] = {0, 0, 0, 0};
  unpack(shortcut_lookup(first + 1, context_mask), nc);
  // With one key for the first action, the next action's key shows how the range goes on. If that
  // has none, its byte stays zero, which unpack skips.
  uint8_t out[4] = {na[0], nc[0], kShortcutRangeMark, nb[0]};
  return pack(out, 4);
}
