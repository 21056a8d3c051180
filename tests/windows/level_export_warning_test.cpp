// The level export warning in the program: the window opens with the level's name (and part
// name) and the frame, or the plain warning without an object, and goes when its button is
// clicked.
#include "tests/windows/program_windows_fixture.h"

#include <string>

#include "gui/window_list.h"
#include "paint/level_export_warning.h"
#include "windows/message/message_window.h"

namespace {

class ExportWarning : public ProgramWindowsFixture {
 protected:
  // The only message window open, or null.
  static MessageWindow* open_message() {
    MessageWindow* found = nullptr;
    for (uint32_t kind = 1; kind <= 2; ++kind)
      for (WindowRecord* w = window_list_head(kind); w; w = w->next)
        if (w->handler == message_window_handler) found = reinterpret_cast<MessageWindow*>(w);
    return found;
  }

  // The wrapped lines joined by blanks (a line break takes the blank it replaced).
  static std::string shown(MessageWindow* w) {
    std::string text;
    for (const GadgetValue& line : w->line_values)
      if (line.source) text += std::string(static_cast<const char*>(line.source)) + " ";
    return text;
  }

  // Shows the window on screen, keeps a screenshot and closes it with its button.
  void look_and_close(MessageWindow* w, const std::string& name) {
    const uint32_t text = w->request.text_id;
    std::vector<Step> steps;
    steps.push_back({[w] { return w->built && (w->window.flags & WINDOW_OPEN) != 0; }, 20});
    steps.push_back({[&, w] {
      EXPECT_GT(screenshot(xid(&w->window), name), 0);
      return true;
    }});
    for (const Step& s : message_answer(text, 0)) steps.push_back(s);
    steps.push_back({[] { return open_message() == nullptr; }, 5});
    EXPECT_TRUE(run_steps(steps));
    EXPECT_EQ(open_message(), nullptr);
  }
};

TEST_F(ExportWarning, NamesTheLevelWithItsPartAndTheFrame) {
  const ExportLevelObject level{"Walk cycle", "arm"};
  object_warning_open(&level, 0);
  MessageWindow* w = open_message();
  ASSERT_NE(w, nullptr);
  const std::string text = shown(w);
  EXPECT_NE(text.find("Walk cycle(arm)"), std::string::npos) << text;
  EXPECT_NE(text.find("frame 1"), std::string::npos) << text;
  EXPECT_EQ(w->request.text_id, 0x100082u);
  look_and_close(w, "export_warning_part");
}

TEST_F(ExportWarning, EmptyPartNameShowsNoParentheses) {
  const ExportLevelObject level{"Background", ""};
  object_warning_open(&level, 41);
  MessageWindow* w = open_message();
  ASSERT_NE(w, nullptr);
  const std::string text = shown(w);
  EXPECT_NE(text.find("Background"), std::string::npos) << text;
  EXPECT_EQ(text.find("("), std::string::npos) << text;
  EXPECT_NE(text.find("frame 42"), std::string::npos) << text;
  look_and_close(w, "export_warning_level");
}

TEST_F(ExportWarning, WithoutAnObjectThePlainWarning) {
  object_warning_open(nullptr, 5);
  MessageWindow* w = open_message();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->request.text_id, 0x100080u);
  EXPECT_NE(shown(w).find("Unable to export some components."), std::string::npos) << shown(w);
  look_and_close(w, "export_warning_plain");
}

}  // namespace
