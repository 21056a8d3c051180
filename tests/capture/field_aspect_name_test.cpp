// Field shape names: the presets by their exact values, any other shape as its ratio with the
// narrower side written as 1 around the separator text.
#include <string>

#include "capture/field_aspect_name.h"
#include "tests/support/base_texts.h"

namespace {

class FieldAspectNames : public BaseTextsTest {};

TEST_F(FieldAspectNames, PresetsByNameOthersAsTheirRatio) {
  const struct {
    uint32_t aspect;
    const char* name;
    int32_t index;
  } cases[] = {
      {37449, "TV 4:3", 5},
      {32767, "Square 1:1", 2},
      {25032, "Golden ratio 1:1.618", 0},
      {46186, "DCP Scope 2.39:1", 14},
      {32768, "1:1", 99},
      {39322, "1.5:1", 99},
      {26214, "1:1.5", 99},
      {49152, "3:1", 99},
  };
  for (const auto& c : cases) {
    char buffer[kAspectNameSize];
    int32_t index = -1;
    EXPECT_EQ(std::string(field_aspect_name(c.aspect, buffer, &index)), c.name) << c.aspect;
    EXPECT_EQ(index, c.index) << c.aspect;
  }
}

}  // namespace
