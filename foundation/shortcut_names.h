// Shortcut lookup and key-combination names: the reverse of the key map. Given an action and a
// window's context mask it finds the key slots that trigger the action there, packed into a
// ShortcutList, and names them in the user's language (Shortcut: Ctrl+S) from the key-name texts
// of the base text set.
#pragma once
#include <cstdint>

#include "foundation/key_map.h"

// Up to four numbers, one a byte, the first in the most significant byte; a zero byte is
// empty. 1-166: key slot + 1; 167-230: key slot 0-63 held with Shift; 255: range mark.
using ShortcutList = uint32_t;

constexpr uint32_t kShortcutShiftForm = 0x200;  // in an action code: ask for the Shift forms
constexpr uint8_t kShortcutRangeMark = 255;

// Key-name texts of the base set.
constexpr uint32_t kTextKeyShortcut = 65792;
constexpr uint32_t kTextKeyShortcuts = 65794;
constexpr uint32_t kTextKeySeparator = 65796;
constexpr uint32_t kTextKeyRange = 65798;
constexpr uint32_t kTextKeyShiftPlus = 65808;
constexpr uint32_t kTextKeyCtrlPlus = 65810;
constexpr uint32_t kTextKeyAltPlus = 65812;
constexpr uint32_t kTextKeyOptPlus = 65814;
constexpr uint32_t kTextKeyMouseLeft = 65816;
constexpr uint32_t kTextKeyMouseRight = 65818;
constexpr uint32_t kTextKeyMouseMiddle = 65820;
constexpr uint32_t kTextKeyWheelUp = 65822;
constexpr uint32_t kTextKeyWheelDown = 65824;
constexpr uint32_t kTextKeyEsc = 65826;
constexpr uint32_t kTextKeyPageUp = 65840;
constexpr uint32_t kTextKeyPageDown = 65842;
constexpr uint32_t kTextKeyLeft = 65856;
constexpr uint32_t kTextKeyHome = 65864;
constexpr uint32_t kTextKeyEnd = 65868;
constexpr uint32_t kTextKeyNumpad = 65872;
constexpr uint32_t kTextKeyPlus = 65874;
constexpr uint32_t kTextKeyMinus = 65876;
constexpr uint32_t kTextKeyMultiply = 65878;
constexpr uint32_t kTextKeyDivide = 65880;
constexpr uint32_t kTextKeyInsert = 65882;

// Called by the key map each time it is cleared.
void keymap_tables_set(uint32_t* const* slot_table, const ActionName* action_names,
                       const ContextMaskRow* context_masks);
const ActionName* keymap_action_names();
const ContextMaskRow* keymap_context_masks();

ShortcutList shortcut_lookup(uint32_t action, uint32_t context_mask);
ShortcutList shortcut_lookup_merged(uint32_t first, uint32_t second, uint32_t context_mask);
// The numbers of both lists in one, the first list's first (at most four in all).
ShortcutList shortcut_list_merge(ShortcutList first, ShortcutList second);
ShortcutList shortcut_lookup_marked(uint32_t first, uint32_t last, uint32_t context_mask);

// Writes the text of a list, always terminated within the capacity; the name of one slot is
// written whole or not at all.
void key_combo_name(ShortcutList list, char* destination, uint32_t capacity, int no_prefix);
