// Captures from the capture layer's test device in the program as it is assembled: the picture
// that lands in the level carries the pattern the device shows, and a name typed into "Item:"
// names the captured picture. The program tests ask for the test device
// (capture_test_device.cpp).
#include "tests/program/record_driving.h"

#include <X11/keysym.h>

#include <cstring>
#include <set>
#include <vector>

#include "scene/object_paths.h"

namespace {

class RecordCaptureProgram : public RecordDriving {
 protected:
  static bool named(LevelWindow* l, const char* name) {
    PathContext context = path_context_root(l->scene);
    return object_path_parse(&context, name, nullptr, nullptr, nullptr) != nullptr;
  }
};

// With the capture settings a first run starts with (grey capture of drawings on white paper),
// a captured frame of the test pattern keeps its grey bars as ink, and its thumbnail shows them.
// Fault: the paper counted as dark on a first run, so each bar became white with its lightness
// as opacity, and the picture showed white in Paint and in the thumbnails.
TEST_F(RecordCaptureProgram, ACapturedPictureHoldsTheTestPattern) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = record_opening("captured", &w, &l, &p);
  for (const Step& s : first_capture(&l, &p)) steps.push_back(s);
  const std::vector<Step> rest = {
      {[&] {
         click_gadget_of(&l->window, l->thumbnails_control.gadget);  // "Thumbnails"
         return true;
       }, 5},
      {[&] { return l->item_strip.row_height >= 40; }, 20},
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(wait_idle());
  // The first row's thumbnail, found on the row's middle line as the framed run that starts
  // after the row's own colour at its left end, inside its frame, over half the row's height.
  // The device's bars move on each frame, so the whole picture is read: any part of it may be
  // the light half of the bars.
  const ListGadget& list = l->item_strip;
  const int32_t middle = list.view.y1 + list.row_height / 2 - (int32_t(list.top_row) * list.row_height + list.top_offset);
  const std::vector<uint32_t> line =
      region_pixels(xid(&l->window), Rect{list.view.x1, middle, list.view.x2, middle + 1});
  ASSERT_FALSE(line.empty());
  int32_t first = 0;
  while (first < int32_t(line.size()) && line[size_t(first)] == line[0]) ++first;
  int32_t end = first;
  while (end < int32_t(line.size()) && line[size_t(end)] != line[0]) ++end;
  ASSERT_GT(end - first, 8) << "the row shows no thumbnail";
  const std::vector<uint32_t> thumbnail =
      region_pixels(xid(&l->window), Rect{list.view.x1 + first + 2, middle - list.row_height / 4,
                                          list.view.x1 + end - 2, middle + list.row_height / 4});
  ASSERT_FALSE(thumbnail.empty());
  const std::set<uint32_t> colours(thumbnail.begin(), thumbnail.end());
  EXPECT_GE(colours.size(), 4u) << "the thumbnail shows no bars";
  EXPECT_LT(*colours.begin() >> 16, 0x80u) << "the thumbnail shows no dark bar";
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// A name typed into the Record panel's "Item:" and confirmed with Return is the name the
// picture is captured under, as "Capture" takes it, and the field keeps it; Return with Shift is
// "Next", which steps the name before the capture.
// Fault: a plain Return in the focused field was taken as "Next", so d1 was captured as d2.
TEST_F(RecordCaptureProgram, ReturnInTheItemFieldCapturesUnderTheTypedName) {
  struct Case {
    const char* scene;
    KeySym modifier;      // held with Return; 0 for none
    const char* made;     // the item captured
    const char* not_made;
    const char* shown;    // what the field shows afterwards
  };
  const Case cases[] = {
      {"typed_return", 0, "d1", "d2", "d1"},
      {"typed_shift_return", XK_Shift_L, "d2", "d1", "d2"},
      {"typed_control_return", XK_Control_L, "d2", "d1", "d2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    XsheetWindow* w = nullptr;
    LevelWindow* l = nullptr;
    PictureWindow* p = nullptr;
    std::vector<Step> steps = record_opening(c.scene, &w, &l, &p);
    for (const Step& s : live_picture(&l, &p)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps));
    steps = item_name_entered(&l, "d1", c.modifier);
    steps.push_back({[&] { return named(l, "d1") || named(l, "d2"); }, 40});
    EXPECT_TRUE(run_steps(steps));
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(named(l, c.made));
    EXPECT_FALSE(named(l, c.not_made));
    EXPECT_STREQ(l->item_name, c.shown);
    EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  }
}

}  // namespace
