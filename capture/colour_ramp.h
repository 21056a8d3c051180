// The hue strip the picture window's colour controls draw: six sectors of 256 hue steps from
// red through yellow, green, cyan, blue and magenta back towards red, spread over the width.
#pragma once
#include <cstdint>

constexpr int32_t kColourRampHue = 4;

// Fills width x height raw pixels (alpha 255) with the ramp of the kind; only the hue strip
// (kind 4) is drawn, other kinds fill with the colour.
void colour_ramp_draw(uint32_t* pixels, uint32_t colour, int32_t width, int32_t height, int32_t kind);
