// The "Over:" and "Under:" references of the Paint variant in the program as it is assembled: a
// reference named relative to the drawing ("//b" with the drawing a1 names b1) shows the
// picture it names over or under the canvas, and names the matching picture again after each
// step to another drawing in the item strip.
// Fault: the reference was looked up again while the canvas still held the drawing left, so
// after a step from a1 to a2 the canvas kept showing b1 where b2 belongs.
#include "tests/program/paint_driving.h"

#include <cstdint>
#include <vector>

namespace {

class PaintReferencesProgram : public PaintWindowDriving {
 protected:
  static constexpr int32_t kBands[2] = {80, 260};  // the rows of b1's line and of b2's
  static constexpr int32_t kBlankRow = 440;

  static std::vector<std::pair<int32_t, int32_t>> line(int32_t y) { return {{20, y}, {150, y + 5}, {300, y + 10}}; }

  // The steps of the Create dialog's name field typed and confirmed, until the picture of that
  // name is on the canvas.
  std::vector<Step> named_picture(PictureWindow** p, const char* name) {
    std::vector<Step> steps =
        field_typing([p] { return &dialog(*p)->window; }, [p] { return &dialog(*p)->name_field; }, name);
    steps.push_back({[p, name] {
      const PictureWindow* w = *p;
      return std::strcmp(w->level->item_name, name) == 0 && w->state.current_item_id != 0 &&
             w->state.current_item_id == w->canvas_item;
    }, 10});
    return steps;
  }

  // The marks in b1's band and in b2's.
  void bands(PictureWindow* p, int64_t out[2]) {
    for (int i = 0; i < 2; ++i) out[i] = marked_in_rows(p, kBands[i] - 15, kBands[i] + 25, kBlankRow);
  }
};

// b1 and b2 each get a line in a band of their own; a1 and a2 stay empty. With a1 on the canvas,
// "Over:" on with "//b" shows b1's line; a click on a2 in the strip shows b2's line instead.
TEST_F(PaintReferencesProgram, ARelativeReferenceFollowsTheDrawingSteppedTo) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  ObjectId items[4] = {};  // a1, a2, b1, b2 as the strip lists them
  std::vector<Step> steps = create_dialog_reach("references", &x, &p);
  const char* names[4] = {"a1", "a2", "b1", "b2"};
  for (int i = 0; i < 4; ++i) {
    for (Step& s : named_picture(&p, names[i])) steps.push_back(s);
    steps.push_back({[&, i] {
      items[i] = p->state.current_item_id;
      return true;
    }});
    if (i < 2) continue;
    for (Step& s : dialog_closing(&p)) steps.push_back(s);
    steps.push_back({[&] {
      if (p->state.tool_page != kToolDraw) click_in_level(p, p->panel.tools[5].gadget.gadget);  // D
      return true;
    }, 5});
    steps.push_back({[&] { return p->state.tool_page == kToolDraw; }, 5});
    for (Step& s : stroke(&p, line(kBands[i - 2]))) steps.push_back(s);
    if (i == 2) for (Step& s : create_dialog_opening(&p)) steps.push_back(s);
  }
  for (Step& s : strip_row_choosing(&p, 0, &items[0])) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_NE(items[2], items[3]);

  steps = {acted([&] { click_in_level(p, p->top.over.gadget); }),
           {[&] { return (p->top.over_value.choice & 3) != 0; }, 5}};
  for (const Step& s : field_typing([&] { return &p->level->window; }, [&] { return &p->top.over_name; }, "//b"))
    steps.push_back(s);
  steps.push_back({[&] { return p->state.references[0].id == items[2]; }, 10});
  steps.push_back(handled());
  int64_t on_a1[2] = {-1, -1}, on_a2[2] = {-1, -1};
  steps.push_back(acted([&] { bands(p, on_a1); }));
  for (Step& s : strip_row_choosing(&p, 1, &items[1])) steps.push_back(s);
  steps.push_back(acted([&] { bands(p, on_a2); }));
  ASSERT_TRUE(run_steps(steps));
  EXPECT_EQ(p->state.references[0].id, items[3]) << "a2's reference names b2";
  EXPECT_GT(on_a1[0], 0) << "a1 shows b1's line over it";
  EXPECT_EQ(on_a1[1], 0) << "a1 shows nothing of b2";
  EXPECT_EQ(on_a2[0], 0) << "a2 shows nothing of b1";
  EXPECT_GT(on_a2[1], 0) << "a2 shows b2's line over it";
  EXPECT_TRUE(run_steps(dialog_and_scene_closing(&p, &x)));
}

}  // namespace
