// Field shapes: the 16-bit fraction w / (w + h) x 65536 of a frame, the 15 named shapes the
// dialogs offer (in ascending order) and their display names, the steps between them, and the
// shape of a width and height.
#pragma once
#include <cstdint>

constexpr int32_t kFieldAspectPresetCount = 15;
extern const int32_t kFieldAspectPresets[kFieldAspectPresetCount];
constexpr uint32_t kFieldAspectMin = 100, kFieldAspectMax = 65434;
constexpr uint32_t kFieldAspectNameSize = 64;

// The display name of a shape into name (kFieldAspectNameSize bytes): a preset's name, else the
// ratio as two numbers with the separator text between. index_out (may be null) gets the
// preset's index, 99 for none.
void field_aspect_name(uint32_t aspect, char* name, int32_t* index_out);
// Flag 1 the next larger preset (wrapping to the first), 0 the next smaller (wrapping to the
// last), 6 the preset of index value (the first beyond the table), 8 the index of a value (99
// when it is no preset).
int32_t aspect_size_preset_step(int32_t value, int32_t flags);
// The shape of a frame: (w x 65537 + h - 1) / (w + h) - 1 held to 100..65434; 0 when either
// side is 0.
uint32_t field_aspect_of_size(uint32_t width, uint32_t height);
