// The main window's buttons that open a window of which there is only one, in the program as it
// is assembled, with real clicks: "Scenes..." and "Movies" with their window already open and
// covered by another window bring it in front of the cover, as the active window, and a click at
// its place then reaches it.
#include "tests/support/program_fixture.h"

#include <functional>
#include <vector>

#include "app/main_window.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "windows/level/movies_dialog.h"
#include "windows/level/scene_list_dialog.h"

namespace {

class SingleWindowFront : public ProgramFixture {
 protected:
  void TearDown() override {
    if (cover_) XDestroyWindow(observer_, cover_);
    cover_ = None;
    XFlush(observer_);
    ProgramFixture::TearDown();
  }

  // Another program's window over the window, down to the main window's top when the two
  // overlap, mapped at once; then the main window is raised over the rest, as a window manager
  // raises the window clicked, so that its buttons are in view.
  void cover(const WindowRecord* w) {
    Window root = DefaultRootWindow(observer_);
    int x, y;
    Window child;
    XTranslateCoordinates(observer_, xid(w), root, 0, 0, &x, &y, &child);
    int main_x, main_y;
    XTranslateCoordinates(observer_, xid(&main_window()->window), root, 0, 0, &main_x, &main_y, &child);
    int height = w->height;
    if (main_y > y && main_y < y + height) height = main_y - y;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(observer_, DefaultScreen(observer_));
    cover_ = XCreateWindow(observer_, root, x, y, unsigned(w->width), unsigned(height), 0, CopyFromParent,
                           InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(observer_, cover_);
    XRaiseWindow(observer_, xid(&main_window()->window));
    XSync(observer_, False);
  }

  // Whether the window is stacked above the cover.
  bool above_cover(const WindowRecord* w) {
    Window root_back, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(observer_, DefaultRootWindow(observer_), &root_back, &parent, &children, &count)) return false;
    int window_at = -1, cover_at = -1;
    for (unsigned i = 0; i < count; ++i) {
      if (children[i] == xid(w)) window_at = int(i);
      if (children[i] == cover_) cover_at = int(i);
    }
    if (children) XFree(children);
    return window_at > cover_at && cover_at >= 0;
  }

  // The top-level window shown at a point of the window's upper half (the part the cover
  // hides).
  Window shown_at_middle(const WindowRecord* w) {
    Window root = DefaultRootWindow(observer_);
    int x, y;
    Window child = None;
    XTranslateCoordinates(observer_, xid(w), root, w->width / 2, w->height / 4, &x, &y, &child);
    Window shown = None;
    XTranslateCoordinates(observer_, root, root, x, y, &x, &y, &shown);
    return shown;
  }

  // The top-level window shown at the middle of a main window's button.
  Window shown_at_button(int index) {
    const Rect& r = main_window()->buttons[index].gadget.box.rect;
    Window root = DefaultRootWindow(observer_);
    int x, y;
    Window shown = None;
    XTranslateCoordinates(observer_, xid(&main_window()->window), root, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2, &x,
                          &y, &shown);
    XTranslateCoordinates(observer_, root, root, x, y, &x, &y, &shown);
    return shown;
  }

  Window cover_ = None;
};

// Fault: a click on the button of a window that was open did nothing visible: the window stayed
// under the one that covered it.
TEST_F(SingleWindowFront, TheMainWindowsButtonBringsItsOpenWindowToTheFront) {
  struct Case {
    const char* name;
    int button;
    std::function<WindowRecord*()> window;
    std::function<std::vector<Step>()> opening;
  };
  const std::vector<Case> cases = {
      {"Scenes...", 1, [] { return &main_window()->scene_list.window; }, [this] { return scene_list_opening(); }},
      {"Movies", 0, [] { return &main_window()->movies.window; }, [this] { return movies_dialog_opening(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowRecord* w = nullptr;
    std::vector<Step> steps = c.opening();
    steps.push_back({[&] {
      w = c.window();
      cover(w);
      return true;
    }});
    for (const Step& s : activate(&main_window()->window)) steps.push_back(s);
    steps.push_back({[&] { return shown_at_middle(w) == cover_ && shown_at_button(c.button) == xid(&main_window()->window); }});
    steps.push_back(acted([&] { click_main_button(c.button); }));
    steps.push_back(settled([&] { return above_cover(w) && (w->flags & WINDOW_ACTIVE); }));
    ASSERT_TRUE(run_steps(steps));
    EXPECT_TRUE(w->flags & WINDOW_OPEN);
    EXPECT_TRUE(above_cover(w)) << "the window stays under the cover";
    EXPECT_EQ(shown_at_middle(w), xid(w));
    EXPECT_TRUE(w->flags & WINDOW_ACTIVE) << "the window brought forward is not the active one";
    XDestroyWindow(observer_, cover_);
    cover_ = None;
    XSync(observer_, False);
    // Closed as a window manager's close request closes it, so that it covers nothing of the
    // main window in the case after it.
    MessageRecord close{};
    close.target = w;
    close.code = MSG_CLOSE;
    deliver_message(&close);
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(w->flags & WINDOW_OPEN);
  }
}

}  // namespace
