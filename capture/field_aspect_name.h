// The display names of field shapes (width / (width + height) as a 16-bit fraction): the named
// presets of paper, film and video formats, else the ratio written as two numbers around the
// separator text.
#pragma once
#include <cstdint>

constexpr int32_t kAspectPresetCount = 15;
// The presets in ascending order.
extern const int32_t kAspectPresets[kAspectPresetCount];

// Room of a written ratio: two fixed-point numbers and the separator.
constexpr uint32_t kAspectNameSize = 48;
// The preset's name, else the ratio written into the buffer (kAspectNameSize bytes). The index
// (when given) receives the preset's index, 99 for none.
const char* field_aspect_name(uint32_t aspect, char* buffer, int32_t* index);
