// The key map.
#include "foundation/key_map.h"

#include <array>
#include <string_view>

#include "foundation/action_table.h"
#include "foundation/handle_memory.h"
#include "foundation/shortcut_names.h"

// Turns key, button and wheel input into action codes through an array of slots, each null or
// pointing to a zero-ended list. The default lists are flattened at compile time into one run;
// keymap_set_key and keymap_fill_defaults copy lists into a chain of handle-memory blocks by way
// of store_list. A slot that holds a list is not replaced: the first function refuses it and the
// second passes over it until keymap_clear empties the map. A lookup turns the input into a base
// slot plus a modifier part, then drops modifiers step by step until choose finds a code.
const ActionName* const kActionNameTable = kActionNames;

// Each mask contains the bit of its own row and may add wider contexts: 0x8000 goes with 0x9500,
// which is 0x8000, 0x1000, 0x400 and 0x100.
const ContextMaskRow kContextMaskTable[] = {
    {0x40000000, 0x40000500}, {0x20000000, 0x20000400}, {0x10000000, 0x10008400},
    {0x8000000, 0x8000000},   {0x4000000, 0x4000400},   {0x2000000, 0x2083500},
    {0x1000000, 0x1083D00},   {0x800000, 0xD83500},     {0x400000, 0x583500},
    {0x200000, 0x383500},     {0x100000, 0x183500},     {0x80000, 0x80000},
    {0x40000, 0x60C00},       {0x20000, 0x20C00},       {0x10000, 0x11500},
    {0x8000, 0x9500},         {0x800, 0x1D00},          {0x4000, 0x4000},
    {0x2000, 0x2000},         {0x1000, 0x1000},         {0x400, 0x400},
    {0x100, 0x100},           {0, 0}};

namespace {
// ---- The default run: every slot's default list in slot order, each ended by 0. ----

constexpr uint32_t code_of(std::string_view name) {
  for (const ActionName& a : kActionNames) {
    if (name == a.name) return a.code;
  }
  // The run is built in a constant expression, so reaching this throw stops compilation instead of
  // raising anything at run time.
  throw "unknown action name in the default key lists";
}

constexpr uint32_t count_names(const char* text) {
  uint32_t count = 0;
  bool in_word = false;
  for (; *text; ++text) {
    bool blank = *text == ' ';
    if (!blank && !in_word) ++count;
    in_word = !blank;
  }
  return count;
}

constexpr uint32_t default_run_words() {
  // One word per slot for the ending 0, which a slot without defaults needs too; the names come on
  // top.
  uint32_t words = kKeySlotCount;
  for (const KeySlotDefault& d : kKeySlotDefaults) {
    if (d.actions) words += count_names(d.actions);
  }
  return words;
}

constexpr auto build_default_run() {
  std::array<uint32_t, default_run_words()> run{};
  uint32_t n = 0;
  // The rows must rise by slot, because d moves on only after a match: a row out of order would
  // never match and would hold up the rows behind it.
  const KeySlotDefault* d = kKeySlotDefaults;
  for (int32_t slot = 0; slot < kKeySlotCount; ++slot) {
    if (d->slot == slot) {
      std::string_view names(d->actions);
      while (!names.empty()) {
        size_t blank = names.find(' ');
        run[n++] = code_of(names.substr(0, blank));
        // Names must be parted by single blanks; a double blank would leave an empty name for
        // code_of to look up.
        names = blank == std::string_view::npos ? std::string_view() : names.substr(blank + 1);
      }
      ++d;
    }
    run[n++] = 0;
  }
  return run;
}

constexpr auto kDefaultRun = build_default_run();

// ---- The live map ----

uint32_t* slots[kKeySlotCount];
// Blocks are chained through their word 0, which holds the handle of the next block or 0.
MemHandle first_block = 0;
MemHandle newest_block = 0;
uint32_t words_used = 0;  // in the newest block

// The default list of a slot, found from the cursor's place when it lies at or before the slot.
const uint32_t* default_list(int32_t slot, KeyDefaultCursor* cursor) {
  uint32_t position = 0;
  int32_t at = 0;
  // A cursor that lies past the slot or outside the run is ignored and the walk starts at slot 0,
  // so calls in rising slot order are the cheap ones.
  if (cursor && cursor->slot <= slot && cursor->slot >= 0 &&
      cursor->position < kDefaultRun.size()) {
    position = cursor->position;
    at = cursor->slot;
  }
  while (at < slot) {
    while (kDefaultRun[position] != 0) ++position;
    // Steps over the ending 0 to the first word of the next slot's list.
    ++position;
    ++at;
  }
  if (cursor) {
    cursor->position = position;
    cursor->slot = slot;
  }
  return &kDefaultRun[position];
}

// Counts the codes before the ending word; callers look at list[n] to learn whether 0 or
// kActionDisable ended the list.
uint32_t list_length(const uint32_t* list) {
  uint32_t n = 0;
  while (list[n] != 0 && list[n] != kActionDisable) ++n;
  return n;
}

// Stores the codes of a followed by those of b, ended by 0, after the last list of the newest
// block or in a new block.
Status store_list(int32_t slot, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb) {
  uint32_t words = na + nb + 1;
  if (words > kKeyListWords) return STATUS_DAMAGED;
  uint32_t* block = newest_block ? static_cast<uint32_t*>(mem4_translate(newest_block)) : nullptr;
  // Lists are not split between blocks: with 996 words used, a list of 5 words opens a new block
  // and the last 4 words stay unused.
  if (!block || words_used + words > kKeyListWords) {
    MemHandle handle;
    // The extra word is the link in front of the lists.
    uint32_t* fresh = static_cast<uint32_t*>(mem4_alloc((kKeyListWords + 1) * 4, &handle));
    if (!fresh) return STATUS_NO_MEMORY;
    fresh[0] = 0;
    if (block) {
      block[0] = handle;
    } else {
      first_block = handle;
    }
    newest_block = handle;
    words_used = 0;
    block = fresh;
  }
  uint32_t* list = block + 1 + words_used;
  for (uint32_t i = 0; i < na; ++i) list[i] = a[i];
  for (uint32_t i = 0; i < nb; ++i) list[na + i] = b[i];
  list[na + nb] = 0;
  words_used += words;
  // The slot keeps a plain pointer into the block, so it holds only until keymap_clear frees the
  // chain.
  slots[slot] = list;
  return STATUS_OK;
}

// The first code of a list the context understands, else its first context-free code.
uint32_t choose(const uint32_t* list, uint32_t context_mask) {
  if (!list) return 0;
  // A context match wins even behind a context-free code: for the list 0x12, 0x805 the mask 0x800
  // gives 0x805, while the mask 0x400 gives 0x12.
  if (context_mask != 0) {
    for (const uint32_t* p = list; *p; ++p) {
      if (*p & context_mask) return *p;
    }
  }
  for (const uint32_t* p = list; *p; ++p) {
    if (*p < 256) return *p;
  }
  return 0;
}

enum class SlotKind { kNone, kKeyboard, kButton, kWheel };

// Base and part add up to the slot; they stay apart so that lookup_place can drop modifiers from
// the part alone.
struct SlotPlace {
  SlotKind kind = SlotKind::kNone;
  int32_t base = 0;
  int32_t part = 0;
};

int32_t modifier_index(uint32_t flags) {
  // Packs the flag values 1, 4 and 8 into the bits 1, 2 and 4, so that each combination is an
  // offset from 0 to 7 within a group of eight slots.
  return ((flags & kInputShift) ? 1 : 0) + ((flags & kInputControl) ? 2 : 0) +
         ((flags & kInputAlt) ? 4 : 0);
}

// The button slot base of the flags: left, right or middle; -1 without a button bit.
int32_t button_base(uint32_t flags) {
  // With several buttons down, left wins over right and right over middle.
  if (flags & kInputLeftButton) return 126;
  if (flags & kInputRightButton) return 134;
  if (flags & kInputMiddleButton) return 142;
  return -1;
}

SlotPlace place_of(const KeyInput& input) {
  SlotPlace place;
  int32_t code = input.key_code;
  bool shift_or_control = (input.flags & (kInputShift | kInputControl)) != 0;
  place.kind = SlotKind::kKeyboard;
  if (code <= 25) {
    place.base = code;
  } else if (code <= 31) {
    place.base = code;
    // Shift and Control share one slot here: code 27 with either becomes slot 59.
    place.part = shift_or_control ? 32 : 0;
  } else if (code <= 63) {
    // Code 34 becomes base 2 and part 32, which lets a lookup fall back from slot 34 to slot 2.
    place.base = code - 32;
    place.part = 32;
  } else if (code >= 112 && code <= 169) {
    place.base = code - 48;
  } else if (code == kKeyInsert) {
    place.base = (input.flags & kInputControl) ? 125 : 124;
  } else if (code == kKeyMouseButton) {
    place.base = button_base(input.flags);
    place.part = modifier_index(input.flags);
    place.kind = place.base < 0 ? SlotKind::kNone : SlotKind::kButton;
  } else if (code == kKeyWheel) {
    place.kind = SlotKind::kWheel;
    place.base = input.count >= 0 ? 150 : 158;
    place.part = modifier_index(input.flags);
  } else if (input.character == '*') {
    place.base = 122;
  } else if (input.character == '/') {
    place.base = 123;
  } else {
    place.kind = SlotKind::kNone;
  }
  return place;
}

// Tries the slot and then the slots with fewer modifiers, as the kind of input allows.
uint32_t lookup_place(SlotPlace place, uint32_t context_mask) {
  bool alt_dropped = false;
  for (;;) {
    // The slot is read before the kind is looked at, so callers must turn away kNone first; its
    // base can be -1.
    uint32_t code = choose(slots[place.base + place.part], context_mask);
    if (code) return code;
    switch (place.kind) {
      case SlotKind::kKeyboard:
        if (place.part != 32) return 0;
        place.part = 0;
        break;
      case SlotKind::kButton:
        // Only Alt may be dropped for a button; Shift and Control must match. Left with Shift and
        // Alt tries slot 131, then 127.
        if (alt_dropped || !(place.part & 4)) return 0;
        place.part &= ~4;
        alt_dropped = true;
        break;
      case SlotKind::kWheel:
        // The wheel sheds Alt, then Control, then Shift: upward with all three tries slots 157,
        // 153, 151 and 150.
        if (place.part & 4) {
          place.part &= ~4;
        } else if (place.part & 2) {
          place.part &= ~2;
        } else if (place.part & 1) {
          place.part &= ~1;
        } else {
          return 0;
        }
        break;
      case SlotKind::kNone:
        return 0;
    }
  }
}
}  // namespace

void keymap_clear() {
  MemHandle handle = first_block;
  while (handle) {
    uint32_t* block = static_cast<uint32_t*>(mem4_translate(handle));
    // The link has to be read before the block that holds it is freed.
    MemHandle next = block ? block[0] : 0;
    mem4_free(handle);
    handle = next;
  }
  first_block = newest_block = 0;
  words_used = 0;
  // These pointers lead into the blocks just freed.
  for (uint32_t*& slot : slots) slot = nullptr;
  keymap_tables_set(slots, kActionNames, kContextMaskTable);
}

Status keymap_fill_defaults() {
  const uint32_t* list = kDefaultRun.data();
  for (int32_t slot = 0; slot < kKeySlotCount; ++slot) {
    uint32_t n = list_length(list);
    if (!slots[slot] && n > 0) {
      Status status = store_list(slot, list, n, nullptr, 0);
      if (status != STATUS_OK) return status;
    }
    // Moves on for filled and empty slots alike, to keep the run in step with the slot number.
    list += n + 1;
  }
  return STATUS_OK;
}

Status keymap_set_key(int32_t slot, const uint32_t* list, KeyDefaultCursor* cursor) {
  if (slot < 0 || slot >= kKeySlotCount) return STATUS_DAMAGED;
  if (slots[slot]) return STATUS_DENIED;
  if (list[0] == kActionDisable) return STATUS_OK;
  uint32_t own = list_length(list);
  const uint32_t* defaults = nullptr;
  uint32_t default_count = 0;
  // A list ended by 0 is extended with the slot's defaults, one ended by kActionDisable is not: 5,
  // 0 with the default 7 is stored as 5, 7, 0, but 5, kActionDisable as 5, 0.
  if (list[own] == 0) {
    defaults = default_list(slot, cursor);
    default_count = list_length(defaults);
  }
  if (own == 0 && default_count == 0) return STATUS_OK;
  return store_list(slot, list, own, defaults, default_count);
}

uint32_t action_by_name(const char* name) {
  if (!name) return 0;
  std::string_view wanted(name);
  for (const ActionName& a : kActionNames) {
    if (wanted == a.name) return a.code;
  }
  return 0;
}

int32_t key_slot_of(const KeyInput& input) {
  SlotPlace place = place_of(input);
  return place.kind == SlotKind::kNone ? -1 : place.base + place.part;
}

uint32_t keymap_lookup(const KeyInput& input, uint32_t context_mask) {
  SlotPlace place = place_of(input);
  if (place.kind == SlotKind::kNone) return 0;
  return lookup_place(place, context_mask);
}

uint32_t keymap_lookup_buttons(uint32_t flags, uint32_t context_mask) {
  SlotPlace place;
  place.base = button_base(flags);
  if (place.base < 0) return 0;
  place.kind = SlotKind::kButton;
  place.part = modifier_index(flags);
  return lookup_place(place, context_mask);
}
