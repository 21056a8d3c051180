// The context menu of the x-sheet window's side list (effects, a folder, or items), the commands
// its entries give, and the selection of items loaded into the scene's cell clipboard as runs.
#pragma once
#include <cstdint>

struct XsheetWindow;
struct MessageRecord;

// Which menu the side list opened last, and the entries it offered beyond the common ones.
enum SideMenuKind : uint8_t { kSideMenuNone, kSideMenuEffects, kSideMenuFolder, kSideMenuItems };
struct SideMenuState {
  SideMenuKind kind;
  bool mover_entry;  // "Adjust mover" offered
  bool save_entry;   // "Save item(s)" offered
  uint32_t enable;   // the grey bits: bit i greys entry i
  const char* texts[24];
};

// The context-menu press on the side list (the list's menu request): the list cursor moves to
// the row pressed and the menu opens at the pointer. True when it opened.
bool side_list_menu_open(XsheetWindow* window, MessageRecord* message);
// The menu's answer: the chosen entry becomes its command. True when the message was the side
// list menu's choice.
bool side_list_menu_choice(XsheetWindow* window, MessageRecord* message);
// The entry chosen (by index) in the menu last built.
void side_list_menu_answer(XsheetWindow* window, uint32_t index);
// The items of the selection range go into the scene's cell clipboard, one run a row in list
// order: a folder one frame of the empty cell, an item one frame of its id, a sound item as many
// frames as it lasts at the x-sheet's rate. Nothing without a range or an entry at its first row.
void clipboard_items_load(XsheetWindow* window);
// A numbered text of the side panel, or its English form where the catalogue has none.
const char* side_text(uint32_t id, const char* english);
// Entries of the side list's menus and of the item buttons' menus.
constexpr uint32_t kSideTextStepIntoFolder = 0x1001EA, kSideTextDeleteUnused = 0x1001EC, kSideTextUnifyIdenticals = 0x1001EE,
                   kSideTextEditItem = 0x1001F0, kSideTextEmptyItem = 0x1001F2, kSideTextEmptyItems = 0x1001F4,
                   kSideTextSaveItems = 0x1001F6;
// Hands a command of the window's gadgets (with the choice of its menu button) to its handler.
void xsheet_window_command_send(XsheetWindow* window, uint32_t code, uint32_t choice);
