// Windows moved by the user, or by the window manager, in the program as it is assembled: closed
// and opened again, each comes back where it was left, not where the program first put it; the
// place kept for the next run is that one too.
#include "tests/program/xsheet_opening.h"

#include <functional>
#include <vector>

#include "app/manual_viewer.h"
#include "windows/xsheet/shgui_module.h"

namespace {

class WindowPlacesProgram : public XsheetOpeningProgram {
 protected:
  // The window's place on the screen, as the X server has it.
  void screen_place(Window w, int* x, int* y) {
    Window child;
    XTranslateCoordinates(observer_, w, DefaultRootWindow(observer_), 0, 0, x, y, &child);
  }

  // The steps that move the window by (dx, dy) from where it is, as a window manager moves it,
  // until the server has it there; *x and *y receive the new place.
  std::vector<Step> moving(std::function<WindowRecord*()> window, int* x, int* y, int dx = 57, int dy = 43) {
    return {{[this, window, x, y, dx, dy] {
              screen_place(xid(window()), x, y);
              *x += dx;
              *y += dy;
              XMoveWindow(observer_, xid(window()), *x, *y);
              XFlush(observer_);
              return true;
            }},
            settled([this, window, x, y] {
              int now_x = 0, now_y = 0;
              screen_place(xid(window()), &now_x, &now_y);
              return now_x == *x && now_y == *y;
            }),
            handled()};
  }

  // The steps that close the manual window and the x-sheet windows with their Close buttons.
  std::vector<Step> closing() {
    return {{[this] {
              if (ManualWindow* m = manual_window()) {
                click_gadget_of(&m->window, m->close_button.gadget);
                return false;
              }
              return true;
            }, 5},
            {[this] {
              XsheetWindow* open = xsheet_windows_first();
              if (open) click_gadget_of(&open->window, *xsheet_window_gadget(open, kXsClose));
              return open == nullptr;
            }, 5}};
  }

  // A window of the table: the steps that open it (they end when it is open), the window, its
  // Close button.
  struct PlacedWindow {
    const char* name;
    std::function<std::vector<Step>(XsheetWindow**)> opening;
    std::function<WindowRecord*(XsheetWindow*)> window;
    std::function<GadgetRecord*(XsheetWindow*)> close;
  };
};

TEST_F(WindowPlacesProgram, AMovedWindowOpensAgainWhereItWasLeft) {
  ASSERT_NE(scene_made("moved", {"main"}), nullptr);
  const PlacedWindow table[] = {
      {"the x-sheet window",
       [this](XsheetWindow** w) { return xsheet_opening("moved", 0, w); },
       [](XsheetWindow*) {
         XsheetWindow* open = xsheet_windows_first();
         return open ? &open->window : nullptr;
       },
       [](XsheetWindow* w) { return xsheet_window_gadget(w, kXsClose); }},
      {"the manual window from the x-sheet window's Help",
       [this](XsheetWindow** w) {
         std::vector<Step> steps = xsheet_opening("moved", 0, w);
         steps.push_back({[this, w] {
           click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsHelp));
           return true;
         }});
         steps.push_back({[] { return manual_window() && manual_window()->built; }, 10});
         return steps;
       },
       [](XsheetWindow*) { return manual_window() ? &manual_window()->window : nullptr; },
       [](XsheetWindow*) { return &manual_window()->close_button.gadget; }},
  };
  for (const PlacedWindow& c : table) {
    SCOPED_TRACE(c.name);
    XsheetWindow* w = nullptr;
    int moved_x = 0, moved_y = 0;
    std::vector<Step> steps = c.opening(&w);
    for (Step& s : moving([&] { return c.window(w); }, &moved_x, &moved_y)) steps.push_back(s);
    steps.push_back({[&] {
      click_gadget_of(c.window(w), *c.close(w));
      return true;
    }});
    steps.push_back({[&] { return c.window(w) == nullptr; }, 5});
    ASSERT_TRUE(run_steps(steps));
    ASSERT_TRUE(run_steps(closing()));
    w = nullptr;
    ASSERT_TRUE(run_steps(c.opening(&w)));
    int x = 0, y = 0;
    screen_place(xid(c.window(w)), &x, &y);
    EXPECT_EQ(x, moved_x);
    EXPECT_EQ(y, moved_y);
    // Put back where it first opened, so the windows of later cases open where they always do.
    int back_x = 0, back_y = 0;
    ASSERT_TRUE(run_steps(moving([&] { return c.window(w); }, &back_x, &back_y, -57, -43)));
    ASSERT_TRUE(run_steps(closing()));
  }
}

// The place the next run's first x-sheet window takes is where the last one was closed.
TEST_F(WindowPlacesProgram, TheNextRunsXsheetWindowTakesThePlaceWhereTheLastWasClosed) {
  ASSERT_NE(scene_made("kept", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  int moved_x = 0, moved_y = 0;
  std::vector<Step> steps = xsheet_opening("kept", 0, &w);
  for (Step& s : moving([&] { return &w->window; }, &moved_x, &moved_y)) steps.push_back(s);
  steps.push_back({[&] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsClose));
    return true;
  }});
  steps.push_back({[] { return xsheet_windows_first() == nullptr; }, 5});
  ASSERT_TRUE(run_steps(steps));
  const ShguiSettings& kept = shgui_state()->settings;
  EXPECT_EQ(kept.rect[0], moved_x);
  EXPECT_EQ(kept.rect[1], moved_y);
  // Opened again, put back and closed: later cases find the place they always find.
  w = nullptr;
  steps = xsheet_opening("kept", 0, &w);
  for (Step& s : moving([&] { return &w->window; }, &moved_x, &moved_y, -57, -43)) steps.push_back(s);
  for (Step& s : closing()) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace
