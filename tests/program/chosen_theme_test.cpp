// The GUI theme chosen in the preferences as a user chooses it: a theme file put into the data
// tree's theme folder is offered in the theme menu, and choosing it or the default entry rebuilds
// every window in that theme and writes it into the user configuration.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/main_window.h"
#include "app/preferences_window.h"
#include "display/display_state.h"
#include "tests/support/program_fixture.h"

namespace {

constexpr uint32_t kRed = 0xFF0000;

class ChosenThemeProgram : public ProgramFixture {
 protected:
  // The theme files go, and a theme still configured is put back to the default.
  void TearDown() override {
    ProgramFixture::TearDown();
    std::remove(theme_path().c_str());
    std::remove(aside_path().c_str());
    if (configuration().find("\nTHEME default\n") != std::string::npos) return;
    ASSERT_TRUE(run_steps(preferences_opening()));
    ASSERT_TRUE(run_steps(menu_entry(&prefs()->window, prefs()->rows[kRowTheme], 0)));
    EXPECT_TRUE(run_steps({settled([] { return configuration().find("\nTHEME default\n") != std::string::npos; })}));
    EXPECT_NE(configuration().find("\nTHEME default\n"), std::string::npos) << "the theme was not put back";
    EXPECT_TRUE(run_steps(preferences_closing()));
  }

  static PreferencesWindow* prefs() { return main_window()->preferences.record.window; }
  static std::string theme_path() { return data_root() + "/var/m-themes/scarlet"; }
  // The theme file renamed so that it names no theme the configuration names.
  static std::string aside_path() { return data_root() + "/var/m-themes/scarlet~"; }
  static std::string configuration() {
    std::ifstream file(data_root() + "/var/ucnf");
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

  // The entry of the theme in the preferences' theme menu (after the default entry), 0 when they
  // do not offer it.
  static uint32_t theme_entry(const char* file) {
    PreferencesWindow* p = prefs();
    for (int32_t i = 0; i < p->theme_count; ++i)
      if (std::string(p->themes[i].file) == file) return uint32_t(i + 1);
    return 0;
  }


  // The colour most of the main window shows on the screen (every fourth pixel of every fourth
  // row looked at): its buttons' and its own background.
  uint32_t main_window_colour() {
    MainWindow* main = main_window();
    XSync(g_display.main.display, False);
    const int w = main->window.width, h = main->window.height;
    XImage* image = XGetImage(observer_, xid(&main->window), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFF;
    std::unordered_map<uint32_t, int> counts;
    for (int y = 0; y < h; y += 4)
      for (int x = 0; x < w; x += 4) ++counts[uint32_t(XGetPixel(image, x, y) & 0xFFFFFF)];
    XDestroyImage(image);
    uint32_t most = 0;
    int seen = 0;
    for (const auto& [colour, count] : counts)
      if (count > seen) {
        most = colour;
        seen = count;
      }
    return most;
  }
};

// A theme chosen, then its file taken away: the preferences opened anew offer no such theme and
// show their default entry, which the user chooses to go back to the default theme. The windows
// then show the default colours, the user configuration names the default theme, and with the
// file back the preferences still show the default: the configuration read at the next start
// gives the default theme.
// Fault: the default entry was the menu's value already, so choosing it changed nothing: the
// theme's colours stayed on the screen and the configuration kept the theme, which came back
// with its file.
TEST_F(ChosenThemeProgram, TheDefaultEntryPutsTheThemeBack) {
  const uint32_t default_colour = main_window_colour();
  ASSERT_NE(default_colour, kRed);
  std::ofstream(theme_path()) << "background Red\n";
  ASSERT_TRUE(run_steps(preferences_opening()));
  const uint32_t entry = theme_entry("scarlet");
  ASSERT_GT(entry, 0u) << "the preferences do not offer the theme";
  ASSERT_TRUE(run_steps(menu_entry(&prefs()->window, prefs()->rows[kRowTheme], int(entry))));
  ASSERT_TRUE(run_steps({settled([this] { return main_window_colour() == kRed; }), handled()}));
  ASSERT_EQ(main_window_colour(), kRed) << "the theme's colours are not on the screen";
  ASSERT_NE(configuration().find("\nTHEME scarlet\n"), std::string::npos) << configuration();
  ASSERT_TRUE(run_steps(preferences_closing()));

  std::rename(theme_path().c_str(), aside_path().c_str());
  ASSERT_TRUE(run_steps(preferences_opening()));
  ASSERT_EQ(theme_entry("scarlet"), 0u);
  ASSERT_EQ(prefs()->row_values[kRowTheme].choice, 0u);
  ASSERT_TRUE(run_steps(menu_entry(&prefs()->window, prefs()->rows[kRowTheme], 0)));
  EXPECT_TRUE(run_steps({settled([&] { return main_window_colour() == default_colour; }), handled()}));
  EXPECT_EQ(main_window_colour(), default_colour) << "the theme's colours stayed on the screen";
  EXPECT_NE(configuration().find("\nTHEME default\n"), std::string::npos) << configuration();
  ASSERT_TRUE(run_steps(preferences_closing()));

  std::rename(aside_path().c_str(), theme_path().c_str());
  ASSERT_TRUE(run_steps(preferences_opening()));
  EXPECT_EQ(prefs()->row_values[kRowTheme].choice, 0u) << "the preferences show the theme again";
  EXPECT_TRUE(run_steps(preferences_closing()));
  EXPECT_EQ(main_window_colour(), default_colour);
}

}  // namespace
