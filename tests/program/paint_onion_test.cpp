// The onion skin of the Paint variant in the program as it is assembled: with "Onion:" on, the
// canvas shows the neighbours of the level window's current item in the item list, also when
// the scene was opened from its file and the item was chosen there, not made with "Create", and
// after each step to another item in the strip.
// Faults: the onion skin looked for the current item only in what "Create" had left, so in a
// scene opened again it found none and the canvas did not change at all; a step to another item
// with the onion skin on showed the neighbours of the item left, not of the item stepped to.
#include "tests/program/paint_driving.h"

#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

namespace {

class PaintOnionProgram : public PaintWindowDriving {
 protected:
  // The number of pixels of the canvas view that are not white (the picture's white paper, and
  // the view's frame around it), in the view rows that show the canvas rows y1 to y2.
  int64_t inked_in_rows(PictureWindow* p, int32_t y1, int32_t y2) {
    XSync(g_display.main.display, False);
    const Rect& r = p->canvas_view.gadget.box.rect;
    int x, top, bottom;
    canvas_point(p, 0, y1, &x, &top);
    canvas_point(p, 0, y2, &x, &bottom);
    top = std::max(top, r.y1);
    bottom = std::min(bottom, r.y2);
    if (bottom <= top || r.x2 <= r.x1) return -1;
    XImage* image = XGetImage(observer_, xid(&p->level->window), r.x1, top, unsigned(r.x2 - r.x1),
                              unsigned(bottom - top), AllPlanes, ZPixmap);
    if (!image) return -1;
    int64_t inked = 0;
    for (int yy = 0; yy < bottom - top; ++yy)
      for (int xx = 0; xx < r.x2 - r.x1; ++xx)
        if ((XGetPixel(image, xx, yy) & 0xFFFFFF) != 0xFFFFFF) ++inked;
    XDestroyImage(image);
    return inked;
  }
};

// Two pictures, a1 with a line near the top and a2 with one lower down; the scene saved and
// opened again on a1. "Onion:" on (two pictures before and after) shows a2's line on a1's canvas;
// off again, the line goes.
TEST_F(PaintOnionProgram, TheOnionSkinShowsTheNextItemsLineInASceneOpenedAgain) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = drawn_picture("onion", &x, &p, {{20, 50}, {150, 60}, {300, 70}});
  for (Step& s : create_dialog_opening(&p)) steps.push_back(s);
  steps.push_back({[&] {
    click_gadget_of(&dialog(p)->window, dialog(p)->create_button.gadget);
    return true;
  }, 10});
  for (Step& s : dialog_closing(&p)) steps.push_back(s);
  steps.push_back({[&] { return std::strcmp(p->level->item_name, "a2") == 0 && p->state.canvas_map.buffer; }, 5});
  for (Step& s : stroke(&p, {{20, 200}, {150, 210}, {300, 220}})) steps.push_back(s);
  for (Step& s : saved_and_reopened("onion", &x, &p)) steps.push_back(s);
  steps.push_back({[&] { return std::strcmp(p->level->item_name, "a1") == 0; }, 10});
  steps.push_back(handled());
  int64_t before = -1, shown = -1, hidden = -1;
  steps.push_back(acted([&] {
    before = inked_in_rows(p, 190, 235);
    click_in_level(p, p->top.onion.gadget);
  }));
  steps.push_back({[&] { return (p->top.onion_value.choice & 3) != 0; }, 5});
  steps.push_back(handled());
  steps.push_back(acted([&] {
    shown = inked_in_rows(p, 190, 235);
    click_in_level(p, p->top.onion.gadget);
  }));
  steps.push_back({[&] { return (p->top.onion_value.choice & 3) == 0; }, 5});
  steps.push_back(handled());
  steps.push_back(acted([&] { hidden = inked_in_rows(p, 190, 235); }));
  for (Step& s : saving(&x)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  EXPECT_GE(p->state.onion_after, 1) << "the onion skin shows pictures after the current one";
  ASSERT_GE(before, 0);
  EXPECT_GT(shown, before) << "the onion skin shows a2's line";
  EXPECT_EQ(hidden, before) << "and takes it away when switched off";
}

// Three pictures, a1, a2 and a3, each with a line in a band of rows of its own. With the onion
// skin on (two pictures before and after) each click on an item in the strip shows the lines of
// that item's neighbours: a2 shows a1's and a3's, then a3 shows a1's and a2's.
TEST_F(PaintOnionProgram, EachItemSteppedToShowsItsOwnNeighbours) {
  constexpr int32_t kBands[3] = {60, 200, 340};
  constexpr int32_t kBlankRow = 440;
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  ObjectId items[3] = {};
  auto line = [](int32_t y) {
    return std::vector<std::pair<int32_t, int32_t>>{{20, y}, {150, y + 5}, {300, y + 10}};
  };
  auto noted = [&](int i) {
    return Step{[&, i] {
      items[i] = p->state.current_item_id;
      return true;
    }};
  };
  std::vector<Step> steps = drawn_picture("onion-steps", &x, &p, line(kBands[0]));
  steps.push_back(noted(0));
  for (int i = 1; i < 3; ++i) {
    for (Step& s : create_dialog_opening(&p)) steps.push_back(s);
    steps.push_back({[&] {
      click_gadget_of(&dialog(p)->window, dialog(p)->create_button.gadget);
      return true;
    }, 10});
    steps.push_back({[&, i] {
      return p->state.current_item_id != items[i - 1] && p->state.canvas_map.buffer;
    }, 5});
    steps.push_back(noted(i));
    for (Step& s : dialog_closing(&p)) steps.push_back(s);
    for (Step& s : stroke(&p, line(kBands[i]))) steps.push_back(s);
  }
  ASSERT_TRUE(run_steps(steps));
  ASSERT_NE(items[0], items[1]);
  ASSERT_NE(items[1], items[2]);

  // Each band as a2 shows it without the onion skin: only its own line.
  steps = strip_row_choosing(&p, 1, &items[1]);
  int64_t alone[3] = {-1, -1, -1};
  steps.push_back(acted([&] {
    for (int i = 0; i < 3; ++i) alone[i] = marked_in_rows(p, kBands[i] - 15, kBands[i] + 25, kBlankRow);
  }));
  for (Step& s : strip_row_choosing(&p, 0, &items[0])) steps.push_back(s);
  steps.push_back(acted([&] { click_in_level(p, p->top.onion.gadget); }));
  steps.push_back({[&] { return (p->top.onion_value.choice & 3) != 0; }, 5});
  steps.push_back(handled());
  int64_t on_a2[3] = {-1, -1, -1}, on_a3[3] = {-1, -1, -1};
  for (Step& s : strip_row_choosing(&p, 1, &items[1])) steps.push_back(s);
  steps.push_back(acted([&] {
    for (int i = 0; i < 3; ++i) on_a2[i] = marked_in_rows(p, kBands[i] - 15, kBands[i] + 25, kBlankRow);
  }));
  for (Step& s : strip_row_choosing(&p, 2, &items[2])) steps.push_back(s);
  steps.push_back(acted([&] {
    for (int i = 0; i < 3; ++i) on_a3[i] = marked_in_rows(p, kBands[i] - 15, kBands[i] + 25, kBlankRow);
  }));
  ASSERT_TRUE(run_steps(steps));
  EXPECT_GE(p->state.onion_before, 2);
  EXPECT_GE(p->state.onion_after, 2);
  ASSERT_GT(alone[1], 0) << "a2's own line";
  EXPECT_EQ(alone[0], 0) << "nothing in a1's band without the onion skin";
  EXPECT_EQ(alone[2], 0) << "nothing in a3's band without the onion skin";
  EXPECT_GT(on_a2[0], 0) << "a2 shows a1's line, the picture before it";
  EXPECT_GT(on_a2[2], 0) << "a2 shows a3's line, the picture after it";
  EXPECT_GT(on_a3[0], 0) << "a3 shows a1's line, two pictures before it";
  EXPECT_GT(on_a3[1], 0) << "a3 shows a2's line, the picture before it";
  EXPECT_TRUE(run_steps(dialog_and_scene_closing(&p, &x)));
}

}  // namespace
