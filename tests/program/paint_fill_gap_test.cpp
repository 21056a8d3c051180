// Fills of an ink drawing whose line has a gap, in the program as it is assembled: a square
// drawn with the draw tool on the blank picture, open for ten pixels on its right side. Without
// "Patching:" the fill runs out through the gap over the whole picture; with "Patching:" at its
// highest the gap is closed and the fill stays inside the square.
#include "tests/program/paint_driving.h"

#include <string>
#include <vector>

namespace {

class PaintFillGapProgram : public PaintWindowDriving {
 protected:
  static uint32_t canvas_at(const PictureWindow* p, int32_t x, int32_t y) {
    const std::vector<uint32_t> c = canvas(p);
    return c.empty() ? 0u : c[size_t(y) * size_t(p->state.canvas_width) + size_t(x)];
  }

  // The knob of "Patching:" dragged past the slider's right end, as far as it goes.
  std::vector<Step> patching_to_end(PictureWindow** p) {
    const auto rect = [p]() -> const Rect& { return (*p)->panel.patching.gadget.gadget.box.rect; };
    return {{[p] { return placed((*p)->panel.patching.gadget.gadget); }, 5},
            {[this, p, rect] {
               xtest_move_to(observer_, xid(&(*p)->level->window), rect().x1 + 6, (rect().y1 + rect().y2) / 2);
               button(true);
               return true;
             }, 5},
            {[this, p, rect] {
               xtest_move_to(observer_, xid(&(*p)->level->window), rect().x2 + 20, (rect().y1 + rect().y2) / 2);
               return true;
             }, 5},
            {[this] {
               button(false);
               return true;
             }, 5},
            {[p] { return (*p)->panel.patching.value.position == 255; }, 5}};
  }
};

TEST_F(PaintFillGapProgram, PatchingClosesTheGapOfTheLine) {
  const struct {
    const char* scene;
    bool patching;
  } cases[] = {{"gap-open", false}, {"gap-patched", true}};
  for (const auto& c : cases) {
    XsheetWindow* x = nullptr;
    PictureWindow* p = nullptr;
    std::vector<Step> steps = picture_shown(c.scene, &x, &p);
    for (Step& s : tool_choosing(&p, 5)) steps.push_back(s);  // D, in the pen's black
    for (Step& s : stroke(&p, {{40, 40}, {160, 40}, {160, 94}})) steps.push_back(s);
    for (Step& s : stroke(&p, {{160, 106}, {160, 160}, {40, 160}, {40, 40}})) steps.push_back(s);
    for (Step& s : tool_choosing(&p, 2)) steps.push_back(s);  // F
    if (c.patching)
      for (Step& s : patching_to_end(&p)) steps.push_back(s);
    for (Step& s : colour_typing(&p, kRowRed, "255")) steps.push_back(s);
    steps.push_back({[&] { return p->state.colour_slots[p->pen_page] == 0xFFFF0000u; }, 5});
    for (Step& s : stroke(&p, {{100, 100}})) steps.push_back(s);
    steps.push_back({[&] { return canvas_at(p, 100, 100) == 0xFFFF0000u; }, 10});
    ASSERT_TRUE(run_steps(steps)) << c.scene;
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(canvas_at(p, 159, 100), c.patching ? kTransparentWord : 0xFFFF0000u) << c.scene << ": the gap";
    EXPECT_EQ(canvas_at(p, 250, 250), c.patching ? kTransparentWord : 0xFFFF0000u) << c.scene << ": outside";
    EXPECT_TRUE(run_steps(saved_and_closed(&x))) << c.scene;
  }
}

}  // namespace
