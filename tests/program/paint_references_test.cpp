// The "Over:" and "Under:" references of the Paint variant in the program as it is assembled: a
// reference named relative to the drawing ("//b" with the drawing a1 names b1) shows the
// picture it names over or under the canvas, and names the matching picture again after each
// step to another drawing in the item strip; a reference given through the x-sheet ("////B/0",
// what "Follow the X-sheet cursor" writes) shows the drawing of level B at the x-sheet cursor's
// frame and follows the cursor from frame to frame.
// Faults: the reference was looked up again while the canvas still held the drawing left, so
// after a step from a1 to a2 the canvas kept showing b1 where b2 belongs; a name given through
// the x-sheet named nothing, and only the bare "////" was looked up again as the cursor moved.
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

  // The steps that make a1, a2, b1 and b2 through the Create dialog's name field, b1 and b2 each
  // with a line in its band, and choose a1 in the strip; items receives their ids.
  std::vector<Step> four_pictures(const char* scene, XsheetWindow** x, PictureWindow** p, ObjectId items[4]) {
    std::vector<Step> steps = create_dialog_reach(scene, x, p);
    static const char* const kNames[4] = {"a1", "a2", "b1", "b2"};
    for (int i = 0; i < 4; ++i) {
      for (Step& s : named_picture(p, kNames[i])) steps.push_back(s);
      steps.push_back({[p, items, i] {
        items[i] = (*p)->state.current_item_id;
        return true;
      }});
      if (i < 2) continue;
      for (Step& s : dialog_closing(p)) steps.push_back(s);
      steps.push_back({[this, p] {
        if ((*p)->state.tool_page != kToolDraw) click_in_level(*p, (*p)->panel.tools[5].gadget.gadget);  // D
        return true;
      }, 5});
      steps.push_back({[p] { return (*p)->state.tool_page == kToolDraw; }, 5});
      for (Step& s : stroke(p, line(kBands[i - 2]))) steps.push_back(s);
      if (i == 2)
        for (Step& s : create_dialog_opening(p)) steps.push_back(s);
    }
    for (Step& s : strip_row_choosing(p, 0, &items[0])) steps.push_back(s);
    return steps;
  }

  // The steps that switch "Over:" on and type the name into its field.
  std::vector<Step> over_naming(PictureWindow** p, const char* name) {
    std::vector<Step> steps = {acted([this, p] { click_in_level(*p, (*p)->top.over.gadget); }),
                               {[p] { return ((*p)->top.over_value.choice & 3) != 0; }, 5}};
    for (const Step& s : field_typing([p] { return &(*p)->level->window; }, [p] { return &(*p)->top.over_name; }, name))
      steps.push_back(s);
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
  ASSERT_TRUE(run_steps(four_pictures("references", &x, &p, items)));
  ASSERT_NE(items[2], items[3]);

  std::vector<Step> steps = over_naming(&p, "//b");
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

// Level B of the x-sheet holds b1 on its first frame and b2 on its second. With a1 on the canvas,
// "Over:" named "////B/0" shows b1's line while the x-sheet cursor stands on the first frame;
// the cursor moved down a frame, b2's line instead.
TEST_F(PaintReferencesProgram, AReferenceThroughTheXsheetFollowsItsCursor) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  ObjectId items[4] = {};
  std::vector<Step> steps = four_pictures("linked", &x, &p, items);
  steps.push_back(acted([&] { xtest_focus(observer_, xid(&x->window)); }));
  steps.push_back({[&] { return (x->window.flags & WINDOW_ACTIVE) != 0; }, 10});
  for (const std::vector<Step>& part : {cursor_to(&x, 1, 0), typed_entry(&x, "b1", 1), typed_entry(&x, "b2", 2),
                                        cursor_to(&x, 0, 0)})
    steps.insert(steps.end(), part.begin(), part.end());
  steps.push_back(acted([&] { xtest_focus(observer_, xid(&p->level->window)); }));
  steps.push_back({[&] { return (p->level->window.flags & WINDOW_ACTIVE) != 0; }, 10});
  for (Step& s : over_naming(&p, "////B/0")) steps.push_back(s);
  steps.push_back({[&] { return p->state.references[0].id == items[2]; }, 10});
  steps.push_back(handled());
  int64_t first[2] = {-1, -1}, second[2] = {-1, -1};
  steps.push_back(acted([&] { bands(p, first); }));
  steps.push_back(acted([&] { xtest_focus(observer_, xid(&x->window)); }));
  steps.push_back({[&] { return (x->window.flags & WINDOW_ACTIVE) != 0; }, 10});
  for (Step& s : cursor_to(&x, 0, 1)) steps.push_back(s);
  steps.push_back({[&] { return p->state.references[0].id == items[3]; }, 10});
  steps.push_back(handled());
  steps.push_back(acted([&] { bands(p, second); }));
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(p->state.references[0].id, items[3]) << "the second frame's drawing of B";
  EXPECT_EQ(p->state.current_item_id, items[0]) << "the canvas keeps a1";
  EXPECT_GT(first[0], 0) << "the first frame shows b1's line";
  EXPECT_EQ(first[1], 0);
  EXPECT_EQ(second[0], 0);
  EXPECT_GT(second[1], 0) << "the second frame shows b2's line";
  EXPECT_TRUE(run_steps(dialog_and_scene_closing(&p, &x)));
}

}  // namespace
