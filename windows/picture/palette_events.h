// The palette page's gadgets: the entry list (palette scopes, their palettes and the picture's
// sublayers) with its context menu, the colour list, and the buttons that make, load, rename,
// delete, save and update palettes and change or duplicate sublayers, with the sublayer opacity,
// "Coupling", "Short list" and the drawing sublayer's menu.
#pragma once
#include <cstdint>

struct MessageRecord;
struct PictureWindow;

// The entry list's context menu while it is open, and the sublayer row the opacity acts on.
struct EntryMenu {
  bool open;
  int32_t row;          // the row it was opened for
  const char* items[6]; // null-ended
  int32_t entry_row;    // the current sublayer row of the entry list (0 none)
};

// The number of the entry list menu's answer.
constexpr uint32_t kEntryMenuCode = 99;

// Handles a gadget message of the palette page (the code is its gadget's); false for others.
bool palette_event(PictureWindow* window, MessageRecord* message, uint32_t code);
