// The item commands of the x-sheet window: new items and folders, emptying, deleting, deleting the
// unused items, unifying identical items and the key and status marks, on the side list's range
// or its selected entry in the shown folder. Emptying an item and making a new item over an
// existing one cannot be undone, so both ask first.
#pragma once
#include <cstdint>

#include "scene/object_store.h"

struct XsheetWindow;

// The item command word of an item button's command and chosen menu entry (0: the caption), with
// the alt modifiers; 0 when the command has none. The status of the Mark entries 4 to 11 is
// carried in bits 16 to 18, the alternative press of Save item (the item's own name offered) in
// bit 16.
uint32_t item_command_word(uint32_t code, uint32_t choice, bool alt, bool alt2);
void item_command_run(XsheetWindow* window, uint32_t word);
constexpr uint32_t kItemSaveByName = 0x10000;

// Texts of the two questions.
constexpr uint32_t kTextNewOverExisting = 0x200086, kTextEmptyItems = 0x200088;
// The questions' answer that goes on (the first button, "Cancel", is the default).
constexpr int32_t kItemAnswerGo = 2;

