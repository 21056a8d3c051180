// Field shape names: the presets by exact value, other shapes as "w:h" with the shorter side 1.
#include "capture/field_aspect_name.h"

#include <cstdio>

#include "files/message_texts.h"
#include "foundation/number_text.h"

const int32_t kAspectPresets[kAspectPresetCount] = {25032, 27145, 32767, 37317, 37394,
                                                    37449, 37913, 38390, 40503, 40898,
                                                    41148, 41943, 42540, 42908, 46186};

namespace {

constexpr const char* kPresetNames[kAspectPresetCount] = {
    "Golden ratio 1:1.618", "Paper (A4) 1:1.41", "Square 1:1",         "Super35 24.69:18.67",
    "16mm 9.7:7.3",         "TV 4:3",            "35mm 21:15.3",       "Paper (A4) 1.41:1",
    "Golden ratio 1.618:1", "European 1.66:1",   "Super16 12.52:7.42", "HDTV 16:9",
    "DCP Flat 1.85:1",      "DCP Full 1.896:1",  "DCP Scope 2.39:1"};

constexpr uint32_t kSeparatorText = 8832;
constexpr uint32_t kFractionBits = 14;

}  // namespace

const char* field_aspect_name(uint32_t aspect, char* buffer, int32_t* index) {
  for (int32_t i = 0; i < kAspectPresetCount; ++i) {
    if (uint32_t(kAspectPresets[i]) == aspect) {
      if (index) *index = i;
      return kPresetNames[i];
    }
  }
  if (index) *index = 99;
  // The wider side over the narrower one, which is written as 1.
  const uint64_t w = aspect > 0xFFFF ? 0xFFFF : (aspect ? aspect : 1);
  const uint64_t h = 0x10000 - w;
  const uint64_t one = uint64_t(1) << kFractionBits;
  const uint64_t first = w >= h ? w * one / h : one;
  const uint64_t second = w >= h ? one : h * one / w;
  char a[24], b[24];
  fixed_to_text(uint32_t(first), kFractionBits, a);
  fixed_to_text(uint32_t(second), kFractionBits, b);
  // The separator is the text's first byte; ":" while no texts are loaded.
  const char* separator = message_text_or_empty(kSeparatorText);
  std::snprintf(buffer, kAspectNameSize, "%s%c%s", a, separator[0] ? separator[0] : ':', b);
  return buffer;
}
