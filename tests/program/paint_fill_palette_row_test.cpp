// The fill tool after a palette or owner row of the entry list was chosen, in the program as it
// is assembled: choosing a row to work with palettes keeps the selected sublayer, and a fill
// click fills that sublayer, as the canvas shows and as the item stores it.
// Fault: a chosen palette or owner row became the row the tools draw on; a fill press there was
// refused, so nothing was filled and nothing was said.
#include "tests/program/paint_driving.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

class PaintFillPaletteRowProgram : public PaintWindowDriving {};

TEST_F(PaintFillPaletteRowProgram, AFillAfterChoosingAPaletteOrOwnerRowFillsTheSelectedSublayer) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = picture_shown("fill palette row", &x, &p);
  for (Step& s : entry_row_clicking(&p, [] { return 1; })) steps.push_back(s);  // the scene
  steps.push_back({[&] {
    click_in_level(p, p->panel.new_palette.gadget.gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return first_palette_row(p) >= 0; }, 10});
  for (Step& s : tool_choosing(&p, 2)) steps.push_back(s);  // F
  ASSERT_TRUE(run_steps(steps));
  const int32_t selected = p->state.sublayer_index;
  const SublayerEntry* target = sublayer_row_at(&p->state, selected);
  ASSERT_TRUE(target && row_is_sublayer(target)) << "a sublayer row is selected before the cases";

  struct Case {
    const char* what;
    std::function<int32_t()> row;
    int32_t pen;  // the pen slot whose colour fills
    std::pair<int32_t, int32_t> point;
  };
  const Case cases[] = {
      {"the scene's palette row", [&] { return first_palette_row(p); }, 0, {100, 100}},
      {"the scene's row", [] { return 1; }, 2, {300, 200}},
  };
  for (const Case& c : cases) {
    uint32_t colour = 0;
    steps = pen_choosing(&p, c.pen);
    steps.push_back(acted([&] { colour = p->state.colour_slots[c.pen]; }));
    for (Step& s : entry_row_clicking(&p, c.row)) steps.push_back(s);
    for (Step& s : stroke(&p, {c.point})) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps)) << c.what;
    ASSERT_TRUE(wait_idle());
    const std::vector<uint32_t> shown = canvas(p);
    ASSERT_FALSE(shown.empty());
    const size_t at = size_t(c.point.second) * size_t(p->state.canvas_width) + size_t(c.point.first);
    EXPECT_EQ(shown[at], colour) << c.what << ": the fill reached the canvas";
    EXPECT_EQ(std::count(shown.begin(), shown.end(), colour), int64_t(shown.size()))
        << c.what << ": the open paper is filled whole";
    EXPECT_EQ(p->panel.entry_list.value.choice, uint32_t(c.row())) << c.what << ": the chosen row stays the list's row";
    EXPECT_EQ(p->state.sublayer_index, selected) << c.what << ": the selected sublayer stays selected";
    EXPECT_EQ(stored(p), shown) << c.what << ": the item stores what the canvas shows";
  }
  EXPECT_TRUE(p->palette.handle_ref) << "the palette chosen stays the current palette";

  // The first pen slot again for the cases after this one.
  steps = pen_choosing(&p, 0);
  for (Step& s : saving(&x)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
