// The key hint of a tip shown by hovering a real gadget through the engine's loop: the keys of
// the gadget's action, and with a second action the keys of both in one line, the first's first.
#include "tests/gui/x_engine_support.h"
#include "tests/support/xtest_input.h"

#include <string>

#include "foundation/key_map.h"
#include "foundation/shortcut_names.h"

namespace {

constexpr uint32_t kHintFirst = 0x800, kHintSecond = 0x801, kHintUnbound = 0x802;
constexpr int32_t kHintFirstSlot = 27, kHintSecondSlot = 68;

class TipKeyHint : public XEngineFixture {
 protected:
  void SetUp() override {
    XEngineFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    keymap_clear();
    bind_hint(kHintFirstSlot, kHintFirst);
    bind_hint(kHintSecondSlot, kHintSecond);
  }
  void TearDown() override {
    keymap_clear();
    XEngineFixture::TearDown();
  }
  static void bind_hint(int32_t slot, uint32_t action) {
    const uint32_t list[2] = {action, kActionDisable};
    ASSERT_EQ(keymap_set_key(slot, list, nullptr), STATUS_OK);
  }
  // The second line of the tip shown over a gadget with these actions.
  std::string hint_shown(uint32_t action, uint32_t more) {
    TestWindow* w = open_window("hint", 10, 10, 300, 200);
    TestGadget* g = make_gadget("g", w, {10, 10, 80, 40});
    g->gadget.tip_text = 65792;
    g->gadget.action = action;
    g->gadget.action_more = more;
    std::string shown;
    int step = 0;
    run_loop([&](int) {
      switch (step) {
        case 0: xtest_focus(observer_, xid(w)); ++step; break;
        case 1:
          if (w->window.flags & WINDOW_ACTIVE) {
            xtest_move_to(observer_, xid(w), 30, 20);
            ++step;
          }
          break;
        default:
          if (!(w->window.flags & WINDOW_OVERLAY)) return false;
          shown = w->window.overlay_text;
          return true;
      }
      return false;
    }, 20000);
    return shown;
  }
  // The written names of key slots (one byte each, slot + 1), the way the tip writes them.
  static std::string names_of(ShortcutList list) {
    char text[256];
    key_combo_name(list, text, sizeof text, 0);
    return text;
  }
};

TEST_F(TipKeyHint, TheKeysOfBothActionsShowInOneLine) {
  gui_tips_option_set(1);
  theme_complexity_set(THEME_HELP, 2);
  const ShortcutList first = uint32_t(kHintFirstSlot + 1) << 24;
  const ShortcutList second = uint32_t(kHintSecondSlot + 1) << 24;
  const ShortcutList both = first | uint32_t(kHintSecondSlot + 1) << 16;
  struct Case {
    uint32_t action, more;
    ShortcutList expected;
  } cases[] = {
      {kHintFirst, 0, first},
      {kHintFirst, kHintSecond, both},
      {kHintSecond, kHintFirst, second | uint32_t(kHintFirstSlot + 1) << 16},
      {kHintFirst, kHintUnbound, first},
      {kHintUnbound, kHintSecond, second},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(names_of(c.expected).empty());
    EXPECT_EQ(hint_shown(c.action, c.more), names_of(c.expected))
        << "actions " << std::hex << c.action << " and " << c.more;
  }
}

}  // namespace
