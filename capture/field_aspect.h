// Field aspects: the preset fractions (width / (width + height) x 65536) with their labels, and
// the display name of a fraction: its preset's label, or the ratio written out.
#pragma once
#include <cstdint>

constexpr int32_t kFieldAspectPresetCount = 15;
extern const int32_t kFieldAspectPresets[kFieldAspectPresetCount];
extern const char* const kFieldAspectLabels[kFieldAspectPresetCount];
constexpr int32_t kFieldAspectNoPreset = 99;

struct FieldAspectChoice {
  const char* const* labels;
  int32_t index;  // the preset, or kFieldAspectNoPreset
};

// The label of the fraction's preset, or `buffer` holding the ratio as two numbers of 14-bit
// fixed point around ":" (room for 32 bytes). `out`, when given, gets the label list and the
// preset's index.
const char* field_aspect_name(uint32_t fraction, char* buffer, FieldAspectChoice* out);
