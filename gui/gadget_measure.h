// Measures shared by the gadget kinds: lengths converted between horizontal and vertical pixels
// by the display's pixel aspect, the extent of numbered texts, and the outer rect of a
// button-like face around a text.
#pragma once
#include <cstdint>

#include "foundation/rect.h"

// Set by the gadget module's start from the display geometry (1/256 mm per pixel).
void gui_pixel_aspect_set(int32_t pixel_width, int32_t pixel_height);
int32_t gui_pixel_width();
int32_t gui_pixel_height();
// A horizontal length in vertical pixels, and a vertical length in horizontal pixels.
int32_t gui_scale(int32_t n);
int32_t gui_unscale(int32_t n);

// Text id bit: the text comes from the help set 'HELP'; bit 0x1: drawn unconverted.
constexpr uint32_t TEXT_ID_HELP = 0x10000000;
// Grows rect to hold the ink extent of text id (a missing or empty text leaves it alone).
void text_id_extent(uint32_t id, Rect* rect);
// Grows a text rect into the outer rect of a button-like face of the code.
void theme_rect_outset(uint32_t code, Rect* rect);
