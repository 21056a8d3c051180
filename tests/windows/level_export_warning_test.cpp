// The level export warning on a private X server: the window opens through the real engine with
// the level's name (and part name) and the frame, or the plain warning without an object, and
// its block is freed when it closes.
#include "tests/files/file_services_hooks.h"
#include "tests/gui/widget_test_support.h"

#include <string>

#include "gui/window_list.h"
#include "paint/level_export_warning.h"
#include "windows/message_window.h"

namespace {

class ExportWarning : public ConfiguredFixture {
 protected:
  void SetUp() override {
    message_windows_install();
    ConfiguredFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    // Keeps the loop running while the warning is looked at.
    parent_ = open_window("Parent", 10, 10, 200, 120);
  }

  void script_ending() override {
    if (MessageWindow* w = open_message()) {
      if (!closed_) message_window_close(&w->request, 0);
      closed_ = true;
    }
  }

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

  // Shows the window on screen, keeps a screenshot and closes it.
  void look_and_close(MessageWindow* w, const std::string& name) {
    std::vector<Step> steps;
    steps.push_back({[w] { return (w->window.flags & WINDOW_OPEN) != 0; }, 20});
    steps.push_back({[&, w] {
      EXPECT_GT(server_.screenshot(w->window.platform.x_window, name), 0);
      return true;
    }});
    EXPECT_TRUE(run_steps(steps));
    EXPECT_TRUE(closed_);
    EXPECT_EQ(open_message(), nullptr);
  }

  TestWindow* parent_ = nullptr;
  bool closed_ = false;
};

TEST_F(ExportWarning, NamesTheLevelWithItsPartAndTheFrame) {
  ASSERT_FALSE(HasFatalFailure());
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
  ASSERT_FALSE(HasFatalFailure());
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
  ASSERT_FALSE(HasFatalFailure());
  object_warning_open(nullptr, 5);
  MessageWindow* w = open_message();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->request.text_id, 0x100080u);
  EXPECT_NE(shown(w).find("Unable to export some components."), std::string::npos) << shown(w);
  look_and_close(w, "export_warning_plain");
}

}  // namespace
