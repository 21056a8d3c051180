// The key map: which named action a key, mouse button or wheel step means in a window. Each of
// the 166 key slots (keyboard keys, the three buttons and the two wheel directions, with their
// modifier combinations) holds a list of action codes in order of preference; a window asks with
// its context mask (the context bits of the actions it understands) and gets the first action of
// the slot it understands, or the first context-free one. The same tables name the keys of an
// action in tips, menus and the help manual.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// An action code below 256 needs no context; above, it is one context bit (0x100 and up) plus
// a number within that context. kActionDisable ends a key list and replaces the defaults.
constexpr uint32_t kActionDisable = 0xFFFFFFFFu;
constexpr int kActionNameCount = 332;
constexpr int kKeySlotCount = 166;
constexpr uint32_t kKeyListWords = 1000;  // words of lists one key-map block holds

struct ActionName {
  const char* name;
  uint32_t code;
};

// A row of the context mask table: the window context mask that goes with actions that carry
// all the context bits of the row.
struct ContextMaskRow {
  uint32_t context_bits;
  uint32_t window_mask;
};

extern const ActionName* const kActionNameTable;   // kActionNameCount entries
extern const ContextMaskRow kContextMaskTable[];   // ended by a zero row

// Key codes of the input messages as far as the key map needs them. Letters A-Z are 0-25
// (32-57 with Control), digits from text 128-137, keypad digits 138-147, keypad plus and minus
// 148 and 149, F1-F10 150-159, F11-F20 and the shifted F-keys 160-169.
constexpr uint8_t kKeyEscape = 26;
constexpr uint8_t kKeyReturn = 27;
constexpr uint8_t kKeySpace = 28;
constexpr uint8_t kKeyTab = 29;
constexpr uint8_t kKeyBackspace = 30;
constexpr uint8_t kKeyDelete = 31;
constexpr uint8_t kKeyControlA = 32;
constexpr uint8_t kKeyMouseButton = 102;
constexpr uint8_t kKeyInsert = 106;  // also Shift with Tab
constexpr uint8_t kKeyLeft = 112;
constexpr uint8_t kKeyDigit0 = 128;
constexpr uint8_t kKeyF1 = 150;
constexpr uint8_t kKeyWheel = 176;
constexpr uint8_t kKeyNone = 255;

// Flags of an input message that the key map reads.
constexpr uint32_t kInputShift = 0x1;
constexpr uint32_t kInputControl = 0x4;
constexpr uint32_t kInputAlt = 0x8;
constexpr uint32_t kInputLeftButton = 0x100;
constexpr uint32_t kInputRightButton = 0x200;
constexpr uint32_t kInputMiddleButton = 0x400;

// The part of a key or button message the key map looks at.
struct KeyInput {
  uint8_t key_code;   // kKeyNone when the key has no code
  uint8_t character;  // the typed character, for '*' and '/' of the keypad
  int16_t count;      // wheel steps, signed
  uint32_t flags;     // modifiers and buttons
};

// Where keymap_set_key found the previous slot's defaults in the default run.
struct KeyDefaultCursor {
  uint32_t position;
  int32_t slot;
};

void keymap_clear();
Status keymap_fill_defaults();
Status keymap_set_key(int32_t slot, const uint32_t* list, KeyDefaultCursor* cursor);
uint32_t action_by_name(const char* name);
uint32_t keymap_lookup(const KeyInput& input, uint32_t context_mask);
uint32_t keymap_lookup_buttons(uint32_t flags, uint32_t context_mask);

// The slot an input falls into before any modifier is dropped; -1 when it has none.
int32_t key_slot_of(const KeyInput& input);
