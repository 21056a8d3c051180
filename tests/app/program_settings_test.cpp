// Settings that outlive a run of the real program, tried as a user does on a private X server:
// the main window's place is kept for the next start, "Restart now" after a cache change ends the
// run and starts the next one, and what the program makes stays open to the group of a shared
// movie database whatever umask the user has.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/app/program_folder.h"

namespace {

// The window with the title once it is mapped, or 0; a holds its attributes.
Window wait_viewable(Display* d, const char* title, XWindowAttributes* a) {
  Window found = 0;
  wait_until([&] {
    found = find_window(d, title);
    return found && XGetWindowAttributes(d, found, a) && a->map_state == IsViewable;
  }, 30);
  return found && a->map_state == IsViewable ? found : 0;
}

// The pixels of a part of a window, to tell when the program has drawn something there.
std::vector<unsigned long> pixels_of(Display* d, Window w, int x, int y, int width, int height) {
  std::vector<unsigned long> pixels;
  XImage* image = XGetImage(d, w, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) pixels.push_back(XGetPixel(image, i, j));
  XDestroyImage(image);
  return pixels;
}

void pointer_to(Display* d, Window w, int x, int y) {
  int sx = 0, sy = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &sx, &sy, &child);
  XTestFakeMotionEvent(d, -1, sx, sy, CurrentTime);
  XFlush(d);
}

void click(Display* d, Window w, int x, int y) {
  pointer_to(d, w, x, y);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

// The centre of the main window's row button (0 Scenes..., 3 About, 4 Quit).
void main_button_click(Display* d, Window main, const XWindowAttributes& a, int button) {
  click(d, main, 2 + (2 * button + 1) * (a.width - 4) / 10, a.height - 12);
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The program started and its main window shown, watched through a display of the test's own.
class ProgramSettings : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    observer_ = XOpenDisplay(server_.name().c_str());
    ASSERT_NE(observer_, nullptr);
  }
  void TearDown() override {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (observer_) XCloseDisplay(observer_);
  }
  // Starts the program; its main window, or 0 when none was shown.
  Window start() { return start_shown(observer_, &pid_, &main_); }
  // Ends the program through its quit sequence; whether it ended with status 0.
  bool end() {
    kill(pid_, SIGTERM);
    int status = 0;
    bool ended = wait_exit(pid_, 30, &status);
    pid_ = 0;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  Display* observer_ = nullptr;
  pid_t pid_ = 0;
  XWindowAttributes main_{};
};

// The window's place on the screen, from the server.
void place_on_screen(Display* d, Window w, int* x, int* y) {
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, x, y, &child);
}

TEST_F(ProgramSettings, TheMainWindowOpensWhereItWasMoved) {
  Window main = start();
  ASSERT_NE(main, 0u) << "no main window";
  ASSERT_NE(main_.x, 40);
  // The About window opening shows that the program has placed its main window and takes
  // input: a move before that would be undone by the program's own placing.
  main_button_click(observer_, main, main_, 3);
  XWindowAttributes p{};
  ASSERT_NE(wait_viewable(observer_, "Tamlo - Animation software", &p), 0u) << "no About window";
  XMoveWindow(observer_, main, 40, 200);
  XFlush(observer_);
  EXPECT_TRUE(wait_until([&] {
    int x = 0, y = 0;
    place_on_screen(observer_, main, &x, &y);
    return x == 40 && y == 200;
  }, 10));
  main_button_click(observer_, main, main_, 4);
  int status = 0;
  ASSERT_TRUE(wait_exit(pid_, 30, &status)) << "the program did not quit";
  SavedPlace saved{};
  ASSERT_TRUE(saved_main_place(folder_, &saved)) << "no window-layout file";
  EXPECT_EQ(saved.x, 40);
  EXPECT_EQ(saved.y, 200);
  // The next start opens it there, at its size.
  const int width = main_.width, height = main_.height;
  main = start();
  ASSERT_NE(main, 0u) << "no main window at the second start";
  int x = 0, y = 0;
  place_on_screen(observer_, main, &x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 200);
  EXPECT_EQ(main_.width, width);
  EXPECT_EQ(main_.height, height);
  EXPECT_TRUE(end());
}

// The cache switched from "Cache off" to "By settings" in the About window: closing it asks
// whether to restart, and "Restart now" ends the run and starts the next one.
TEST_F(ProgramSettings, RestartNowAfterACacheChangeStartsTheProgramAgain) {
  std::ofstream(folder_.folder() + "/var/ucnf")
      << "CACHE 1 500k 50k " << folder_.folder() << "/temp\n";
  Window main = start();
  ASSERT_NE(main, 0u) << "no main window";
  main_button_click(observer_, main, main_, 3);
  XWindowAttributes p{};
  Window about = wait_viewable(observer_, "Tamlo - Animation software", &p);
  ASSERT_NE(about, 0u) << "no About window";
  // The settings are laid out from the bottom up: the cache choice stands 168 pixels above the
  // bottom, and its list opens with the present entry on the choice, the next one below it.
  // The list is up once it covers the row below the choice, which nothing else redraws.
  auto below = [&] { return pixels_of(observer_, about, 360, p.height - 155, 96, 15); };
  const std::vector<unsigned long> row = below();
  pointer_to(observer_, about, 431, p.height - 168);
  XTestFakeButtonEvent(observer_, 1, True, CurrentTime);
  XFlush(observer_);
  ASSERT_TRUE(wait_until([&] { return below() != row; }, 10)) << "no list of cache choices";
  pointer_to(observer_, about, 395, p.height - 147);
  XTestFakeButtonEvent(observer_, 1, False, CurrentTime);
  XFlush(observer_);
  const std::string config = folder_.folder() + "/var/ucnf";
  ASSERT_TRUE(wait_until([&] {
    return text_file_read(config).find("CACHE 2 ") != std::string::npos;
  }, 10)) << text_file_read(config);
  click(observer_, about, p.width / 2, p.height - 15);  // "Close"
  XWindowAttributes q{};
  Window question = wait_viewable(observer_, "Attention", &q);
  ASSERT_NE(question, 0u) << "no restart question";
  server_.screenshot(question, "restart_question");
  // "Restart now" is the question's first button, which Return chooses.
  XSetInputFocus(observer_, question, RevertToParent, CurrentTime);
  XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, XK_Return), True, CurrentTime);
  XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, XK_Return), False, CurrentTime);
  XFlush(observer_);
  EXPECT_TRUE(wait_until([&] { return count_of(folder_.log(), "<-- Begin") == 2; }, 60))
      << folder_.log();
  EXPECT_NE(wait_main_window(observer_, &main_), 0u) << "no main window after the restart";
  EXPECT_TRUE(end());
  std::string log = folder_.log();
  EXPECT_EQ(count_of(log, "--> End"), 2u) << log;
  EXPECT_LT(log.find("--> End"), log.rfind("<-- Begin"));
}

// The mode bits of the file, or -1.
int mode_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Under the umask 077 the files the program makes stay readable and writable for the group:
// another station of the same group sees the movie database.
TEST_F(ProgramSettings, FilesStayOpenToTheGroupUnderAPrivateUmask) {
  mode_t before = umask(077);
  folder_.run(server_, "-s out.lng");
  Window main = start();
  umask(before);
  ASSERT_NE(main, 0u) << "no main window";
  const std::string lock = folder_.folder() + "/var/lock/ulaa";
  EXPECT_TRUE(wait_until([&] { return mode_of(lock) >= 0; }, 10));
  EXPECT_TRUE(end());
  for (const std::string& file : {folder_.folder() + "/out.lng", lock,
                                  folder_.folder() + "/var/wcnf"}) {
    int mode = mode_of(file);
    EXPECT_EQ(mode & 0770, 0660) << file << " mode " << std::oct << mode;
    EXPECT_EQ(mode & 0007, 0) << file << ": the user's mask for others is kept";
  }
}

}  // namespace
