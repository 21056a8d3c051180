// The "Item:" input of the x-sheet window: a middle-button paste into it enters the item into the
// cursor cell, a confirmed name enters it into the cursor cell (or, on the Actions page, creates
// the item when the name is new). The cell operations and item commands it ends in are reached
// through a table of operations, which tests may replace to watch the words.
#pragma once
#include <cstdint>

struct XsheetWindow;
struct MessageRecord;

struct XsheetWindowOperations {
  // The cell operation word (enter, paste, step into a folder ...) of the window's active table.
  void (*cell_operation)(XsheetWindow* window, uint32_t word);
  // The cell mark and search word.
  void (*mark_search)(XsheetWindow* window, uint32_t word);
  // The item command word (new, load, save, revert ... of the side list's items).
  void (*item_command)(XsheetWindow* window, uint32_t word);
};
// Null entries tell the user that the operation is not available yet.
extern XsheetWindowOperations g_xsheet_operations;

// The operation words the input gives.
constexpr uint32_t kItemOpEnterText = 0x2, kItemOpPasteEmpty = 0x83, kItemOpPasteItem = 0x103,
                   kItemCommandCreate = 0x4110, kOpMarkSearch = 0x2000;

// The "Item:" input's change notice (command 135).
void item_input_command(XsheetWindow* window, MessageRecord* message);
// The words reach the hooks (or the notice that they are not available yet).
void xsheet_cell_operation_run(XsheetWindow* window, uint32_t word);
void xsheet_item_command_run(XsheetWindow* window, uint32_t word);
