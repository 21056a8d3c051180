// The display settings window that the About window's "Display settings" opens, driven with real
// keys and clicks: its "Reset all" question answers the keys given to it, and the window behind
// it stays.
#include "tests/support/program_fixture.h"

#include "app/main_window.h"
#include "app/preferences_window.h"
#include "windows/display_settings_window.h"
#include "windows/message/message_window.h"

namespace {

constexpr uint32_t kResetQuestionText = 0x200060;

class DisplaySettingsProgram : public ProgramFixture {
 protected:
  static PreferencesWindow* prefs() { return main_window()->preferences.record.window; }
  static DisplaySettingsWindow* settings() {
    PreferencesWindow* p = prefs();
    DisplaySettingsWindow* d = p ? p->display_settings : nullptr;
    return d && d->built && (d->window.flags & WINDOW_OPEN) ? d : nullptr;
  }

  // About and "Display settings": the steps until the display settings window is active.
  std::vector<Step> settings_opening() {
    std::vector<Step> steps = activate(&main_window()->window);
    steps.push_back({[this] {
      click_main_button(4);  // "About"
      return true;
    }});
    steps.push_back({[] { return prefs() && (prefs()->window.flags & WINDOW_OPEN); }, 5});
    steps.push_back({[this] {
      focus_anew(prefs()->window.platform.x_window);
      return true;
    }});
    steps.push_back({[] { return (prefs()->window.flags & WINDOW_ACTIVE) != 0; }, 10});
    steps.push_back({[this] {
      click_gadget_of(&prefs()->window, prefs()->display.gadget);
      return true;
    }});
    steps.push_back({[] { return settings() != nullptr; }, 5});
    steps.push_back({[this] {
      focus_anew(settings()->window.platform.x_window);
      return true;
    }});
    steps.push_back({[] { return (settings()->window.flags & WINDOW_ACTIVE) != 0; }, 10});
    return steps;
  }
};

// One Esc on the "Reset all" question leaves the display settings window open: the key's press
// and release belong to the question in front, which answers only its own keys (Esc is none of
// them), so the question stays until it is answered.
TEST_F(DisplaySettingsProgram, EscOnTheResetQuestionLeavesTheWindowOpen) {
  std::vector<Step> steps = settings_opening();
  steps.push_back({[this] {
    click_gadget_of(&settings()->window, settings()->reset_button.gadget);
    return true;
  }});
  steps.push_back({[] {
    MessageWindow* m = message_of(kResetQuestionText);
    return m && m->built && (m->window.flags & WINDOW_OPEN);
  }, 5});
  // A click on the question makes it the active window, as a user does before a key.
  steps.push_back({[this] {
    MessageWindow* m = message_of(kResetQuestionText);
    xtest_move_to(observer_, m->window.platform.x_window, 4, 4);
    button(true);
    button(false);
    return true;
  }});
  steps.push_back({[] { return (message_of(kResetQuestionText)->window.flags & WINDOW_ACTIVE) != 0; },
                   10});
  steps.push_back({[this] {
    key(XK_Escape);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps)) << "the question did not come";
  ASSERT_TRUE(wait_idle());
  EXPECT_NE(settings(), nullptr) << "Esc on the question closed the display settings window";
  EXPECT_NE(message_of(kResetQuestionText), nullptr) << "the question went without an answer";
  std::vector<Step> answer = message_answer(kResetQuestionText, 1);  // "Cancel"
  answer.push_back({[] { return message_of(kResetQuestionText) == nullptr; }, 5});
  EXPECT_TRUE(run_steps(answer)) << "the question did not take \"Cancel\"";
  EXPECT_NE(settings(), nullptr) << "\"Cancel\" on the question closed the window behind it";
}

}  // namespace
