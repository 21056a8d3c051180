// What follows a change of the current colour, the current colour slot or the colour page: the
// shadow-mask colours handed to the level window, the slot's button redrawn and, with palette
// coupling on, the colour written into the current palette at the colour list's row, and the
// colour section laid out again.
#pragma once
#include <cstdint>

struct PictureWindow;

// Request bits of picture_colour_changed.
constexpr uint32_t kColourRelayout = 0x1;    // the colour section laid out again
constexpr uint32_t kColourSlotRedraw = 0x2;  // the slot's button redrawn, palette coupling
constexpr uint32_t kColourShadow = 0x4;      // the shadow-mask colours to the level window
constexpr uint32_t kColourEdited = kColourSlotRedraw | kColourShadow;

void picture_colour_changed(PictureWindow* window, uint32_t request);
