// Opening and closing the display, its geometry and the option reset, under private servers.
#include "tests/display/display_test_support.h"

#include "display/display_options.h"
#include "display/library_loader.h"
#include "display/x11_entries.h"
#include "foundation/service_hooks.h"
#include "display/input_events.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

namespace {

// Opens and closes the display against a private X server and checks what that leaves in the
// globals g_display and g_display_options. The fixture starts the server and installs the hooks,
// but each test calls display_open itself, and TearDown closes a connection that is still open.
// The later fixtures change only the screen's size, depth or dpi. The lost-connection test stays
// outside the fixture because the program it runs has to exit.
class DisplayConnectionTest : public DisplayFixture {};

// The exit would end the whole test run, so the body runs in a process of its own. If the server
// or the display does not start, it returns before the loop.
TEST(DisplayLost, ServerGoingAwayIsLoggedAndEndsTheProgram) {
  expect_fresh_process_exit(
      [] {
        PrivateXServer server("640x480x24");
        if (!server.ok() || display_open(0) != 0) return;
        server.stop();
        // The program waits for input as its loop does; the read finds the connection gone.
        for (int i = 0; i < 1000; ++i) event_next();
      },
      1, "display connection lost");
}

TEST_F(DisplayConnectionTest, OpenMakesCursorsGcAndIcon) {
  ASSERT_EQ(display_open(0), 0);
  EXPECT_NE(g_display.main.gc, nullptr);
  for (Cursor c : g_display.cursors) EXPECT_NE(c, 0u);
  EXPECT_NE(g_display.icon, 0u);
  EXPECT_NE(g_display.icon_mask, 0u);
  EXPECT_EQ(g_display.min_width, 20);
  EXPECT_TRUE(g_xext_library.handle);  // the MIT-SHM library loads on this system
  EXPECT_FALSE(g_display_options.flags & DISPLAY_NOSHARED);
  EXPECT_EQ(service_hooks()->utf8_input_ensure, &utf8_input_ensure);
  // The icon mask marks the icon's pixels: some set, some clear.
  XImage* mask = XGetImage(observer_->display(), g_display.icon_mask, 0, 0, 16, 16, 1, XYPixmap);
  ASSERT_NE(mask, nullptr);
  int set = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) set += XGetPixel(mask, x, y) ? 1 : 0;
  XDestroyImage(mask);
  // Of the 16 * 16 = 256 pixels at least 151 must be set and at least one clear.
  EXPECT_GT(set, 150);
  EXPECT_LT(set, 256);
}

TEST_F(DisplayConnectionTest, OptionsRemovedFromTheConfigurationDoNotSurviveAReopen) {
  ASSERT_EQ(display_open(0), 0);
  display_options_parse("noxinput dither slow speed=200 distortion=120");
  window_options_parse("percent=50 left=5");
  audio_options_parse("hifi");
  display_close(0);
  // The reopen must bring the defaults back: play_left, parsed as 5 above, reads 50 again.
  ASSERT_EQ(display_open(0), 0);
  EXPECT_FALSE(g_display_options.flags & (DISPLAY_DITHER | DISPLAY_SLOW | DISPLAY_NOXINPUT));
  EXPECT_TRUE(g_display_options.flags & DISPLAY_UTF8);
  EXPECT_EQ(g_display_options.speed, 100);
  EXPECT_EQ(g_display_options.distortion, 100);
  EXPECT_EQ(g_display_options.play_percent, 100);
  EXPECT_EQ(g_display_options.play_left, 50);
  EXPECT_EQ(g_display_options.audio_flags, 0u);
}

TEST_F(DisplayConnectionTest, ConfigurationReloadKeepsTheConnection) {
  ASSERT_EQ(display_open(0), 0);
  Display* display = g_display.main.display;
  GC gc = g_display.main.gc;
  // With argument 1 on both calls the connection and the GC outlive the close, so the pointers
  // saved above must still match.
  display_close(1);
  ASSERT_EQ(display_open(1), 0);
  EXPECT_EQ(g_display.main.display, display);
  EXPECT_EQ(g_display.main.gc, gc);
  for (Cursor c : g_display.cursors) EXPECT_NE(c, 0u);
}

TEST_F(DisplayConnectionTest, NoDisplayAnswers1007) {
  setenv("DISPLAY", ":9999", 1);
  EXPECT_EQ(display_open(0), 1007);
  display_close(0);
  // The capture starts after the failed open, so the message it finds comes from the geometry
  // query, which falls back to 800 x 600.
  LogCapture log;
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  EXPECT_EQ(geometry.width, 800);
  EXPECT_EQ(geometry.height, 600);
  EXPECT_NE(log.text().find("Cannot open X11 display"), std::string::npos);
  setenv("DISPLAY", server_.name().c_str(), 1);
}

TEST_F(DisplayConnectionTest, GeometryDistortion) {
  ASSERT_EQ(display_open(0), 0);
  DisplayGeometry plain{};
  display_geometry_get(&plain);
  EXPECT_EQ(plain.width, 1280);
  EXPECT_EQ(plain.height, 1024);
  EXPECT_EQ(plain.window_factor, 70);
  EXPECT_EQ(plain.guiscale, 100);
  display_options_parse("distortion=120");
  DisplayGeometry wide{};
  display_geometry_get(&wide);
  // Above 100 only the width grows: 72 would become 72 * 120 / 100 = 86 in integers.
  EXPECT_EQ(wide.pixel_width, plain.pixel_width * 120 / 100);
  EXPECT_EQ(wide.pixel_height, plain.pixel_height);
  EXPECT_EQ(wide.distortion, 120);
  display_options_parse("distortion=80");
  DisplayGeometry tall{};
  display_geometry_get(&tall);
  EXPECT_EQ(tall.pixel_width, plain.pixel_width);
  // Below 100 the height grows instead: 72 would become 72 * 100 / 80 = 90. The width is plain
  // again because the new percentage replaces the 120.
  EXPECT_EQ(tall.pixel_height, plain.pixel_height * 100 / 80);
}

class WideScreenTest : public DisplayFixture {
 protected:
  WideScreenTest() : DisplayFixture("1920x1200x24", "96") {}
};

TEST_F(WideScreenTest, PixelSizesAreNormalisedTo72) {
  ASSERT_EQ(display_open(0), 0);
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  EXPECT_EQ(geometry.pixel_width, 72);
  EXPECT_EQ(geometry.pixel_height, 72);
}

class NoMillimetreScreenTest : public DisplayFixture {
 protected:
  // A dpi this high makes the server report a size of 0 mm.
  NoMillimetreScreenTest() : DisplayFixture("800x600x24", "100000") {}
};

TEST_F(NoMillimetreScreenTest, ZeroMillimetresGiveSquarePixels) {
  ASSERT_EQ(display_open(0), 0);
  // 800 pixels at 100000 dpi span about 0.2 mm. Without a reported 0 the test would not reach the
  // case it is for.
  ASSERT_EQ(DisplayWidthMM(g_display.main.display, 0), 0);
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  EXPECT_GT(geometry.pixel_width, 0);
  EXPECT_EQ(geometry.pixel_width, geometry.pixel_height);
  display_options_parse("distortion=80");
  display_geometry_get(&geometry);
  EXPECT_GT(geometry.pixel_width, 0);
}

class PaletteScreenTest : public DisplayFixture {
 protected:
  PaletteScreenTest() : DisplayFixture("640x480x8") {}
};

TEST_F(PaletteScreenTest, EightBitDisplayGetsThePaletteDefault) {
  // Cleared first, so that the value checked below has to come from display_open.
  g_display_options.palette = 0;
  ASSERT_EQ(display_open(0), 0);
  EXPECT_EQ(g_display_options.palette, 189);
  ASSERT_EQ(theme_colour_set(0, "white", 0), 0);
  ASSERT_EQ(theme_colour_set(1, "black", 0), 0);
  ASSERT_EQ(display_start(0), 0);
  // Without the graphics module's ramps the palette holds the theme colours.
  EXPECT_GE(g_display.main.palette_size, 2);
  EXPECT_LE(g_display.main.palette_size, 256);
  // An entry takes four bytes with blue first, so this is the blue of entry 0, 0xFF for the white
  // set as theme code 0.
  EXPECT_EQ(g_display.main.palette_colours[0], 0xFF);
}

}  // namespace
