// Field aspect presets and names.
#include "capture/field_aspect.h"

#include <cstring>

#include "foundation/number_text.h"

// Entry i belongs to label i of kFieldAspectLabels, so both tables must change together; 16:9 is
// stored as 65536 x 16 / 25 = 41943.
const int32_t kFieldAspectPresets[kFieldAspectPresetCount] = {
    25032, 27145, 32767, 37317, 37394, 37449, 37913, 38390,
    40503, 40898, 41148, 41943, 42540, 42908, 46186};

const char* const kFieldAspectLabels[kFieldAspectPresetCount] = {
    "Golden ratio 1:1.618", "Paper (A4) 1:1.41",    "Square 1:1",
    "Super35 24.69:18.67",  "16mm 9.7:7.3",         "TV 4:3",
    "35mm 21:15.3",         "Paper (A4) 1.41:1",    "Golden ratio 1.618:1",
    "European 1.66:1",      "Super16 12.52:7.42",   "HDTV 16:9",
    "DCP Flat 1.85:1",      "DCP Full 1.896:1",     "DCP Scope 2.39:1"};

// Only an exact match yields a label, and the buffer then stays untouched, so callers must use the
// returned pointer.
const char* field_aspect_name(uint32_t f, char* buffer, FieldAspectChoice* out) {
  if (out) {
    out->labels = kFieldAspectLabels;
    out->index = kFieldAspectNoPreset;
  }
  for (int32_t i = 0; i < kFieldAspectPresetCount; ++i) {
    if (uint32_t(kFieldAspectPresets[i]) != f) continue;
    if (out) out->index = i;
    return kFieldAspectLabels[i];
  }
  constexpr uint64_t kOne = 16384;
  uint64_t width = kOne, height = kOne;
  // The shorter side stays 1.0 (16384): 49152 gives width 49152 x 16384 / 16384, or 3.0. Fractions
  // of 0 or from 65536 up saturate instead of dividing by zero or wrapping.
  if (f > 32767) width = f < 65536 ? uint64_t(f) * kOne / (65536 - uint64_t(f)) : 0xFFFFFFFFu;
  else height = f > 0 ? (65536 - uint64_t(f)) * kOne / f : 0xFFFFFFFFu;
  uint32_t n = fixed_to_text(uint32_t(width), 14, buffer);
  buffer[n++] = ':';
  fixed_to_text(uint32_t(height), 14, buffer + n);
  return buffer;
}
