// The program's own configuration load under a real display: on a first run the default GUI
// configuration is written and gives windows its colours, and the charmap chosen after the
// display opened lets typed non-Latin characters reach a text input as typed.
#include "tests/gui/widget_test_support.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/charmap.h"
#include "gui/text_input.h"
#include "tests/files/file_services_hooks.h"

namespace {

class ConfiguredWindow : public ConfiguredFixture {
 protected:
  void before_engine() override { keys_map(); }

  // Gives three spare key codes the keysyms of "ä", "€" and "ж", before the engine connects.
  void keys_map() {
    Display* d = XOpenDisplay(server_.name().c_str());
    ASSERT_NE(d, nullptr);
    int low, high, per;
    XDisplayKeycodes(d, &low, &high);
    KeySym* map = XGetKeyboardMapping(d, KeyCode(low), high - low + 1, &per);
    const KeySym wanted[3] = {XK_adiaeresis, XK_EuroSign, XK_Cyrillic_zhe};
    int given = 0;
    for (int code = high; code >= low && given < 3; --code) {
      bool empty = true;
      for (int i = 0; i < per; ++i) empty = empty && map[(code - low) * per + i] == NoSymbol;
      if (!empty) continue;
      KeySym syms[2] = {wanted[given], wanted[given]};
      XChangeKeyboardMapping(d, code, 2, syms, 1);
      codes_[given++] = KeyCode(code);
    }
    XFree(map);
    XSync(d, False);
    XCloseDisplay(d);
    ASSERT_EQ(given, 3);
  }

  void type(int which) {
    XTestFakeKeyEvent(observer_, codes_[which], True, CurrentTime);
    XTestFakeKeyEvent(observer_, codes_[which], False, CurrentTime);
    XFlush(observer_);
  }

  KeyCode codes_[3] = {};
};

TEST_F(ConfiguredWindow, DefaultConfigurationIsWrittenAndColoursWindows) {
  ASSERT_FALSE(HasFatalFailure());
  std::ifstream in(home_ + "/.tamlo/gcnf");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("# ", 0), 0u);
  EXPECT_NE(text.find("\nbackground AntiqueWhite3\n"), std::string::npos);
  TestWindow* w = open_window("W", 20, 20, 200, 100);
  ASSERT_NE(xid(w), 0u);
  // AntiqueWhite3 of the canvas, which the dialog canvas takes over.
  EXPECT_EQ(pixel(w, 100, 60), 0xCDC0B0u);
  screenshot(w, "configured_window");
}

TEST_F(ConfiguredWindow, TypedCharactersReachTheInputAsTyped) {
  ASSERT_FALSE(HasFatalFailure());
  TestWindow* w = open_window("W", 20, 20, 360, 80);
  InputGadget input{};
  char buffer[64] = "";
  TextValue value{21, 0, buffer, 64, 60};
  input_init(&input, &value, &w->window);
  place(&input.gadget, w, {20, 20, 320, 20 + input.gadget.box.min_height});
  input_update(&input);
  EXPECT_TRUE(charmap_display_utf8());
  std::vector<Step> steps = activate(w);
  steps.push_back({[&] {
                     click(w, 100, 20 + input.gadget.box.min_height / 2);
                     return true;
                   }, 40});
  for (int i = 0; i < 3; ++i)
    steps.push_back({[this, i] {
                       type(i);
                       return true;
                     }, 30});
  steps.push_back({[&] {
                     key(XK_Return);
                     return true;
                   }, 40});
  ASSERT_TRUE(run_steps(steps));
  char typed[64];
  ASSERT_EQ(text_encode(buffer, typed, sizeof typed), STATUS_OK);
  EXPECT_STREQ(typed, "ä€ж");
  input_release(&input);
}

}  // namespace
