// Clipboard and selections under Xvfb, against xclip running as a second process.
#include "tests/display/display_test_support.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "display/clipboard.h"
#include "display/input_events.h"
#include "foundation/handle_memory.h"

namespace {

class ClipboardTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    ASSERT_EQ(init_mem(), STATUS_OK);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_CTYPE");
    ::unsetenv("LANG");
  }

  void start() {
    open_display({{0, "white"}});
    record_ = InputRecord{};
    event_state_reset(&record_);
    window_ = make_window(0, 0, 100, 100, "Clipboard");
    ASSERT_NE(window_, nullptr);
    clipboard_atoms(window_);
    clipboard_window_set(window_);
  }

  void TearDown() override {
    clipboard_window_set(nullptr);
    clipboard_buffers_free();
    DisplayFixture::TearDown();
    exit_mem();
  }

  // Runs a command of another client while this program answers its selection requests.
  std::string run_serving(const std::string& command) {
    std::atomic<bool> done{false};
    std::string out;
    std::thread other([&] {
      out = server_.run(command);
      done = true;
    });
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < end) {
      MessageRecord m{};
      while (event_translate(&m, &record_, 0) == STATUS_OK) m = MessageRecord{};
      usleep(2000);
    }
    other.join();
    return out;
  }

  // Waits until another client owns the selection.
  bool owned_elsewhere(const char* selection) {
    Display* d = observer_->display();
    Atom atom = XInternAtom(d, selection, False);
    for (int i = 0; i < 500; ++i) {
      Window owner = XGetSelectionOwner(d, atom);
      if (owner != None && owner != window_->platform.x_window) return true;
      usleep(10000);
    }
    return false;
  }

  InputRecord record_{};
  WindowRecord* window_ = nullptr;
};

TEST_F(ClipboardTest, OwnTextIsPastedWithoutTheServer) {
  start();
  clipboard_set("Scene 4", 7, CLIPBOARD_CLIPBOARD);
  EXPECT_TRUE(record_.platform.flags & INPUT_OWN_CLIPBOARD);
  const char* text = clipboard_paste(CLIPBOARD_CLIPBOARD);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Scene 4");
  Atom clipboard = XInternAtom(observer_->display(), "CLIPBOARD", False);
  EXPECT_EQ(XGetSelectionOwner(observer_->display(), clipboard), window_->platform.x_window);
}

TEST_F(ClipboardTest, EmptyTextDoesNotClaimTheSelection) {
  start();
  clipboard_set("", 0, CLIPBOARD_PRIMARY);
  clipboard_set(nullptr, 5, CLIPBOARD_CLIPBOARD);
  EXPECT_FALSE(record_.platform.flags & (INPUT_OWN_PRIMARY | INPUT_OWN_CLIPBOARD));
  EXPECT_EQ(XGetSelectionOwner(observer_->display(), XA_PRIMARY), None);
}

TEST_F(ClipboardTest, AnotherProgramPastesOurClipboardAndPrimary) {
  start();
  clipboard_set("Level A, frame 12", 17, CLIPBOARD_CLIPBOARD);
  EXPECT_EQ(run_serving("xclip -o -selection clipboard"), "Level A, frame 12");
  // UTF8_STRING is offered only while UTF-8 text is on: two targets without it, three with it.
  bool utf8 = utf8_input_ensure(0) == STATUS_OK;
  std::string targets = run_serving("xclip -o -selection clipboard -t TARGETS");
  EXPECT_EQ(targets.find("TARGETS"), 0u) << targets;
  EXPECT_NE(targets.find("\nSTRING"), std::string::npos) << targets;
  EXPECT_EQ(targets.find("UTF8_STRING") != std::string::npos, utf8) << targets;

  // PRIMARY is offered only while the engine owns its selected text.
  clipboard_set("selected", 8, CLIPBOARD_PRIMARY);
  EXPECT_EQ(run_serving("xclip -o -selection primary").find("selected"), std::string::npos);
  record_.flags |= INPUT_RECORD_SELECTION;
  EXPECT_EQ(run_serving("xclip -o -selection primary"), "selected");
}

TEST_F(ClipboardTest, PasteFromAnotherProgram) {
  start();
  server_.run("printf 'Camera move 3' | xclip -selection clipboard -i >/dev/null");
  ASSERT_TRUE(owned_elsewhere("CLIPBOARD"));
  const char* text = clipboard_paste(CLIPBOARD_CLIPBOARD);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Camera move 3");
  // Our own copy takes the selection back; when xclip is given it again, we lose ownership.
  clipboard_set("mine", 4, CLIPBOARD_CLIPBOARD);
  server_.run("printf 'theirs' | xclip -selection clipboard -i >/dev/null");
  ASSERT_TRUE(owned_elsewhere("CLIPBOARD"));
  MessageRecord m{};
  XSync(g_display.main.display, False);
  while (event_translate(&m, &record_, 0) == STATUS_OK) m = MessageRecord{};
  EXPECT_FALSE(record_.platform.flags & INPUT_OWN_CLIPBOARD);
  text = clipboard_paste(CLIPBOARD_CLIPBOARD);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "theirs");
}

TEST_F(ClipboardTest, NoOwnerPastesNothing) {
  start();
  EXPECT_EQ(clipboard_paste(CLIPBOARD_PRIMARY), nullptr);
  EXPECT_EQ(clipboard_paste(CLIPBOARD_CLIPBOARD), nullptr);
}

TEST_F(ClipboardTest, LongTextsAreCutWhenPasted) {
  start();
  server_.run("yes x | tr -d '\\n' | head -c 6000 | xclip -selection clipboard -i >/dev/null");
  ASSERT_TRUE(owned_elsewhere("CLIPBOARD"));
  const char* text = clipboard_paste(CLIPBOARD_CLIPBOARD);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), std::string(4095, 'x'));
}

}  // namespace
