// The colour ramps of the side panel: the bars under the seven colour sliders that show what the
// slider would make of the current colour at each position, and the fields their popups show.
// The renderer writes opaque pixels; the look draws a ramp over a ramp button's face.
#pragma once
#include <cstdint>

#include "gui/button.h"

struct PictureWindow;

// Ramp types: rows 0 alpha, 1 red, 2 green, 3 blue, 4 hue, 5 saturation, 6 value; the fields of
// the popups are the same types plus 8. Types 5, 6, 13 and 14 take hue << 16 | saturation << 8 |
// value (hue 0..359, the others 0..100); the others an ARGB colour.
enum ColourRampType : int32_t {
  kRampAlpha = 0,
  kRampRed = 1,
  kRampGreen = 2,
  kRampBlue = 3,
  kRampHue = 4,
  kRampSaturation = 5,
  kRampValue = 6,
  kRampField = 8,
};

// Writes a ramp of width x height into buffer (width words a row). The row types write one row
// and, when the ramp is higher than one row, the row-repeat word height + 32766 after it, so the
// buffer is a run-coded picture; the field types write every row.
void colour_ramp_render(uint32_t* buffer, uint32_t colour, int32_t width, int32_t height, int32_t type);

// The face drawer of one ramp button: the button's face shows the ramp of the window's present
// colour inside its frame.
struct ColourRampLook {
  FaceDrawer drawer;  // first: the button hands the drawer back
  PictureWindow* window;
  int32_t type;
  uint32_t popup_colour;  // the colour the field of the open pop-up shows
};
void colour_ramp_look_init(ColourRampLook* look, PictureWindow* window, int32_t type);
// Makes a ramp button a pad: a press opens the ramp's field above it, its bottom row (the
// colour itself) under the pointer, and every move in the field reports the pad position.
void colour_ramp_pad_set(ButtonGadget* button);
// The field's place for a ramp of width x height (the pop-up's inner rect relative to the
// ramp's top left): the ramp's width, as high as gui_scale of that width but at least 30
// pixels, its bottom at half the ramp's height.
Rect colour_ramp_field_place(int32_t width, int32_t height);
// The colour a ramp of this type shows for the window's sliders.
uint32_t colour_ramp_colour(const PictureWindow* window, int32_t type);
