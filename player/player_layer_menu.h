// The player's layer-list menu: a right click on a layer's row opens, at the pointer, "Level
// properties" (when the owner listens for picks), "Hide" or "Unhide", and with the "Original
// pictures" option "Original resolution" or "Cached resolution". The marks live in the level's
// flag word, so that the layers built again take them; a change drops the frame cache and has
// the layers built again and the frame shown again.
#pragma once
#include <cstdint>

#include "gui/button.h"
#include "gui/gadget_value.h"

struct MessageRecord;
struct PlayerWindow;

// The level's player marks: hidden in the player, shown from its original pictures.
constexpr uint32_t kLevelPlayerHidden = 0x20000;
constexpr uint32_t kLevelPlayerOriginal = 0x80000;

constexpr int kLayerMenuEntries = 4;

struct PlayerLayerMenu {
  ButtonGadget popup;  // the window's popup menu
  GadgetValue value;   // its choice is the entry chosen
  const char* texts[kLayerMenuEntries + 1];
  uint8_t actions[kLayerMenuEntries];
  int32_t count;
  int32_t row;  // the row the open menu acts on, -1 none
};

// Binds the menu to the player's window and lets the layer list report its right clicks; after
// the list is built.
void player_layer_menu_bind(PlayerWindow* player);
// Unbinds it before the gadgets are released.
void player_layer_menu_release(PlayerWindow* player);
// A change notice of the window: the list's menu request opens the menu (nothing while playing
// or on a row without a layer), the menu's own notice carries out the entry chosen. Answers
// whether the notice was the menu's; the list's report after a menu closed without a choice is
// not, so that the frame is shown with the row as any click on it does.
bool player_layer_menu_message(PlayerWindow* player, MessageRecord* message);
