// Field shapes beyond their names (capture/field_aspect_name.h): the steps between the preset
// shapes and the shape of a width and height.
#pragma once
#include <cstdint>

constexpr uint32_t kFieldAspectMin = 100, kFieldAspectMax = 65434;

// Flags bits 1-2 choose the list: 0 the preset fractions, 1 the standard frame widths, 2 the
// standard heights, 3 the preset fraction of index value (0 beyond the table). Bit 3 asks for the
// index of value in the list (99 when it is not in it); else bit 0 steps to the next larger entry
// (wrapping to the first), and without it to the next smaller one (wrapping to the last).
int32_t aspect_size_preset_step(int32_t value, int32_t flags);
// The shape of a frame held to 100..65434; 0 when either side is 0.
uint32_t field_aspect_of_size(uint32_t width, uint32_t height);
