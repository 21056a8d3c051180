// Field shapes beyond their names (capture/field_aspect_name.h): the steps between the preset
// shapes and the shape of a width and height.
#pragma once
#include <cstdint>

constexpr uint32_t kFieldAspectMin = 100, kFieldAspectMax = 65434;

// Flag 1 the next larger preset (wrapping to the first), 0 the next smaller (wrapping to the
// last), 6 the preset of index value (the first beyond the table), 8 the index of a value (99
// when it is no preset).
int32_t aspect_size_preset_step(int32_t value, int32_t flags);
// The shape of a frame held to 100..65434; 0 when either side is 0.
uint32_t field_aspect_of_size(uint32_t width, uint32_t height);
