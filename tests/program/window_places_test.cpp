// Windows moved by the user, or by the window manager, in the program as it is assembled: closed
// and opened again, each comes back where it was left, not where the program first put it; the
// place kept for the next run is that one too.
#include "tests/program/xsheet_opening.h"

#include <functional>
#include <vector>

#include "app/main_window.h"
#include "app/manual_viewer.h"
#include "windows/level/scene_picker_window.h"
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

// A dialog placed over its window keeps the offset from it that the user gave it: the scene
// picker that "Save as" opens, moved and cancelled, comes again where it was moved to over the
// x-sheet window, and over the window where the window now is when that was moved too.
TEST_F(WindowPlacesProgram, ADialogOpensOverItsWindowWhereTheWindowNowIs) {
  ASSERT_NE(scene_made("parent", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ScenePicker* picker = &main_window()->scene_picker;
  const auto view = [picker] { return static_cast<ScenePickerWindow*>(picker->view); };
  int first_x = 0, first_y = 0, again_x = 0, again_y = 0;
  const auto save_as = [&](int* x, int* y) {
    return std::vector<Step>{{[this, &w] {
                                xtest_focus(observer_, xid(&w->window));
                                return (w->window.flags & WINDOW_ACTIVE) != 0;
                              }, 5},
                             {[this, &w] {
                                click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSaveAs));
                                return true;
                              }, 5},
                             {[this, picker, view, x, y] {
                                if (!picker->window || !(picker->window->flags & WINDOW_OPEN) || !picker->view) return false;
                                screen_place(xid(&view()->window), x, y);
                                return true;
                              }, 20}};
  };
  const auto cancel = [&] {
    return std::vector<Step>{{[this, view] {
                               focus_anew(xid(&view()->window));
                               return true;
                             }},
                             {[view] { return (view()->window.flags & WINDOW_ACTIVE) != 0; }, 20},
                             {[this, view] {
                                click_gadget_of(&view()->window, view()->buttons[view()->button_count - 1].gadget);
                                return true;
                              }, 5},
                             {[picker] { return picker->window == nullptr; }, 10}};
  };
  int moved_x = 0, moved_y = 0;
  std::vector<Step> steps = xsheet_opening("parent", 0, &w);
  for (const Step& s : save_as(&first_x, &first_y)) steps.push_back(s);
  int picker_x = 0, picker_y = 0;
  for (Step& s : moving([&] { return &view()->window; }, &picker_x, &picker_y, 31, 17)) steps.push_back(s);
  for (const Step& s : cancel()) steps.push_back(s);
  for (Step& s : moving([&] { return &w->window; }, &moved_x, &moved_y)) steps.push_back(s);
  for (const Step& s : save_as(&again_x, &again_y)) steps.push_back(s);
  // Put back over the window as it first was, so that later cases find it there.
  for (Step& s : moving([&] { return &view()->window; }, &picker_x, &picker_y, -31, -17)) steps.push_back(s);
  for (const Step& s : cancel()) steps.push_back(s);
  for (Step& s : moving([&] { return &w->window; }, &moved_x, &moved_y, -57, -43)) steps.push_back(s);
  for (Step& s : closing()) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  EXPECT_EQ(again_x - first_x, 31 + 57);
  EXPECT_EQ(again_y - first_y, 17 + 43);
  EXPECT_TRUE(scene_removed("parent"));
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
