// Colours by theme code: the GUI configuration names colours for theme codes, the codes it
// leaves open are derived (lighter and darker edges, inherited roles), and at display start the
// colour list is allocated on the server, with a colour ramp and a palette on displays of up to
// 8 bits and a colormap of its own when the default one is full.
#pragma once
#include <cstdint>

#include "display/x11_types.h"

constexpr uint32_t THEME_CODES = 3424;
constexpr int32_t COLOUR_LIST_SIZE = 3424;

// 0, or 1004 when the server has no colour of that name.
Status theme_colour_set(uint32_t code, const char* name, uint32_t fallback);
void colours_allocate();

// The pixel of a code's colour after allocation, and its XftColor (none without Xft).
unsigned long theme_colour_pixel(uint32_t code);
XftColor* theme_colour_xft(uint32_t code);

// The red, green and blue of a code's colour (16 bits each); false when it has none.
bool theme_colour_rgb(uint32_t code, uint16_t rgb[3]);

// The allocated colour nearest to red, green and blue (16 bits each), and whether the pixel is
// one of the list's with its colour; for drawing blends on displays with a colormap.
unsigned long colour_nearest_pixel(uint16_t red, uint16_t green, uint16_t blue);
bool colour_of_pixel(unsigned long pixel, uint16_t rgb[3]);

// Empties the colour list and unsets every code (display_open).
void theme_colours_reset();
// Frees the allocated colours, the own colormap and the XftColors (display_resources_free).
void theme_colours_free();
int32_t colour_list_count();
