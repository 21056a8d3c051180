// Margin boxes painted on a real window, and the longest fitting prefix of a text.
#include "tests/gui/widget_test_support.h"

#include <cstring>
#include <string>

#include "display/theme_fonts.h"
#include "gui/margin_box.h"
#include "gui/rect_ops.h"
#include "gui/text_fit.h"

namespace {

constexpr uint32_t kGreen = 0x83;  // button, role highlight: 0x008000
constexpr uint32_t kGreenRgb = 0x008000;

// Each test draws into a 200x200 window kept on the draw stack, then checks painted pixels or
// measured text.
class MarginAndFit : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    window_ = open_window("M", 10, 10, 200, 200);
    draw_push(&entry_, &window_->window.target);
  }
  // The pushed target is part of the window, so it comes off the stack before the base teardown
  // runs.
  void TearDown() override {
    draw_pop();
    WidgetFixture::TearDown();
  }

  void clear() {
    draw_set_colour(0);
    Rect all = {0, 0, 200, 200};
    draw_fill_rect(&all);
  }

  // The painted pixels of a rect, counted.
  int green_in(Rect r) {
    int n = 0;
    for (int y = r.y1; y < r.y2; ++y)
      for (int x = r.x1; x < r.x2; ++x)
        if (pixel(window_, x, y) == kGreenRgb) ++n;
    return n;
  }

  TestWindow* window_ = nullptr;
  DrawStackEntry entry_;
};

TEST_F(MarginAndFit, MarginPaintersCoverTheirStrips) {
  // With R 10, B 8, N 4 and M 2 the right strip is 6 wide (90 to 96) and the bottom one 6 high (92
  // to 98). The margin box still fills the whole 10x8 corner, 932 pixels in all; the fill box
  // leaves a 4x2 piece of that corner bare, 924 in all.
  struct Case {
    bool second;
    int32_t R, B, N, M;
    Rect painted[3];
    int count;
  } cases[] = {
      {false, 0, 0, 0, 0, {}, 0},
      {false, 10, 0, 0, 0, {{90, 20, 100, 100}}, 1},
      {false, 10, 8, 0, 0, {{90, 20, 100, 100}, {20, 92, 90, 100}}, 2},
      {false, 10, 8, 4, 2, {{90, 20, 96, 92}, {90, 92, 100, 100}, {20, 92, 90, 98}}, 3},
      {true, 10, 8, 4, 2, {{90, 20, 96, 100}, {96, 92, 100, 98}, {20, 92, 90, 98}}, 3},
  };
  for (const Case& c : cases) {
    clear();
    MarginBox box;
    if (c.second) fill_box_init(&box);
    else margin_box_init(&box);
    box.box.rect = {20, 20, 100, 100};
    box.box.colour = kGreen;
    box.right = c.R;
    box.bottom = c.B;
    box.notch = c.N;
    box.gap = c.M;
    boxes_draw(&box.box, 1, nullptr);
    int expected = 0;
    for (int i = 0; i < c.count; ++i) {
      const Rect& r = c.painted[i];
      EXPECT_EQ(green_in(r), (r.x2 - r.x1) * (r.y2 - r.y1)) << c.R << " " << c.B << " " << i;
      expected += (r.x2 - r.x1) * (r.y2 - r.y1);
    }
    // The listed strips don't overlap, so their areas add up, and a higher count here means paint
    // elsewhere in the box.
    EXPECT_EQ(green_in({20, 20, 100, 100}), expected) << c.R << " " << c.B;
  }
  // A clip keeps the painting inside it.
  clear();
  MarginBox box;
  margin_box_init(&box);
  box.box.rect = {20, 20, 100, 100};
  box.box.colour = kGreen;
  box.right = 10;
  Rect clip = {0, 0, 200, 50};
  boxes_draw(&box.box, 1, &clip);
  // The strip starts at y 20 and the clip ends at y 50, which leaves 30 rows.
  EXPECT_EQ(green_in({90, 20, 100, 100}), 10 * 30);
}

TEST_F(MarginAndFit, TextFitFindsTheLongestPrefix) {
  draw_set_font(0x20);
  auto width_of = [](const char* text, uint32_t length) {
    Rect r;
    text_extent(text, length, &r);
    return r.x2 - r.x1;
  };
  const char* text = "Frames per second";
  uint32_t full = uint32_t(std::strlen(text));
  int32_t full_width = width_of(text, full);
  EXPECT_EQ(text_fit_width(text, full_width, 1000), full);
  EXPECT_EQ(text_fit_width(text, 0, 1000), 0u);
  EXPECT_EQ(text_fit_width(text, -5, 1000), 0u);
  EXPECT_EQ(text_fit_width(text, full_width, 0), 0u);  // too low for any character
  for (int32_t limit = 1; limit < full_width; limit += 3) {
    uint32_t n = text_fit_width(text, limit, 1000);
    ASSERT_LE(n, full);
    // Together the two checks pin down the longest prefix: n bytes fit and one more does not. The
    // second needs n < full, or n + 1 would run past the text.
    if (n > 0) EXPECT_LE(width_of(text, n), limit) << limit;
    if (n < full) EXPECT_GT(width_of(text, n + 1), limit) << limit;
  }
  // Multi-byte characters are never cut.
  const char* accented = "\xc3\xa9t\xc3\xa9 \xc3\xa0 l'\xc3\xa9t\xc3\xa9";
  for (int32_t limit = 0; limit < 200; limit += 2) {
    uint32_t n = text_fit_width(accented, limit, 1000);
    // A continuation byte has 10 as its top bits, so finding one at n would mean a split
    // character. When the whole text fits, n lands on the terminating zero, which passes.
    EXPECT_NE(uint8_t(accented[n]) & 0xC0, 0x80) << limit;
  }
}

}  // namespace
