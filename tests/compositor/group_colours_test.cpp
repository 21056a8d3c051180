// Tint and dark colours of a layer from its groups' colour tables.
#include <gtest/gtest.h>

#include "compositor/group_colours.h"

#include <cstring>
#include <memory>

namespace {

// Checks the colours a set of groups gives a layer, packed as red, green and blue in the low 24
// bits. The tests write first and second values for their groups into a zeroed entry, pass a bit
// mask of groups with a weight, and compare the result with products worked out here. Weight 255
// takes the first values and 0 the second.
struct Records {
  std::unique_ptr<CompositorEntry> entry = std::make_unique<CompositorEntry>();
  ColumnLayer layer{};
  Records() { std::memset(static_cast<void*>(entry.get()), 0, sizeof *entry); }
  // First and second values of group g in the red, green and blue colour tables.
  void colour(int g, uint8_t first[3], uint8_t second[3]) {
    for (int c = 0; c < 3; ++c) {
      // A channel's table holds first values at g and second ones at g + 128, so g must stay below
      // 128; group 100 in green uses 356 and 484.
      entry->effects.colour_values[256 * c + g] = first[c];
      entry->effects.colour_values[256 * c + g + 128] = second[c];
    }
  }
};

// Adding 127 rounds to nearest: 200 by 128 is (25600 + 127) / 255 = 100.
uint32_t product(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

}  // namespace

TEST(GroupColours, TheTintIsMultipliedByEveryGroupOfTheSet) {
  Records r;
  r.layer.tint[0] = 200, r.layer.tint[1] = 100, r.layer.tint[2] = 255;
  uint8_t a1[3] = {255, 128, 0}, a2[3] = {10, 20, 30};
  uint8_t b1[3] = {128, 255, 255}, b2[3] = {0, 0, 0};
  r.colour(5, a1, a2);
  r.colour(100, b1, b2);
  // Group 100 is bit 4 of word 3, as 100 = 3 * 32 + 4.
  const uint32_t groups[4] = {1u << 5, 0, 0, 1u << 4};
  const uint32_t red = product(product(200, 255), 128), green = product(product(100, 128), 255);
  EXPECT_EQ(layer_group_colour(r.entry.get(), &r.layer, groups, 255), red << 16 | green << 8 | 0);
  // Weight 0 takes the second values; a zero entry gives 0 whatever the start.
  EXPECT_EQ(layer_group_colour(r.entry.get(), &r.layer, groups, 0), 0u);
  // A group outside the set changes nothing.
  const uint32_t only5[4] = {1u << 5, 0, 0, 0};
  EXPECT_EQ(layer_group_colour(r.entry.get(), &r.layer, only5, 255),
            product(200, 255) << 16 | product(100, 128) << 8 | 0);
  const uint32_t none[4] = {0, 0, 0, 0};
  EXPECT_EQ(layer_group_colour(r.entry.get(), &r.layer, none, 77), 200u << 16 | 100u << 8 | 255);
}

TEST(GroupColours, AMiddleWeightLiesHalfwayBetweenTheTwoProducts) {
  Records r;
  r.layer.tint[0] = r.layer.tint[1] = r.layer.tint[2] = 255;
  uint8_t first[3] = {255, 0, 200}, second[3] = {55, 255, 200};
  r.colour(2, first, second);
  const uint32_t groups[4] = {4, 0, 0, 0};
  // Red is about 55 + 200 * 128 / 255 = 155; blue is 200 at both ends, so it must come out exact.
  const uint32_t c = layer_group_colour(r.entry.get(), &r.layer, groups, 128);
  EXPECT_NEAR(int(c >> 16 & 0xFF), 155, 1);
  EXPECT_NEAR(int(c >> 8 & 0xFF), 127, 1);
  EXPECT_EQ(c & 0xFF, 200u);
}

TEST(GroupColours, TheDarkColourStartsFromWhite) {
  Records r;
  for (int c = 0; c < 3; ++c) {
    r.entry->effects.dark_values[256 * c + 7] = uint8_t(60 * (c + 1));
    r.entry->effects.dark_values[256 * c + 7 + 128] = 255;
  }
  const uint32_t groups[4] = {1u << 7, 0, 0, 0};
  EXPECT_EQ(layer_group_dark_colour(r.entry.get(), groups, 255), 60u << 16 | 120u << 8 | 180);
  EXPECT_EQ(layer_group_dark_colour(r.entry.get(), groups, 0), 0xFFFFFFu);
}
