// Theme colours: named colours, derived edges and inherited roles, allocation on the server.
#include "tests/display/display_test_support.h"

#include <array>

#include "display/draw_target.h"

namespace {

class ThemeColoursTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    ASSERT_EQ(display_open(0), 0);
  }
  std::array<uint16_t, 3> rgb(uint32_t code) {
    std::array<uint16_t, 3> c{};
    EXPECT_TRUE(theme_colour_rgb(code, c.data())) << std::hex << code;
    return c;
  }
};

using RGB = std::array<uint16_t, 3>;

TEST_F(ThemeColoursTest, UnknownNameAnswers1004) {
  EXPECT_EQ(theme_colour_set(0x80, "no-such-colour-name", 0), 1004);
  EXPECT_EQ(theme_colour_set(0x80, "#0080ff", 0), 0);
}

TEST_F(ThemeColoursTest, LightAndDarkEdges) {
  ASSERT_EQ(theme_colour_set(0x80, "rgb:0000/8000/ffff", 0), 0);
  ASSERT_EQ(theme_colour_set(0x84, nullptr, 0), 0);
  ASSERT_EQ(theme_colour_set(0x85, nullptr, 0), 0);
  ASSERT_EQ(theme_colour_set(0x86, nullptr, 0), 0);
  ASSERT_EQ(theme_colour_set(0x87, nullptr, 0), 0);
  EXPECT_EQ(rgb(0x84), (RGB{32768, 49152, 65535}));
  EXPECT_EQ(rgb(0x86), (RGB{0, 16384, 32767}));
  EXPECT_EQ(rgb(0x85), rgb(0x84));
  EXPECT_EQ(rgb(0x87), rgb(0x86));
  // A white face keeps a light edge that can be seen.
  ASSERT_EQ(theme_colour_set(0xA0, "white", 0), 0);
  ASSERT_EQ(theme_colour_set(0xA4, nullptr, 0), 0);
  EXPECT_NE(rgb(0xA4), (RGB{65535, 65535, 65535}));
}

TEST_F(ThemeColoursTest, FixedBlackAndWhiteCodes) {
  for (uint32_t code : {1u, 8u}) {
    ASSERT_EQ(theme_colour_set(code, nullptr, 0), 0);
    EXPECT_EQ(rgb(code), (RGB{0, 0, 0}));
  }
  for (uint32_t code : {0u, 9u, 10u, 11u}) {
    ASSERT_EQ(theme_colour_set(code, nullptr, 0), 0);
    EXPECT_EQ(rgb(code), (RGB{65535, 65535, 65535}));
  }
}

TEST_F(ThemeColoursTest, DialogEdgeTakesTheWindowEdgeWhenTheBasesAgree) {
  ASSERT_EQ(theme_colour_set(0x80, "gray50", 0), 0);
  ASSERT_EQ(theme_colour_set(0x84, "red", 0), 0);
  ASSERT_EQ(theme_colour_set(0x90, "gray50", 0), 0);
  ASSERT_EQ(theme_colour_set(0x94, nullptr, 0), 0);
  EXPECT_EQ(rgb(0x94), (RGB{65535, 0, 0}));
  ASSERT_EQ(theme_colour_set(0xB0, "blue", 0), 0);
  ASSERT_EQ(theme_colour_set(0xA0, "gray50", 0), 0);
  ASSERT_EQ(theme_colour_set(0xB4, nullptr, 0), 0);  // bases differ: derived from its own base
  EXPECT_EQ(rgb(0xB4), (RGB{32768, 32768, 65535}));
}

TEST_F(ThemeColoursTest, FallbackOfTheSameEdgeVariant) {
  ASSERT_EQ(theme_colour_set(0x80, "gray50", 0), 0);
  ASSERT_EQ(theme_colour_set(0x84, "red", 0), 0);
  ASSERT_EQ(theme_colour_set(0xC0, "gray50", 0), 0);
  ASSERT_EQ(theme_colour_set(0xC4, nullptr, 0x84), 0);
  EXPECT_EQ(rgb(0xC4), (RGB{65535, 0, 0}));
}

uint32_t g_asked_code;
uint32_t inherit_from_list(uint32_t code, uint32_t property) {
  g_asked_code = code;
  EXPECT_EQ(property, 1u);
  return 0x3A0 | (code & 7);  // everything inherits from the list element
}

TEST_F(ThemeColoursTest, TextCursorTakesTheListColoursSwapped) {
  g_display_hooks.theme_inherit = inherit_from_list;
  ASSERT_EQ(theme_colour_set(0x3A0, "white", 0), 0);
  ASSERT_EQ(theme_colour_set(0x3A1, "black", 0), 0);
  ASSERT_EQ(theme_colour_set(0x4C0, nullptr, 0), 0);
  EXPECT_EQ(g_asked_code, 0x3A1u);
  EXPECT_EQ(rgb(0x4C0), (RGB{0, 0, 0}));
  ASSERT_EQ(theme_colour_set(0x4C1, nullptr, 0), 0);
  EXPECT_EQ(g_asked_code, 0x3A0u);
  EXPECT_EQ(rgb(0x4C1), (RGB{65535, 65535, 65535}));
}

TEST_F(ThemeColoursTest, AllocatedColoursDrawWithTheirPixels) {
  ASSERT_EQ(theme_colour_set(0, "white", 0), 0);
  ASSERT_EQ(theme_colour_set(0x80, "#123456", 0), 0);
  ASSERT_EQ(theme_colour_set(0x81, "#123456", 0), 0);  // one list entry for equal colours
  EXPECT_EQ(colour_list_count(), 2);
  ASSERT_EQ(display_start(0), 0);
  EXPECT_EQ(theme_colour_pixel(0x80), 0x123456u);
  WindowRecord* window = make_window(0, 0, 50, 50, "Colours");
  ASSERT_NE(window, nullptr);
  DrawStackEntry entry{};
  draw_push(&entry, &window->target);
  draw_set_colour(0x81);
  draw_point(3, 3);
  draw_pop();
  XSync(g_display.main.display, False);
  EXPECT_EQ(observer_->pixel(window->platform.x_window, 3, 3), 0x123456u);
  EXPECT_EQ(observer_->pixel(window->platform.x_window, 4, 4), 0xFFFFFFu);
}

}  // namespace
