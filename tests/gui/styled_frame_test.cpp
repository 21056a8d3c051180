// Styled frames drawn into a real window and read back; a screenshot of every style is saved
// for review.
#include "tests/gui/x_engine_support.h"

#include "gui/layout_box.h"
#include "gui/styled_frame.h"

namespace {

constexpr uint32_t kBg = kRoleRgb[0], kFg = kRoleRgb[1], kLeft = kRoleRgb[4], kTop = kRoleRgb[5],
                   kRight = kRoleRgb[6], kBottom = kRoleRgb[7];

class StyledFrames : public XEngineFixture {
 protected:
  void SetUp() override {
    XEngineFixture::SetUp();
    window_ = open_window("frames", 20, 20, 560, 420);
    box_init(&background_);
    background_.rect = {0, 0, 560, 420};
    window_->window.background_boxes = &background_;
    window_clear(&window_->window, nullptr);
    draw_push(&entry_, &window_->window.target);
  }
  void TearDown() override {
    draw_pop();
    XEngineFixture::TearDown();
  }
  uint32_t at(int x, int y) { return pixel(window_, x, y); }

  TestWindow* window_ = nullptr;
  LayoutBox background_{};
  DrawStackEntry entry_{};
};

TEST_F(StyledFrames, RaisedIsLightTopLeftAndSunkenSwaps) {
  Rect o1 = {10, 10, 50, 40}, i1 = {13, 13, 47, 37};
  box_fill_framed(&o1, &i1, kFill, 2, kFill);
  Rect o2 = {60, 10, 100, 40}, i2 = {63, 13, 97, 37};
  box_fill_framed(&o2, &i2, kFill, 3, kFill);
  struct Case {
    int x, y;
    uint32_t rgb;
  } cases[] = {
      {11, 25, kLeft},  {30, 11, kTop},    {48, 25, kRight}, {30, 38, kBottom}, {30, 25, kBg},
      {61, 25, kRight}, {80, 11, kBottom}, {98, 25, kLeft},  {80, 38, kTop},    {9, 25, kCanvasRgb},
  };
  for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.rgb) << c.x << "," << c.y;
}

TEST_F(StyledFrames, RaisedSunkenWithFrameOneDrawsTwoPixelsEachWay) {
  theme_frame_set(kFill, 1);
  theme_style_set(kFill | 1, 4);
  Rect outer = {10, 50, 50, 80}, content = {20, 60, 40, 70};
  theme_frame_draw(&outer, &content, nullptr, nullptr, kFill, kFill);
  struct Case {
    int x, y;
    uint32_t rgb;
  } cases[] = {
      {10, 65, kLeft}, {11, 65, kRight}, {12, 65, kBg}, {30, 50, kTop},  {30, 51, kBottom},
      {49, 65, kRight}, {48, 65, kLeft}, {30, 79, kBottom}, {30, 78, kTop}, {30, 65, kCanvasRgb},
  };
  for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.rgb) << c.x << "," << c.y;
}

TEST_F(StyledFrames, ShadowStyleIsSolidWithAnOffsetShadow) {
  Rect outer = {10, 90, 50, 120}, inner = {12, 92, 48, 118};
  frame_draw_styled(&outer, &inner, kFill, 0x11, THEME_CANVAS);
  struct Case {
    int x, y;
    uint32_t rgb;
  } cases[] = {
      {49, 100, kFg}, {30, 119, kFg},           // the shadow column and row
      {49, 91, kCanvasRgb}, {11, 119, kCanvasRgb},  // its three pixels left out at the start
      {48, 100, kFg}, {30, 118, kFg},           // the band, one pixel narrower
      {10, 100, kFg}, {11, 100, kBg},           // inner rect grown left, filled in role 0
  };
  for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.rgb) << c.x << "," << c.y;
}

TEST_F(StyledFrames, DoubleThinRingsAndPlainFill) {
  Rect outer = {60, 50, 100, 80}, inner = {63, 53, 97, 77};
  frame_draw_styled(&outer, &inner, kFill, 6, kFill);
  struct Case {
    int x, y;
    uint32_t rgb;
  } cases[] = {
      {60, 65, kLeft}, {80, 50, kLeft}, {99, 65, kRight}, {80, 79, kRight},  // outer ring
      {62, 65, kTop}, {80, 52, kTop}, {97, 65, kBottom}, {80, 77, kBottom},  // inner ring
      {61, 65, kBg},                                                        // between
  };
  for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.rgb) << c.x << "," << c.y;
  Rect plain = {60, 90, 100, 120}, hole = {70, 100, 90, 110};
  box_fill_framed(&plain, &hole, kFill, 0, kFill);
  EXPECT_EQ(at(60, 90), kBg);
  EXPECT_EQ(at(80, 105), kBg);
  EXPECT_EQ(at(99, 119), kBg);
}

TEST_F(StyledFrames, RoundCapFillsBetweenRoundEnds) {
  Rect outer = {110, 10, 170, 40}, inner = outer;
  frame_draw_styled(&outer, &inner, kFill, 7, kFill | 3);
  EXPECT_EQ(at(140, 25), kRoleRgb[3]);
  EXPECT_EQ(at(110, 10), kCanvasRgb);   // the corner is cut by the round end
  EXPECT_EQ(at(169, 39), kCanvasRgb);
  EXPECT_EQ(at(140, 10), kBg);          // the rim
}

// A round-capped frame joined at the top and at the bottom: its ends keep their roundness only
// where no join is, the top row is drawn straight and the bottom one is left to the neighbour.
TEST_F(StyledFrames, RoundCapJoinedSidesAreStraight) {
  struct Case {
    uint32_t joins;
    int x, y;
    uint32_t rgb;
  } cases[] = {
      {0x800, 190, 50, kBg},         {0x800, 190, 79, kCanvasRgb},  // top square, bottom round
      {0x2000, 190, 50, kCanvasRgb}, {0x2000, 220, 79, kRoleRgb[3]},  // bottom: no rim row
      {0x2000, 190, 79, kBg},        {0x2000, 249, 79, kBg},        // the side rims run to the edge
      {0x1000, 249, 50, kBg},        {0x1000, 249, 65, kRoleRgb[3]},  // right: square, no rim
      {0x400, 190, 50, kBg},         {0x400, 190, 65, kBg},           // left: a straight rim
  };
  for (const Case& c : cases) {
    Rect outer = {190, 50, 250, 80}, inner = outer;
    draw_set_colour(0);
    draw_fill_rect(&outer);
    frame_draw_styled(&outer, &inner, kFill, 7 | c.joins, kFill | 3);
    EXPECT_EQ(at(c.x, c.y), c.rgb) << std::hex << c.joins << std::dec << " " << c.x << "," << c.y;
  }
}

TEST_F(StyledFrames, PolygonBandTakesRolesByEdgeDirection) {
  const PolygonPoint outer[4] = {{0, 0}, {40, 0}, {40, 30}, {0, 30}};
  PolygonPoint inner[5];
  ASSERT_EQ(polygon_offset(outer, inner, 4, 3, 3), 5);
  DrawPoint scratch[10];
  PolygonOrigin origin = {110, 50, 1, 1};
  polygon_frame_draw(outer, inner, 4, &origin, kFill, 2, scratch);
  EXPECT_EQ(at(130, 51), kTop);
  EXPECT_EQ(at(111, 65), kLeft);
  EXPECT_EQ(at(148, 65), kRight);
  EXPECT_EQ(at(130, 78), kBottom);
  const FrameStyleTable* sunken = frame_style_table(3);
  EXPECT_EQ(sunken->left, 6);
  EXPECT_EQ(frame_style_table(0x22)->entries[2], 5);  // bit 0x20 plays no part
  EXPECT_EQ(frame_style_table(0x19)->entries[1], 1);
}

TEST_F(StyledFrames, EveryStyleScreenshot) {
  const uint32_t styles[] = {0,    1,    2,    3,    4,    5,    6,    7,    0x86, 0x87,
                             9,    0x11, 0x81, 0x101, 0x181, 0xA, 0x12, 0x1A, 0xB,  0x13,
                             0x1B, 0xE,  0x16, 0x1E, 0x8E, 0x96, 0x9E, 0xF,  0x17, 0x1F,
                             0x8F, 0x9F, 0x187, 0x18F, 0x19F};
  int i = 0;
  for (uint32_t style : styles) {
    int x = 10 + (i % 7) * 78, y = 150 + (i / 7) * 52;
    Rect outer = {x, y, x + 70, y + 40}, inner = {x + 4, y + 4, x + 66, y + 36};
    box_fill_framed(&outer, &inner, kFill, style, kFill);
    ++i;
  }
  // Away from the frames nothing was drawn.
  EXPECT_EQ(at(555, 415), kCanvasRgb);
  EXPECT_GE(screenshot(window_, "styled_frames"), 560L * 420 * 3);
}

}  // namespace
