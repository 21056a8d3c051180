// Field aspect names: a preset fraction answers its label; any other fraction is written as a
// ratio of 14-bit fixed-point numbers, width first for wide fields and height last for tall ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capture/field_aspect_name.h"
#include "capture/field_aspects.h"

namespace {

TEST(FieldAspectNameWritten, PresetsAnswerTheirLabelsAndOthersTheWrittenRatio) {
  const struct {
    uint32_t fraction;
    const char* name;
    int32_t index;
  } cases[] = {
      {37449, "TV 4:3", 5},
      {32767, "Square 1:1", 2},
      {46186, "DCP Scope 2.39:1", 14},
      {25032, "Golden ratio 1:1.618", 0},
      {32768, "1:1", 99},    // one above the square preset: written out
      {39322, "1.5:1", 99},  // 3 to 2
      {26214, "1:1.5", 99},  // 2 to 3
  };
  for (const auto& c : cases) {
    char buffer[kAspectNameSize] = {};
    int32_t index = -1;
    const std::string name = field_aspect_name(c.fraction, buffer, &index);
    EXPECT_EQ(name, c.name) << c.fraction;
    EXPECT_EQ(index, c.index) << c.fraction;
  }
  char buffer[kAspectNameSize];
  EXPECT_STREQ(field_aspect_name(41943, buffer, nullptr), "HDTV 16:9");
}

TEST(FieldAspectNameWritten, ExtremeFractionsStayWithinTheBuffer) {
  for (uint32_t f : {0u, 1u, 65535u, 65536u, 0xFFFFFFFFu}) {
    char buffer[kAspectNameSize];
    std::memset(buffer, 'x', sizeof buffer);
    const char* name = field_aspect_name(f, buffer, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_LT(std::strlen(name), 32u) << f;
  }
}

}  // namespace

TEST(AspectPresetSteps, ListsStepWrapAndIndex) {
  const struct {
    int32_t value, flags, expected;
  } cases[] = {
      {46186, 1, 25032},  // up from the last preset wraps to the first
      {25032, 0, 46186},  // down from the first wraps to the last
      {38000, 1, 38390},  // between presets: the next larger
      {38000, 0, 37913},
      {6, 6, 37913},      // direct lookup by the table index
      {7, 6, 38390},
      {15, 6, 0},         // no preset beyond the table
      {37449, 8, 5},
      {32768, 8, 99},
      {1000, 10, 99},     // no such width
      {1920, 10, 12},
      {1080, 12, 11},
      {700, 3, 720},      // widths: the next larger
      {4096, 3, 0},       // wraps to "Off"
      {600, 4, 576},      // heights: the next smaller
      {0, 4, 2160},       // wraps to the last
  };
  for (const auto& c : cases)
    EXPECT_EQ(aspect_size_preset_step(c.value, c.flags), c.expected) << c.value << " flags " << c.flags;
}
