// Gauge bar placement, sizer drags and limits, the twin lamp's flashing, and the separator.
#include "tests/gui/kind_logic_support.h"

#include "gui/gauge.h"
#include "gui/scroller.h"
#include "gui/separator.h"
#include "gui/sizer.h"
#include "gui/twin_lamp.h"

namespace {

// Checks the geometry and state of gauges, sizers, twin lamps and separators by calling their
// init, update and handler functions directly, without a running loop. A fixture owns both the
// gadget and the value record it points to, so a test can change either and look at the other.
// Init comes first, then the rectangle and GADGET_ACTIVE are set by hand, and an update call works
// out the placement, the too-small flag or the cursor from them.
class GaugeTest : public KindLogicTest {
 protected:
  void place(Rect rect, uint32_t total, uint32_t visible, uint32_t position) {
    value_ = {3, position, total, visible};
    gauge_init(&g_, &value_, nullptr);
    g_.gadget.box.rect = rect;
    g_.gadget.flags |= GADGET_ACTIVE;
    gauge_update(&g_);
  }
  GaugeGadget g_{};
  RangeValue value_{};
};

// The bar spans 200 pixels from 10. When it reaches the end, its start is the end minus the
// truncated length: for 50 visible at 80 the total becomes 130, the length 200 * 50 / 130 = 76 and
// the start 210 - 76 = 134. The last row needs products wider than 32 bits.
TEST_F(GaugeTest, BarPlacement) {
  struct Case {
    uint32_t total, visible, position;
    int32_t start, end;
  } cases[] = {
      {0, 0, 0, 10, 10},       // empty total: an empty bar at the start
      {100, 0, 40, 90, 90},    // a plain progress: the part before the bar is the progress
      {100, 25, 0, 10, 60},    // a quarter of 200 pixels
      {100, 25, 75, 160, 210}, // at the end
      {100, 50, 80, 134, 210}, // V + P past T: the total counts as 130, the bar stays inside
      {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 110, 210},
  };
  for (const Case& c : cases) {
    value_ = {3, c.position, c.total, c.visible};
    gauge_init(&g_, &value_, nullptr);
    // Init turns box mode on, which would take pixels off the right end and spoil the plain
    // figures of the table.
    g_.gauge_flags &= ~GAUGE_BOX_MODE;
    g_.gadget.box.rect = {10, 0, 210, 20};
    g_.gadget.flags |= GADGET_ACTIVE;
    gauge_update(&g_);
    EXPECT_EQ(g_.bar_start, c.start) << c.total << " " << c.position;
    EXPECT_EQ(g_.bar_end, c.end) << c.total << " " << c.position;
  }
}

TEST_F(GaugeTest, NewGaugeIsInBoxMode) {
  place({10, 0, 210, 20}, 100, 0, 50);
  EXPECT_EQ(g_.gauge_flags, 26u);
  EXPECT_EQ(g_.bar_end, 210 - 2);
  // The right box comes off the width before scaling: 10 + 198 * 50 / 100 = 109, where the full
  // 200 pixels would give 110.
  EXPECT_EQ(g_.bar_start, 10 + (200 - 2) * 50 / 100);
}

TEST_F(GaugeTest, TwoPixelsWideIsTooSmall) {
  place({0, 0, 2, 20}, 10, 1, 0);
  EXPECT_TRUE(g_.gadget.flags & GADGET_TOO_SMALL);
  place({0, 0, 3, 20}, 10, 1, 0);
  EXPECT_FALSE(g_.gadget.flags & GADGET_TOO_SMALL);
}

TEST_F(GaugeTest, BoxModeKeepsTheRightBoxSmall) {
  theme_frame_set(0x380, 2);
  value_ = {3, 0, 100, 10};
  gauge_init(&g_, &value_, nullptr);
  g_.gauge_flags |= GAUGE_BOX_MODE;
  g_.gauge_flags &= ~GAUGE_FRAMED;
  g_.gadget.box.rect = {0, 0, 300, 200};
  g_.gadget.flags |= GADGET_ACTIVE;
  gauge_update(&g_);
  // The box takes twice the frame of 2 plus 2 pixels, so the bar ends at 294 despite the height of
  // 200.
  EXPECT_EQ(g_.bar_end, 300 - (2 * 2 + 2));
}

TEST_F(GaugeTest, AttachedScrollerEndsWhereTheBarBegins) {
  ScrollerGadget s{};
  RangeValue sv{1, 0, 100, 10};
  scrollbar_init(&s, &sv, nullptr);
  s.scroll_flags |= SCROLL_HORIZONTAL;
  value_ = {3, 50, 100, 10};
  gauge_init(&g_, &value_, nullptr);
  g_.attached = &s.gadget;
  g_.gauge_flags |= GAUGE_ATTACHED;
  g_.gadget.box.rect = {0, 0, 300, 16};
  g_.gadget.flags |= GADGET_ACTIVE;
  // The test never gives the scroller a rectangle or GADGET_ACTIVE; both have to come from this
  // call, through the attached pointer.
  gauge_update(&g_);
  EXPECT_EQ(s.gadget.box.rect.x2, g_.bar_start);
  EXPECT_TRUE(s.gadget.flags & GADGET_ACTIVE);
  gauge_disable(&g_);
  EXPECT_FALSE(s.gadget.flags & GADGET_ACTIVE);
  scroller_release(&s);
}

class SizerTest : public KindLogicTest {
 protected:
  void make(uint32_t complexity) {
    theme_complexity_set(0x520, complexity);
    value_ = {9, 0, 1, 0};
    sizer_init(&s_, &value_, nullptr);
    s_.gadget.box.rect = {100, 50, 110, 60};
    s_.min_x = 100;
    s_.max_x = 100;
    s_.min_y = 20;
    s_.max_y = 80;
    // Plays the owner of the sizer: counts the call and puts the box at the new y, 10 pixels high.
    // Without captures it cannot reach the fixture, hence the static counter, which make() resets
    // last.
    s_.moved_fn = [](SizerGadget* s) {
      ++moves();
      s->gadget.box.rect = {s->gadget.box.rect.x1, static_cast<SizerValue*>(s->gadget.value)->y,
                            s->gadget.box.rect.x2,
                            static_cast<SizerValue*>(s->gadget.value)->y + 10};
    };
    s_.gadget.flags |= GADGET_ACTIVE;
    sizer_update(&s_);
    moves() = 0;
  }
  static int& moves() {
    static int n;
    return n;
  }
  // GADGET_GRAB stands for the held button, so MSG_GRAB with pressed false is the release. The
  // handler may rewrite the message, and the returned copy shows whether it became MSG_CHANGED.
  MessageRecord send(uint32_t code, int32_t x, int32_t y, bool pressed) {
    if (pressed) s_.gadget.flags |= GADGET_GRAB;
    else s_.gadget.flags &= ~GADGET_GRAB;
    MessageRecord m = message(code, x, y);
    sizer_handler(&m, &s_.gadget);
    return m;
  }
  SizerGadget s_{};
  SizerValue value_{};
};

TEST_F(SizerTest, VerticalOnlySizerShowsCursorSevenAndKeepsItsLimits) {
  make(2);
  EXPECT_EQ(s_.gadget.cursor, 7u);
  send(MSG_GRAB, 105, 55, true);
  // The grab was 5 pixels below the box top, so pointer y 200 asks for 195 and is cut to 80. Equal
  // x limits pin x at 100.
  MessageRecord m = send(MSG_MOTION, 140, 200, true);
  EXPECT_EQ(value_.x, 100);
  EXPECT_EQ(value_.y, 80);
  EXPECT_EQ(m.code, MSG_CHANGED);
  EXPECT_EQ(moves(), 1);
  m = send(MSG_MOTION, 140, 205, true);  // still held at the limit: no move
  EXPECT_EQ(moves(), 1);
  EXPECT_NE(m.code, MSG_CHANGED);
  send(MSG_MOTION, 140, 0, true);
  EXPECT_EQ(value_.y, 20);
  EXPECT_EQ(moves(), 2);
}

TEST_F(SizerTest, LowComplexityMovesOnlyAtTheRelease) {
  make(0);
  send(MSG_GRAB, 105, 55, true);
  send(MSG_MOTION, 105, 65, true);
  EXPECT_EQ(moves(), 0);
  MessageRecord m = send(MSG_GRAB, 105, 65, false);
  EXPECT_EQ(moves(), 1);
  EXPECT_EQ(m.code, MSG_CHANGED);
  // The pointer went from 55 to 65, so the top moves from 50 to 60, but not before the release.
  EXPECT_EQ(s_.gadget.box.rect.y1, 60);
  // A drag that ends where it began moves nothing.
  send(MSG_GRAB, 105, 65, true);
  send(MSG_MOTION, 105, 75, true);
  send(MSG_MOTION, 105, 65, true);
  m = send(MSG_GRAB, 105, 65, false);
  EXPECT_EQ(moves(), 1);
  EXPECT_NE(m.code, MSG_CHANGED);
}

TEST_F(SizerTest, SizesAndCursorShapes) {
  make(2);
  value_.look = 2;
  s_.gadget.box.rect = {0, 0, 2, 2};
  sizer_update(&s_);
  EXPECT_FALSE(s_.gadget.flags & GADGET_TOO_SMALL);
  s_.gadget.box.rect = {0, 0, 1, 2};
  sizer_update(&s_);
  EXPECT_TRUE(s_.gadget.flags & GADGET_TOO_SMALL);
  s_.max_x = 200;
  sizer_update(&s_);
  // Both axes are free now, which gives cursor 5; pinning y below gives 6. The box is still 1 x 2,
  // so the cursor is chosen even when it is too small.
  EXPECT_EQ(s_.gadget.cursor, 5u);
  s_.max_y = s_.min_y;
  sizer_update(&s_);
  EXPECT_EQ(s_.gadget.cursor, 6u);
}

class LampTest : public KindLogicTest {
 protected:
  void SetUp() override {
    KindLogicTest::SetUp();
    value_ = {1, 0, 2, nullptr};
    twin_lamp_init(&l_, &value_, nullptr);
    l_.gadget.box.rect = {0, 0, 20, 10};
    l_.gadget.flags |= GADGET_ACTIVE;
    twin_lamp_update(&l_);
  }
  void TearDown() override {
    // A test may end with the flash timer still linked, so the lamp is released before the base
    // fixture goes down.
    twin_lamp_release(&l_);
    KindLogicTest::TearDown();
  }
  void set(uint32_t v) {
    value_.choice = v;
    MessageRecord m = message(MSG_VALUE);
    twin_lamp_handler(&m, &l_.gadget);
  }
  void tick() {
    MessageRecord m = message(MSG_TIMER_STEP);
    twin_lamp_handler(&m, &l_.gadget);
  }
  TwinLamp l_{};
  GadgetValue value_{};
};

TEST_F(LampTest, FlashesAndGoesOut) {
  set(1);
  EXPECT_EQ(l_.shown, 1u);
  EXPECT_TRUE(l_.lamp_flags & LAMP_TIMER_RUNS);
  EXPECT_NE(l_.flash_timer.link, nullptr);
  set(2);
  EXPECT_EQ(l_.shown, 2u);
  set(1);  // ignored while both halves are lit
  EXPECT_EQ(l_.shown, 2u);
  set(0);  // ignored while the timer runs
  EXPECT_EQ(l_.shown, 2u);
  tick();
  EXPECT_EQ(l_.shown, 0u);
  EXPECT_FALSE(l_.lamp_flags & LAMP_TIMER_RUNS);
  EXPECT_EQ(l_.flash_timer.link, nullptr);
}

TEST_F(LampTest, SettingAgainRestartsThePeriod) {
  set(1);
  int64_t first = l_.flash_timer.counter.last_tick;
  set(1);
  EXPECT_EQ(l_.shown, 1u);
  // Not strictly greater, because the clock may not have advanced between the two calls; the step
  // count of 0 shows the restart.
  EXPECT_GE(l_.flash_timer.counter.last_tick, first);
  EXPECT_EQ(l_.flash_timer.steps, 0);
}

TEST_F(LampTest, SmallRectIsTooSmall) {
  l_.gadget.box.rect = {0, 0, 5, 10};
  twin_lamp_update(&l_);
  EXPECT_TRUE(l_.gadget.flags & GADGET_TOO_SMALL);
}

TEST_F(KindLogicTest, SeparatorIsTooSmallAtTheScaledFrame) {
  theme_frame_set(0x80, 2);
  GadgetRecord sep{};
  separator_init(&sep, nullptr, nullptr);
  // Init takes the minimum from the theme, so the frame is set before it. A height equal to the
  // scaled frame is still too small; one pixel more is enough.
  EXPECT_EQ(sep.box.min_height, theme_frame_scaled(0x80) + 1);
  sep.flags |= GADGET_ACTIVE;
  sep.box.rect = {0, 0, 100, theme_frame_scaled(0x80)};
  separator_update(&sep);
  EXPECT_TRUE(sep.flags & GADGET_TOO_SMALL);
  sep.box.rect.y2 += 1;
  separator_update(&sep);
  EXPECT_FALSE(sep.flags & GADGET_TOO_SMALL);
}

}  // namespace
