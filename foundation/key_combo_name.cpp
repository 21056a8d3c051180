// Key-combination names: the text of a ShortcutList from the key-name texts of the base set.
#include <string>

#include "foundation/shortcut_names.h"
#include "foundation/text_sets.h"
#include "foundation/text_string.h"

namespace {
// A key-name text; a language file without it gives the empty text.
const char* key_text(uint32_t number) {
  const char* text = base_text_by_id(number);
  return text ? text : "";
}

// The order of the texts is fixed and does not follow the bit values: m = 5 gives the Shift text,
// then the Opt text.
void add_modifiers(std::string& out, int m) {
  if (m & 2) out += key_text(kTextKeyCtrlPlus);
  if (m & 1) out += key_text(kTextKeyShiftPlus);
  if (m & 4) out += key_text(kTextKeyOptPlus);
}

// The name of one key slot, modifiers included.
void add_slot_name(std::string& out, int slot) {
  const char* shift = key_text(kTextKeyShiftPlus);
  if (slot <= 25) {
    out += char('A' + slot);
  } else if (slot <= 31) {
    // The name texts sit two numbers apart, so slot 27 takes kTextKeyEsc + 2.
    out += key_text(kTextKeyEsc + 2 * uint32_t(slot - 26));
  } else if (slot <= 63) {
    out += key_text(kTextKeyCtrlPlus);
    // What remains is a slot from 0 to 31, so the recursion goes one level deep: slot 34 gives the
    // Ctrl text and then C.
    add_slot_name(out, slot - 32);
  } else if (slot <= 67) {
    out += key_text(kTextKeyLeft + 2 * uint32_t(slot - 64));
  } else if (slot <= 71) {
    // Here the even slot of each pair is the shifted one; for Home and End below it is the odd
    // one.
    if (slot == 68 || slot == 70) out += shift;
    out += key_text(slot <= 69 ? kTextKeyPageUp : kTextKeyPageDown);
  } else if (slot <= 75) {
    if (slot == 73 || slot == 75) out += shift;
    out += key_text(slot <= 73 ? kTextKeyHome : kTextKeyEnd);
  } else if (slot <= 79) {
    out += shift;
    out += key_text(kTextKeyLeft + 2 * uint32_t(slot - 76));
  } else if (slot <= 89) {
    out += char('0' + slot - 80);
  } else if (slot <= 99) {
    out += key_text(kTextKeyNumpad);
    out += char('0' + slot - 90);
  } else if (slot <= 101) {
    out += key_text(slot == 100 ? kTextKeyPlus : kTextKeyMinus);
  } else if (slot <= 113) {
    out += "F" + std::to_string(slot - 101);
  } else if (slot <= 121) {
    // Slots 112 and 113 already gave F11 and F12 above, so this run starts at slot 114, which is
    // Shift with F3.
    out += shift;
    out += "F" + std::to_string(slot - 111);
  } else if (slot <= 123) {
    out += key_text(slot == 122 ? kTextKeyMultiply : kTextKeyDivide);
  } else if (slot <= 125) {
    if (slot == 125) out += key_text(kTextKeyCtrlPlus);
    out += key_text(kTextKeyInsert);
  } else if (slot < kKeySlotCount) {
    static const uint32_t kPointerNames[] = {kTextKeyMouseLeft, kTextKeyMouseRight,
                                             kTextKeyMouseMiddle, kTextKeyWheelUp,
                                             kTextKeyWheelDown};
    // Each button or wheel direction has eight slots: slot 139 lies 13 past 126, so 13 / 8 picks
    // the second name and 13 % 8 = 5 the Shift and Opt bits.
    add_modifiers(out, (slot - 126) % 8);
    out += key_text(kPointerNames[(slot - 126) / 8]);
  }
}

// Appends a piece whole when it fits with the terminator.
void append_whole(const std::string& piece, char* destination, uint32_t capacity,
                  uint32_t* used) {
  // A piece that does not fit is left out and used stays as it was, so a shorter piece after it
  // can still go in.
  if (*used + piece.size() + 1 > capacity) return;
  piece.copy(destination + *used, piece.size());
  *used += uint32_t(piece.size());
  // std::string::copy writes no terminator.
  destination[*used] = 0;
}
}  // namespace

void key_combo_name(ShortcutList list, char* destination, uint32_t capacity, int no_prefix) {
  if (capacity == 0) return;
  destination[0] = 0;
  if (list == 0) return;
  uint32_t used = 0;
  if (!no_prefix) {
    int count = 0;
    for (int shift = 24; shift >= 0; shift -= 8) count += ((list >> shift) & 0xFF) != 0;
    const char* prefix = key_text(count > 1 ? kTextKeyShortcuts : kTextKeyShortcut);
    used = uint32_t(text_copy_chars(prefix, destination, capacity) - destination);
  }
  bool first = true;
  bool after_range = false;
  for (int shift = 24; shift >= 0; shift -= 8) {
    uint8_t number = uint8_t(list >> shift);
    if (number == 0) continue;
    if (!first && !after_range) {
      append_whole(key_text(kTextKeySeparator), destination, capacity, &used);
    }
    first = false;
    after_range = number == kShortcutRangeMark;
    std::string piece;
    if (number == kShortcutRangeMark) {
      piece = key_text(kTextKeyRange);
    } else if (number <= kKeySlotCount) {
      // A list byte is the slot plus one, which leaves 0 free to mean an unused byte: byte 1 is
      // slot 0, the letter A.
      add_slot_name(piece, number - 1);
    } else if (number <= 230) {
      // Bytes 167 to 230 are slots 0 to 63 with Shift added: 199 is slot 32, so the texts are
      // Shift, Ctrl and A.
      piece = key_text(kTextKeyShiftPlus);
      add_slot_name(piece, number - 167);
    }
    append_whole(piece, destination, capacity, &used);
  }
}
