// Field shapes: presets, names, steps and the shape of a size.
#include "capture/field_aspects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/message_texts.h"
#include "foundation/number_text.h"

namespace {

constexpr uint32_t kTextRatioSeparator = 8832;

const char* const kPresetNames[kFieldAspectPresetCount] = {
    "Golden ratio 1:1.618", "Paper (A4) 1:1.41", "Square 1:1",         "Super35 24.69:18.67",
    "16mm 9.7:7.3",         "TV 4:3",            "35mm 21:15.3",       "Paper (A4) 1.41:1",
    "Golden ratio 1.618:1", "European 1.66:1",   "Super16 12.52:7.42", "HDTV 16:9",
    "DCP Flat 1.85:1",      "DCP Full 1.896:1",  "DCP Scope 2.39:1"};

}  // namespace

const int32_t kFieldAspectPresets[kFieldAspectPresetCount] = {
    25032, 27145, 32767, 37317, 37394, 37449, 37913, 38390, 40503, 40898, 41148, 41943, 42540, 42908, 46186};

int32_t aspect_size_preset_step(int32_t value, int32_t flags) {
  const int32_t* t = kFieldAspectPresets;
  const int32_t n = kFieldAspectPresetCount;
  switch (flags) {
    case 1:
      for (int32_t i = 0; i < n; ++i)
        if (t[i] > value) return t[i];
      return t[0];
    case 0:
      for (int32_t i = n; i-- > 0;)
        if (t[i] < value) return t[i];
      return t[n - 1];
    case 6:
      return value >= 0 && value < n ? t[value] : t[0];
    case 8:
      for (int32_t i = 0; i < n; ++i)
        if (t[i] == value) return i;
      return 99;
    default:
      return value;
  }
}

void field_aspect_name(uint32_t aspect, char* name, int32_t* index_out) {
  const int32_t index = aspect_size_preset_step(int32_t(aspect), 8);
  if (index_out) *index_out = index;
  if (index != 99) {
    std::snprintf(name, kFieldAspectNameSize, "%s", kPresetNames[index]);
    return;
  }
  // w : h as (w / h) : 1, both with 14 fraction bits.
  const uint32_t f = std::clamp<uint32_t>(aspect, 1, 65535);
  const uint32_t ratio = uint32_t(std::min<uint64_t>(uint64_t(f) * 16384 / (65536 - f), 0xFFFFFFFFu));
  char first[24], second[24];
  fixed_to_text(ratio, 14, first);
  fixed_to_text(16384, 14, second);
  const char* separator = message_text_or_empty(kTextRatioSeparator);
  std::snprintf(name, kFieldAspectNameSize, "%s%s%s", first, separator[0] ? separator : ":", second);
}

uint32_t field_aspect_of_size(uint32_t width, uint32_t height) {
  if (!width || !height) return 0;
  const uint64_t c = (uint64_t(width) * 65537 + height - 1) / (uint64_t(width) + height) - 1;
  return uint32_t(std::clamp<uint64_t>(c, kFieldAspectMin, kFieldAspectMax));
}
