// The level window in the program as it is assembled: the x-sheet window's Record button opens
// it on the x-sheet's scene in its capture mode, with the x-sheet window as its owner; the x-sheet
// window closing takes it away too; its sizers move the borders of its side panel and its pane.
#include "tests/program/xsheet_opening.h"

#include <memory>
#include <utility>

#include "windows/level/level_window.h"

namespace {

class LevelWindowProgram : public XsheetOpeningProgram {};

// Fault: the x-sheet window it opens from looks up texts the tables do not hold (BASE 4167,
// 4229, 4357, 4387, 4389, 4391, 4417, 4419, 4421); kept out of the suite until the tables have
// them.
TEST_F(LevelWindowProgram, DISABLED_TheRecordButtonOpensItAndTheXsheetWindowTakesItAway) {
  ASSERT_NE(scene_made("record", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("record", 0, &w);
  steps.push_back({[&] {
    GadgetRecord* record = xsheet_window_gadget(w, kXsRecord);
    EXPECT_NE(record, nullptr) << "the user may record";
    if (record) click_gadget_of(&w->window, *record);
    return true;
  }, 5});
  steps.push_back({[&] {
    return w->level_window && (w->level_window->window.flags & WINDOW_OPEN);
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(w->level_window->scene, w->xsheet->scene);
    EXPECT_EQ(w->level_window->owner, w);
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsClose));
    return true;
  }});
  steps.push_back({[] { return xsheet_windows_first() == nullptr; }, 5});
  EXPECT_TRUE(run_steps(steps));
}

// Fault: as above (the x-sheet window's missing texts).
TEST_F(LevelWindowProgram, DISABLED_ItsSizersMoveTheSidePanelAndThePaneBorders) {
  ASSERT_NE(scene_made("sizers", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("sizers", 0, &w);
  steps.push_back({[&] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsRecord));
    return true;
  }, 5});
  steps.push_back({[&] { return w->level_window && (w->level_window->window.flags & WINDOW_OPEN); }, 10});
  int32_t strip_before = 0, pane_before = 0;
  steps.push_back({[&] {
    LevelWindow* l = w->level_window;
    xtest_focus(observer_, xid(&l->window));
    strip_before = l->strip_width;
    pane_before = l->pane_height;
    EXPECT_GT(l->strip_width_used, 0) << "the side panel is shown";
    return true;
  }});
  steps.push_back({[&] { return (w->level_window->window.flags & WINDOW_ACTIVE) != 0; }, 10});
  // The strip sizer 60 pixels to the left: the panel grows by 60; the pane sizer 40 up: the
  // pane grows by 40.
  auto drag = [&](SizerGadget* (*sizer)(LevelWindow*), int dx, int dy) {
    std::vector<Step> out;
    auto start = std::make_shared<std::pair<int, int>>();
    out.push_back({[&, sizer, start] {
      LevelWindow* l = w->level_window;
      hit_centre(sizer(l)->gadget, &start->first, &start->second);
      xtest_move_to(observer_, xid(&l->window), start->first, start->second);
      button(true);
      return true;
    }, 5});
    for (int part = 1; part <= 2; ++part)
      out.push_back({[&, start, part, dx, dy] {
        xtest_move_to(observer_, xid(&w->level_window->window), start->first + dx * part / 2,
                      start->second + dy * part / 2);
        return true;
      }, 5});
    out.push_back({[this] {
      button(false);
      return true;
    }, 10});
    return out;
  };
  for (const Step& s : drag([](LevelWindow* l) { return &l->strip_sizer; }, -60, 0)) steps.push_back(s);
  steps.push_back({[&] {
    EXPECT_EQ(w->level_window->strip_width, strip_before + 60);
    return true;
  }});
  for (const Step& s : drag([](LevelWindow* l) { return &l->pane_sizer; }, 0, -40)) steps.push_back(s);
  steps.push_back({[&] {
    EXPECT_EQ(w->level_window->pane_height, pane_before + 40);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
