// Clipboard and selections under Xvfb, against xclip running as a second process.
#include "tests/display/display_test_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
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
    owner_stop();
    clipboard_window_set(nullptr);
    clipboard_buffers_free();
    // The input state goes back to its own record: this case's record ends with the case.
    event_state_reset(nullptr);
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

  // The byte at a position of the owner's text: words of letters.
  static char text_byte(uint64_t i) { return i % 64 == 63 ? ' ' : char('a' + i % 26); }

  // Starts another client that owns CLIPBOARD with a text of the given size and answers every
  // request by sending it in pieces (the incremental transfer of large selections); endless, it
  // never ends its text. It ends when it has sent the closing empty piece.
  void serve_in_pieces(uint64_t total, size_t piece, bool endless = false) {
    owner_ = fork();
    if (owner_ != 0) return;
    Display* d = XOpenDisplay(server_.name().c_str());
    if (!d) _exit(2);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    Atom incr = XInternAtom(d, "INCR", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    XSync(d, False);
    std::string chunk(piece, 0);
    for (;;) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != SelectionRequest) continue;
      XSelectionRequestEvent r = e.xselectionrequest;
      XSelectInput(d, r.requestor, PropertyChangeMask);
      long announced = long(total);
      XChangeProperty(d, r.requestor, r.property, incr, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&announced), 1);
      XEvent answer{};
      answer.xselection.type = SelectionNotify;
      answer.xselection.requestor = r.requestor;
      answer.xselection.selection = r.selection;
      answer.xselection.target = r.target;
      answer.xselection.property = r.property;
      answer.xselection.time = r.time;
      XSendEvent(d, r.requestor, False, 0, &answer);
      XFlush(d);
      uint64_t sent = 0;
      for (;;) {
        XNextEvent(d, &e);
        if (e.type != PropertyNotify || e.xproperty.window != r.requestor ||
            e.xproperty.atom != r.property || e.xproperty.state != PropertyDelete)
          continue;
        size_t n = endless ? piece : size_t(std::min<uint64_t>(piece, total - sent));
        for (size_t i = 0; i < n; ++i) chunk[i] = text_byte(sent + i);
        XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(chunk.data()), int(n));
        XFlush(d);
        sent += n;
        if (n == 0) {
          XSync(d, False);
          _exit(0);
        }
      }
    }
  }

  // Waits for the owner to end; its exit status, -1 while it still runs after a few seconds.
  int owner_status() {
    for (int i = 0; i < 500 && owner_ > 0; ++i) {
      int status = 0;
      if (waitpid(owner_, &status, WNOHANG) == owner_) {
        owner_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
      usleep(10000);
    }
    return -1;
  }

  void owner_stop() {
    if (owner_ > 0) {
      kill(owner_, SIGKILL);
      waitpid(owner_, nullptr, 0);
    }
    owner_ = -1;
  }

  InputRecord record_{};
  WindowRecord* window_ = nullptr;
  pid_t owner_ = -1;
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

TEST_F(ClipboardTest, LargeTextFromAnotherProgramIsReadWholeAndCut) {
  start();
  const uint64_t total = uint64_t(10) << 20;
  serve_in_pieces(total, 256 << 10);
  ASSERT_TRUE(owned_elsewhere("CLIPBOARD"));
  const char* text = clipboard_paste(CLIPBOARD_CLIPBOARD);
  ASSERT_NE(text, nullptr);
  std::string expected;
  for (uint64_t i = 0; i < 4095; ++i) expected += text_byte(i);
  EXPECT_EQ(std::string(text), expected);
  // The owner was taken through its whole text and has finished.
  EXPECT_EQ(owner_status(), 0);

  // A short paste after it goes as before.
  server_.run("printf 'Take 2' | xclip -selection clipboard -i >/dev/null");
  for (int i = 0; i < 200; ++i) {
    text = clipboard_paste(CLIPBOARD_CLIPBOARD);
    if (text && std::string(text) == "Take 2") break;
    usleep(10000);
  }
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Take 2");
}

TEST_F(ClipboardTest, EndlessTextFromAnotherProgramIsDropped) {
  start();
  serve_in_pieces(0, 1 << 20, true);
  ASSERT_TRUE(owned_elsewhere("CLIPBOARD"));
  EXPECT_EQ(clipboard_paste(CLIPBOARD_CLIPBOARD), nullptr);
  owner_stop();
  // Nothing of the abandoned transfer is left queued for the event translation.
  XSync(g_display.main.display, False);
  XEvent left;
  EXPECT_FALSE(XCheckTypedWindowEvent(g_display.main.display, window_->platform.x_window,
                                      PropertyNotify, &left));
  clipboard_set("mine", 4, CLIPBOARD_CLIPBOARD);
  EXPECT_STREQ(clipboard_paste(CLIPBOARD_CLIPBOARD), "mine");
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
