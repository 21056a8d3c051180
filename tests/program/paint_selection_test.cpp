// Selections of the Paint variant in the program as it is assembled, used with the pointer as an
// animator uses them: a rectangle drawn with the mask tool around a stroke, and the selection's
// content dragged with "Move" on: the picture shows the stroke where it was dragged, and nowhere
// else; while the rectangle is dragged, the status line tells the pointer and the rectangle's
// size.
#include "tests/program/paint_driving.h"

#include <cstdio>
#include <vector>

namespace {

class PaintSelectionProgram : public PaintWindowDriving {
 protected:
  // The box of the inked pixels of the canvas words whose rows lie in [y1, y2); empty when none.
  static Rect inked_box(const std::vector<uint32_t>& c, int32_t w, int32_t y1, int32_t y2) {
    Rect r{w, y2, -1, -1};
    for (int32_t y = y1; y < y2; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (c[size_t(int64_t(y) * w + x)] != kTransparentWord) {
          r.x1 = std::min(r.x1, x);
          r.y1 = std::min(r.y1, y);
          r.x2 = std::max(r.x2, x + 1);
          r.y2 = std::max(r.y2, y + 1);
        }
    return r;
  }
};

TEST_F(PaintSelectionProgram, DraggedSelectionLandsWhereItWasDraggedOnly) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  // A stroke across the upper left of the picture.
  std::vector<Step> steps = drawn_picture("moved", &x, &p, {{40, 40}, {90, 44}, {140, 40}});
  std::vector<uint32_t> drawn, moved;
  int32_t w = 0, h = 0;
  steps.push_back({[&] {
    drawn = canvas(p);
    w = p->state.canvas_width;
    h = p->state.canvas_height;
    return true;
  }});
  // The mask tool's rectangle around it, "Move" on, and the selection dragged down from inside it.
  for (Step& s : selection_moving(&p, {{20, 20}, {90, 40}, {160, 64}})) steps.push_back(s);
  for (Step& s : stroke(&p, {{90, 42}, {90, 80}, {90, 120}, {90, 162}})) steps.push_back(s);
  steps.push_back({[&] {
    moved = canvas(p);
    return true;
  }, 10});
  for (Step& s : dialog_and_scene_closing(&p, &x)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  ASSERT_EQ(moved.size(), size_t(int64_t(w) * h));
  const Rect stroke_box = inked_box(drawn, w, 0, h);
  ASSERT_GT(stroke_box.x2, stroke_box.x1) << "the stroke was drawn";
  // The stroke's copy lies below, where the drag took it: as wide as the stroke, at its place
  // across (the view shows the picture reduced, so the drag reaches a few pixels off).
  const Rect below = inked_box(moved, w, stroke_box.y2 + 40, h);
  ASSERT_GT(below.x2, below.x1) << "the drag put the selection's content below the stroke";
  EXPECT_NEAR(below.x1, stroke_box.x1, 6) << "the moved content starts where the stroke starts";
  EXPECT_NEAR(below.x2, stroke_box.x2, 6) << "the moved content ends where the stroke ends";
  EXPECT_NEAR(below.y1 - stroke_box.y1, 120, 8) << "the moved content lies the drag's length below";
  EXPECT_EQ(below.y2 - below.y1, stroke_box.y2 - stroke_box.y1) << "the moved content is the stroke, once";
}

// The pointer pressed at one canvas point and held at another: the rectangle line tells where
// the pointer is and how far it lies from the press, while the button is still down.
TEST_F(PaintSelectionProgram, TheRectangleDragTellsThePointerAndTheSizeOnTheStatusLine) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = drawn_picture("readout", &x, &p, {{40, 40}, {90, 44}});
  for (Step& s : tool_choosing(&p, 0)) steps.push_back(s);
  const auto to = [this, &p](int32_t cx, int32_t cy) {
    return Step{[this, &p, cx, cy] {
                  int wx, wy;
                  canvas_point(p, cx, cy, &wx, &wy);
                  xtest_move_to(observer_, xid(&p->level->window), wx, wy);
                  return true;
                }, 5};
  };
  steps.push_back(to(40, 30));
  steps.push_back({[this] {
    button(true);
    return true;
  }, 5});
  steps.push_back(to(120, 70));
  steps.push_back(to(200, 110));
  std::string shown;
  steps.push_back({[&] {
    shown = p->status_text;
    button(false);
    return true;
  }, 5});
  for (Step& s : dialog_and_scene_closing(&p, &x)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  int px = 0, py = 0, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(shown.c_str(), "X:%d Y:%d (%dx%d)", &px, &py, &width, &height), 4)
      << "the status line during the drag reads \"" << shown << "\"";
  // The view shows the picture reduced: the pointer reaches a pixel or two off the points.
  EXPECT_NEAR(px, 200, 4) << shown;
  EXPECT_NEAR(py, 110, 4) << shown;
  EXPECT_NEAR(width, 160, 5) << "the rectangle's width from the press: " << shown;
  EXPECT_NEAR(height, 80, 5) << "the rectangle's height from the press: " << shown;
}

}  // namespace
