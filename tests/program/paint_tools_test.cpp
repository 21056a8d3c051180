// The Paint variant's drawing tools in the program as it is assembled, used with the pointer as
// an animator uses them: a freehand stroke, a straight line and a rectangle outline land on the
// canvas whole, and "Undo" takes them back one at a time, Ctrl+Y bringing the last one again;
// the eraser clears what it crosses, and the saved picture keeps it.
#include "tests/program/paint_driving.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

class PaintToolsProgram : public PaintWindowDriving {
 protected:
  // Whether an inked pixel near (x, y) is joined to an inked pixel near (tx, ty) through inked
  // pixels (eight neighbours). Near is within two pixels of the view, which shows the picture
  // reduced: the points the pointer reaches are that far from the ones asked for.
  static bool joined(const std::vector<uint32_t>& c, int32_t w, int32_t h, int32_t x, int32_t y, int32_t tx, int32_t ty) {
    auto inked = [&](int32_t px, int32_t py) {
      return px >= 0 && py >= 0 && px < w && py < h && c[size_t(int64_t(py) * w + px)] != kTransparentWord;
    };
    std::vector<char> seen(c.size(), 0);
    std::deque<std::pair<int32_t, int32_t>> queue;
    const int32_t near = 6;
    for (int32_t dy = -near; dy <= near; ++dy)
      for (int32_t dx = -near; dx <= near; ++dx)
        if (inked(x + dx, y + dy)) queue.push_back({x + dx, y + dy});
    while (!queue.empty()) {
      const auto [px, py] = queue.front();
      queue.pop_front();
      char& s = seen[size_t(int64_t(py) * w + px)];
      if (s) continue;
      s = 1;
      if (std::abs(px - tx) <= near && std::abs(py - ty) <= near) return true;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
          if (inked(px + dx, py + dy) && !seen[size_t(int64_t(py + dy) * w + px + dx)]) queue.push_back({px + dx, py + dy});
    }
    return false;
  }
};

TEST_F(PaintToolsProgram, StrokesLinesAndOutlinesLandWholeAndUndoTakesThemBack) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = drawn_picture("tools", &x, &p, {{20, 20}, {150, 20}, {150, 110}});
  std::vector<uint32_t> stroked, lined, outlined, undone1, undone2, redone;
  steps.push_back({[&] {
    stroked = canvas(p);
    return true;
  }});
  for (Step& s : tool_choosing(&p, 4)) steps.push_back(s);
  for (Step& s : stroke(&p, {{10, 150}, {100, 160}, {200, 200}})) steps.push_back(s);
  steps.push_back({[&] {
    lined = canvas(p);
    return true;
  }});
  for (Step& s : tool_choosing(&p, 3)) steps.push_back(s);
  for (Step& s : stroke(&p, {{200, 20}, {250, 60}, {300, 100}})) steps.push_back(s);
  steps.push_back({[&] {
    outlined = canvas(p);
    click_in_level(p, p->panel.undo.gadget.gadget);
    return true;
  }, 10});
  steps.push_back({[&] {
    undone1 = canvas(p);
    click_in_level(p, p->panel.undo.gadget.gadget);
    return true;
  }, 10});
  steps.push_back({[&] {
    undone2 = canvas(p);
    xtest_focus(observer_, xid(&p->level->window));
    key(XK_y, true);
    return true;
  }, 10});
  steps.push_back({[&] {
    redone = canvas(p);
    return true;
  }});
  for (Step& s : saving(&x)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(p, nullptr);
  const int32_t w = p->state.canvas_width, h = p->state.canvas_height;
  ASSERT_EQ(stroked.size(), size_t(int64_t(w) * h));
  // Every point lies inside the smallest picture a movie has (320 x 240).
  ASSERT_GE(w, 320);
  ASSERT_GE(h, 240);
  EXPECT_TRUE(joined(stroked, w, h, 20, 20, 150, 110)) << "the stroke runs unbroken through its points";
  EXPECT_TRUE(joined(lined, w, h, 10, 150, 200, 200)) << "the line runs unbroken from end to end";
  for (const auto& [cx, cy] : std::vector<std::pair<int32_t, int32_t>>{{250, 20}, {250, 100}, {200, 60}, {300, 60}})
    EXPECT_TRUE(joined(outlined, w, h, cx, cy, cx, cy)) << "the rectangle has its edge through (" << cx << ", " << cy << ")";
  EXPECT_EQ(undone1, lined) << "the first Undo takes the rectangle back";
  EXPECT_EQ(undone2, stroked) << "the second Undo takes the line back";
  EXPECT_EQ(redone, lined) << "Ctrl+Y brings the line again";
}

// A click on the lit tool's tab leaves the tool in use, its tab lit and its options shown, and
// the next stroke draws.
// Fault: the click put the tool away: the tab went dark, the options went and strokes did
// nothing until another tab was clicked.
TEST_F(PaintToolsProgram, AClickOnTheLitToolsTabKeepsTheTool) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = drawn_picture("lit tab", &x, &p, {{20, 20}, {150, 20}});
  std::vector<uint32_t> before;
  steps.push_back({[&] { return p->state.tool_page == kToolDraw; }, 5});
  steps.push_back({[&] {
    before = canvas(p);
    click_in_level(p, p->panel.tools[5].gadget.gadget);  // D, lit
    return true;
  }, 5});
  steps.push_back(handled());
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(p->state.tool_page, kToolDraw) << "the draw tool stays in use";
  EXPECT_TRUE(p->panel.tools[5].gadget.button_flags & BUTTON_ON) << "its tab stays lit";
  EXPECT_TRUE(placed(p->panel.pensize.gadget.gadget)) << "its options stay shown";
  ASSERT_TRUE(run_steps(stroke(&p, {{20, 150}, {150, 150}})));
  ASSERT_TRUE(wait_idle());
  EXPECT_NE(canvas(p), before) << "the next stroke draws";
  EXPECT_TRUE(run_steps(saving(&x)));
}

// The eraser: the pen mode "Eraser" chosen from its menu and the transparent pen, a stroke over
// a filled picture clears the pixels under it to transparent and leaves the rest; "Undo" gives
// them back and Ctrl+Y takes them again; the erased picture saved and opened again from its
// file keeps its cleared pixels.
TEST_F(PaintToolsProgram, TheEraserClearsWhatItCrossesAndTheSavedPictureKeepsIt) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = picture_shown("erased", &x, &p);
  for (Step& s : tool_choosing(&p, 2)) steps.push_back(s);  // F
  for (Step& s : stroke(&p, {{100, 100}})) steps.push_back(s);
  const auto cleared = [&p] {
    const uint32_t* c = p->state.canvas_map.buffer;
    return c ? std::count(c, c + int64_t(p->state.canvas_width) * p->state.canvas_height, kTransparentWord) : 0;
  };
  steps.push_back({[&] { return !canvas(p).empty() && cleared() == 0; }, 10});
  std::vector<uint32_t> filled;
  steps.push_back({[&] {
    filled = canvas(p);
    return true;
  }});
  for (Step& s : tool_choosing(&p, 5)) steps.push_back(s);  // D
  for (Step& s : choice_menu_choose([&p] { return xid(&p->level->window); }, [&p] { return &p->panel.pen_mode.gadget; }, 5))
    steps.push_back(s);
  steps.push_back({[&] { return p->panel.pen_mode.value.choice == 5; }, 10});
  // The eraser erases with the transparency of the pen's colour: the fourth pen slot holds the
  // transparent pen.
  steps.push_back({[&] {
    click_in_level(p, p->panel.pens[3].gadget.gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return p->pen_page == 3 && p->state.colour_slots[3] == kTransparentWord; }, 10});
  for (Step& s : stroke(&p, {{20, 150}, {100, 150}, {200, 150}})) steps.push_back(s);
  steps.push_back({[&] { return cleared() > 0; }, 10});
  std::vector<uint32_t> erased;
  steps.push_back({[&] {
    erased = canvas(p);
    click_in_level(p, p->panel.undo.gadget.gadget);
    return true;
  }, 10});
  steps.push_back({[&] { return canvas(p) == filled; }, 10});
  steps.push_back({[&] {
    key(XK_y, true);
    return true;
  }, 10});
  steps.push_back({[&] { return canvas(p) == erased; }, 10});
  for (Step& s : saved_and_reopened("erased", &x, &p)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(erased.size(), filled.size());
  const int32_t w = p->state.canvas_width;
  int64_t on_line = 0, off_line = 0;
  for (size_t i = 0; i < erased.size(); ++i) {
    if (erased[i] != kTransparentWord) continue;
    const int32_t y = int32_t(i / size_t(w));
    (std::abs(y - 150) <= 6 ? on_line : off_line) += 1;
  }
  EXPECT_GT(on_line, 0) << "the eraser cleared pixels along its stroke";
  EXPECT_EQ(off_line, 0) << "and none away from it";
  EXPECT_EQ(canvas(p), erased) << "the scene opened again shows the erased picture";
  // The pen goes back to "Replace" and the first slot for the cases after this one.
  steps = choice_menu_choose([&p] { return xid(&p->level->window); }, [&p] { return &p->panel.pen_mode.gadget; }, 0);
  steps.push_back({[&] { return p->panel.pen_mode.value.choice == 0; }, 10});
  steps.push_back({[&] {
    click_in_level(p, p->panel.pens[0].gadget.gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return p->pen_page == 0; }, 10});
  for (Step& s : saving(&x)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
