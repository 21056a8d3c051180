// The "Item:" input of the x-sheet window: a middle-button paste into it enters the item into the
// cursor cell, a confirmed name enters it into the cursor cell (or, on the Actions page, creates
// the item when the name is new), through the window's cell operations and item commands.
#pragma once
#include <cstdint>

struct XsheetWindow;
struct MessageRecord;

// The operation words the input gives.
constexpr uint32_t kItemOpEnterText = 0x2, kItemOpPasteEmpty = 0x83, kItemOpPasteItem = 0x103,
                   kItemCommandCreate = 0x4110, kOpMarkSearch = 0x2000;

// The "Item:" input's change notice (command 135).
void item_input_command(XsheetWindow* window, MessageRecord* message);
