// Theme colours: named colours, derived edges and inherited roles, allocation on the server.
#include "tests/display/display_test_support.h"

#include <array>

#include "display/draw_target.h"

namespace {

// Sets theme colours by code and reads them back as 16-bit channels; the last tests also draw with
// them and read the screen. A name fixes a colour, while a null name asks for one worked out from
// colours set earlier, so bases must be set before their edges. In these tests an edge code is its
// base plus 4 to 7, as 0x84 to 0x87 belong to 0x80. Colours are set between display_open and
// display_start, and drawing follows the start.
class ThemeColoursTest : public DisplayFixture {
 protected:
  // The base set-up must run first, as it prepares the server that display_open connects to. A
  // fatal failure here keeps the test body from running.
  void SetUp() override {
    DisplayFixture::SetUp();
    ASSERT_EQ(display_open(0), 0);
  }
  // A helper that returns a value cannot use ASSERT, so a failed lookup is reported with its code
  // and the test goes on.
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
  // The light edge lies halfway to white, rounded up: 0 gives 32768, 32768 gives 49152, and 65535
  // stays. The dark edge halves each channel, rounded down: 65535 gives 32767.
  EXPECT_EQ(rgb(0x84), (RGB{32768, 49152, 65535}));
  EXPECT_EQ(rgb(0x86), (RGB{0, 16384, 32767}));
  EXPECT_EQ(rgb(0x85), rgb(0x84));
  EXPECT_EQ(rgb(0x87), rgb(0x86));
  // A white face keeps a light edge that can be seen.
  ASSERT_EQ(theme_colour_set(0xA0, "white", 0), 0);
  // Halfway from white to white is white again, so the plain rule would hide this edge. Only the
  // difference is checked, not the exact colour.
  ASSERT_EQ(theme_colour_set(0xA4, nullptr, 0), 0);
  EXPECT_NE(rgb(0xA4), (RGB{65535, 65535, 65535}));
}

TEST_F(ThemeColoursTest, FixedBlackAndWhiteCodes) {
  // These codes need no base set first: a null name gives them a fixed colour.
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
  // Red could not come from lightening gray50, so finding it in 0x94 proves that the edge was
  // taken over and not derived.
  ASSERT_EQ(theme_colour_set(0x84, "red", 0), 0);
  ASSERT_EQ(theme_colour_set(0x90, "gray50", 0), 0);
  ASSERT_EQ(theme_colour_set(0x94, nullptr, 0), 0);
  EXPECT_EQ(rgb(0x94), (RGB{65535, 0, 0}));
  // Blue differs from the gray50 in both 0x80 and 0xA0. Lightening blue itself turns its two zero
  // channels into 32768 and leaves 65535.
  ASSERT_EQ(theme_colour_set(0xB0, "blue", 0), 0);
  ASSERT_EQ(theme_colour_set(0xA0, "gray50", 0), 0);
  ASSERT_EQ(theme_colour_set(0xB4, nullptr, 0), 0);  // bases differ: derived from its own base
  EXPECT_EQ(rgb(0xB4), (RGB{32768, 32768, 65535}));
}

TEST_F(ThemeColoursTest, FallbackOfTheSameEdgeVariant) {
  ASSERT_EQ(theme_colour_set(0x80, "gray50", 0), 0);
  ASSERT_EQ(theme_colour_set(0x84, "red", 0), 0);
  ASSERT_EQ(theme_colour_set(0xC0, "gray50", 0), 0);
  // The third argument names the colour to fall back on. Both codes are the same variant, base
  // plus 4, and both bases are gray50, so the red is taken.
  ASSERT_EQ(theme_colour_set(0xC4, nullptr, 0x84), 0);
  EXPECT_EQ(rgb(0xC4), (RGB{65535, 0, 0}));
}

// Keeps the last code the hook was asked about, so that the test can see the swap itself and not
// just its result.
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
  // The swap happens before the hook is called: for 0x4C0 it is asked about 0x3A1, keeps the low
  // bits and answers 0x3A1, which is black.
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
  // Three codes are set but two colours are held, since 0x80 and 0x81 share one.
  EXPECT_EQ(colour_list_count(), 2);
  ASSERT_EQ(display_start(0), 0);
  EXPECT_EQ(theme_colour_pixel(0x80), 0x123456u);
  WindowRecord* window = make_window(0, 0, 50, 50, "Colours");
  ASSERT_NE(window, nullptr);
  DrawStackEntry entry{};
  draw_push(&entry, &window->target);
  // Draws with the second code of the shared entry, which must lead to the same pixel as the
  // first.
  draw_set_colour(0x81);
  draw_point(3, 3);
  draw_pop();
  XSync(g_display.main.display, False);
  EXPECT_EQ(observer_->pixel(window->platform.x_window, 3, 3), 0x123456u);
  EXPECT_EQ(observer_->pixel(window->platform.x_window, 4, 4), 0xFFFFFFu);
}

// What the screen shows at depth 8 and at depth 24 while another client holds every free cell of
// the default colormap: the theme's colours then live in a colormap of the program's own, and
// the screen (whose installed colormap turns pixels into colours) must show them, not whatever
// the default colormap holds at those pixels.
class FullColormapTest : public DisplayFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  FullColormapTest() : DisplayFixture(GetParam()) {}

  // The colour the screen shows at a pixel of the window, as 0xRRGGBB.
  uint32_t shown(Window window, int x, int y) {
    Display* d = observer_->display();
    XImage* image = XGetImage(d, window, x, y, 1, 1, AllPlanes, ZPixmap);
    // No 0xRRGGBB colour has its top byte set, so this value cannot be mistaken for one.
    if (!image) return 0xFFFFFFFF;
    XColor colour{};
    colour.pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    int n = 0;
    Colormap* installed = XListInstalledColormaps(d, DefaultRootWindow(d), &n);
    Colormap map = n > 0 ? installed[0] : DefaultColormap(d, 0);
    if (installed) XFree(installed);
    XQueryColors(d, map, &colour, 1);
    // X gives 16 bits for each channel; the high byte of each is kept.
    return uint32_t(colour.red >> 8) << 16 | uint32_t(colour.green >> 8) << 8 | (colour.blue >> 8);
  }
};

TEST_P(FullColormapTest, ThemeColoursShowOnScreen) {
  Display* other = observer_->display();
  std::vector<unsigned long> held;
  unsigned long cell;
  // The cells must be taken before display_open, so that the program finds none free. Where the
  // visual's cells are read-only none can be taken, and the loop ends at once.
  while (XAllocColorCells(other, DefaultColormap(other, 0), False, nullptr, 0, &cell, 1))
    held.push_back(cell);
  XSync(other, False);
  static const uint32_t kColours[] = {0x7F7F7F, 0xC0C0C0, 0x008000, 0x000080,
                                      0xF0E060, 0xA0C0FF, 0x404040};
  ASSERT_EQ(display_open(0), 0);
  for (uint32_t i = 0; i < std::size(kColours); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "#%06X", kColours[i]);
    // The codes lie 0x20 apart, from 0x80 to 0x140, so each colour is a base of its own.
    ASSERT_EQ(theme_colour_set(0x80 + 0x20 * i, name, 0), 0);
  }
  ASSERT_EQ(display_start(0), 0);
  WindowRecord* window = make_window(0, 0, 40, 10, "Colours");
  ASSERT_NE(window, nullptr);
  DrawStackEntry entry{};
  draw_push(&entry, &window->target);
  for (uint32_t i = 0; i < std::size(kColours); ++i) {
    draw_set_colour(0x80 + 0x20 * i);
    // Colour i goes to column i, where the loop below looks for it.
    draw_point(int32_t(i), 3);
  }
  draw_pop();
  XSync(g_display.main.display, False);
  for (uint32_t i = 0; i < std::size(kColours); ++i) {
    uint32_t got = shown(window->platform.x_window, int(i), 3);
    // Compares blue, green and red in turn, allowing each 8-bit channel to be off by 1.
    for (int shift = 0; shift <= 16; shift += 8)
      EXPECT_NEAR(int(got >> shift & 0xFF), int(kColours[i] >> shift & 0xFF), 1)
          << std::hex << kColours[i] << " shows as " << got;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, FullColormapTest, ::testing::Values("320x200x8", "320x200x24"));

}  // namespace
