// The start-up progress window and the full-screen blank windows under Xvfb.
#include "tests/display/display_test_support.h"

#include "display/startup_progress.h"

namespace {

// Drives the windows through their public calls and checks them mostly from outside, with
// xwininfo, xprop and pixel reads by a second client. One integer steers the progress window: 0
// creates it, a positive value fills it and -1 destroys it. Its drawing goes out on the program's
// own connection, so XSync must come before the observer counts pixels.
class StartupProgressTest : public DisplayFixture {
 protected:
  StartupProgressTest() : DisplayFixture("1920x1080x24") {}
};

TEST_F(StartupProgressTest, ShowsAdvancesAndGoes) {
  startup_progress(50);  // before the window exists: nothing
  EXPECT_EQ(startup_progress_window(), 0u);
  startup_progress(0);
  Window window = startup_progress_window();
  ASSERT_NE(window, 0u);
  startup_progress(0);  // a second 0 makes no second window
  EXPECT_EQ(startup_progress_window(), window);

  // The window is centred across the screen: (1920 - 260) / 2 = 830.
  std::string info = server_.run("xwininfo -id " + window_hex(window));
  EXPECT_NE(info.find("Absolute upper-left X:  830"), std::string::npos) << info;
  EXPECT_NE(info.find("Absolute upper-left Y:  530"), std::string::npos) << info;
  EXPECT_NE(info.find("Width: 260"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 24"), std::string::npos) << info;
  std::string props = server_.run("xprop -id " + window_hex(window) + " WM_CLASS WM_NAME");
  EXPECT_NE(props.find("\"Starting Tamlo\", \"tamlo\""), std::string::npos) << props;
  EXPECT_NE(props.find("WM_NAME(STRING) = \"Starting Tamlo\""), std::string::npos) << props;

  // The bar starts empty. At 25 percent it fills 260 * 25 / 100 = 65 columns over all 24 rows, at
  // 70 percent 182.
  EXPECT_EQ(observer_->count(window, 0, 0, 260, 24, 0x000000), 0);
  startup_progress(25);
  XSync(g_display.main.display, False);
  EXPECT_EQ(observer_->count(window, 0, 0, 260, 24, 0x000000), 65 * 24);
  startup_progress(70);
  XSync(g_display.main.display, False);
  EXPECT_EQ(observer_->count(window, 0, 0, 260, 24, 0x000000), 182 * 24);
  // Columns count from 0, so 181 is the last of the 182 filled ones and 182 the first still white.
  EXPECT_EQ(observer_->pixel(window, 181, 10), 0x000000u);
  EXPECT_EQ(observer_->pixel(window, 182, 10), 0xFFFFFFu);

  startup_progress(-1);
  EXPECT_EQ(startup_progress_window(), 0u);
  std::string tree = server_.run("xwininfo -root -children");
  EXPECT_EQ(tree.find(window_hex(window)), std::string::npos) << tree;
  // display_open finds the connection the progress window opened.
  EXPECT_EQ(display_open(0), 0);
}

// No startup_progress(-1) here: closing the display alone must remove the window and clear its id.
TEST_F(StartupProgressTest, DisplayCloseDestroysTheProgressWindow) {
  startup_progress(0);
  Window window = startup_progress_window();
  ASSERT_NE(window, 0u);
  ASSERT_EQ(display_open(0), 0);
  display_close(0);
  EXPECT_EQ(startup_progress_window(), 0u);
  std::string tree = server_.run("xwininfo -root -children");
  EXPECT_EQ(tree.find(window_hex(window)), std::string::npos) << tree;
}

TEST_F(StartupProgressTest, BlankWindowsCoverTheScreenOnce) {
  open_display({{0, "white"}});
  fullscreen_blank_show(0);
  Window blank = fullscreen_blank_window();
  ASSERT_NE(blank, 0u);
  // 0 shows and 1 hides. Showing twice keeps the same window.
  fullscreen_blank_show(0);
  EXPECT_EQ(fullscreen_blank_window(), blank);
  std::string info = server_.run("xwininfo -id " + window_hex(blank));
  EXPECT_NE(info.find("Width: 1920"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 1080"), std::string::npos) << info;
  EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
  EXPECT_EQ(observer_->pixel(blank, 1000, 500), 0x000000u);
  fullscreen_blank_show(1);
  EXPECT_EQ(fullscreen_blank_window(), 0u);
  // Hiding again with nothing shown must do no harm, and a later show must still make a window.
  fullscreen_blank_show(1);
  fullscreen_blank_show(0);
  EXPECT_NE(fullscreen_blank_window(), 0u);
  display_close(0);  // hides them
  EXPECT_EQ(fullscreen_blank_window(), 0u);
}

}  // namespace
