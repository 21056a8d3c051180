// Scroller layout, knob arithmetic, stepping, dragging, keys and the wheel.
#include "tests/gui/kind_logic_support.h"

#include "gui/scroller.h"

namespace {

// The actions wheel_action answers with. Increment lowers the position and decrement raises it, as
// the wheel test below checks.
constexpr uint32_t kIncrement = 3, kDecrement = 4;

class ScrollerTest : public KindLogicTest {
 protected:
  // Builds an active bar with no window. The rectangle is set between init and update because the
  // layout is worked out from it. The scroller keeps reading value_, so a test can change the
  // position there directly; the 7 is the id that change messages carry.
  ScrollerGadget* make(Rect rect, uint32_t total, uint32_t visible, uint32_t position = 0) {
    value_ = {7, position, total, visible};
    scrollbar_init(&s_, &value_, nullptr);
    s_.gadget.box.rect = rect;
    s_.gadget.flags |= GADGET_ACTIVE;
    scroller_update(&s_);
    return &s_;
  }
  // Presses at a point along the axis (the engine sets the pressed flag first).
  MessageRecord press(int32_t x, int32_t y) {
    // The handler rewrites the message in place, so the returned copy shows whether the press
    // became MSG_CHANGED.
    s_.gadget.flags |= GADGET_GRAB;
    MessageRecord m = message(MSG_GRAB, x, y);
    scroller_handler(&m, &s_.gadget);
    return m;
  }
  MessageRecord release(int32_t x, int32_t y) {
    // The flag is cleared before the handler runs, the reverse of press().
    s_.gadget.flags &= ~GADGET_GRAB;
    MessageRecord m = message(MSG_GRAB, x, y, MESSAGE_RELEASE);
    scroller_handler(&m, &s_.gadget);
    return m;
  }
  // Only moves the pointer; which part follows it was settled by an earlier press().
  MessageRecord drag(int32_t x, int32_t y) {
    MessageRecord m = message(MSG_MOTION, x, y);
    scroller_handler(&m, &s_.gadget);
    return m;
  }
  void TearDown() override {
    scroller_release(&s_);
    KindLogicTest::TearDown();
  }
  ScrollerGadget s_{};
  RangeValue value_{};
};

// With a total of 0 there is no share to compute, so the knob falls back to its minimum length at
// the start of the track. The two 16-pixel end zones leave 168 of the 200 pixels as track.
TEST_F(ScrollerTest, PlainVerticalBarHasArrowsAndAMinimumKnobForAnEmptyTotal) {
  make({0, 0, 16, 200}, 0, 0);
  EXPECT_TRUE(s_.scroll_flags & SCROLL_ARROWS);
  EXPECT_EQ(s_.min_knob, 12);
  EXPECT_EQ(s_.end_zone, 16);
  EXPECT_EQ(s_.track_start, 16);
  EXPECT_EQ(s_.track_end, 184);
  EXPECT_EQ(s_.knob_length, s_.min_knob);
  EXPECT_EQ(s_.knob_start, s_.track_start);
  EXPECT_FALSE(s_.gadget.flags & GADGET_TOO_SMALL);
}

TEST_F(ScrollerTest, ProportionalKnobShowsTheVisibleShareAndReachesTheEnd) {
  make({0, 0, 16, 200}, 1000, 100);
  // 168 * 100 / 1000 gives 16 pixels, still above the minimum of 12. Position 900 is the last one,
  // total minus visible.
  EXPECT_EQ(s_.knob_length, 168 * 100 / 1000);
  value_.position = 900;
  scroller_knob_place(&s_);
  EXPECT_EQ(s_.knob_start + s_.knob_length, s_.track_end);
}

TEST_F(ScrollerTest, HugeValuesStayInRange) {
  // Each position is exactly total minus visible, the last valid one. With the largest totals,
  // multiplying by a track length of hundreds of pixels no longer fits in 32 bits.
  struct Case {
    uint32_t total, visible, position;
  } cases[] = {{0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u},
               {4000000000u, 2000000u, 3998000000u},
               {3000000u, 2500000u, 500000u},
               {0xFFFFFFFFu, 1u, 0xFFFFFFFEu}};
  for (const Case& c : cases) {
    make({0, 0, 16, 400}, c.total, c.visible, c.position);
    EXPECT_GE(s_.knob_start, s_.track_start) << c.total;
    EXPECT_LE(s_.knob_start + s_.knob_length, s_.track_end) << c.total;
    EXPECT_GE(s_.knob_length, s_.min_knob);
    // A knob at the end of the track is the last position.
    s_.part_state = PART_KNOB;
    // The argument is where the knob starts, not where the pointer is. The part is set by hand
    // above because no press came first.
    EXPECT_EQ(scroller_drag_position(&s_, s_.track_end - s_.knob_length), c.total - c.visible);
  }
}

TEST_F(ScrollerTest, VisibleEqualToTotalFillsTheTrackAndKeysChangeNothing) {
  make({0, 0, 16, 200}, 500, 500);
  EXPECT_EQ(s_.knob_start, s_.track_start);
  EXPECT_EQ(s_.knob_length, s_.track_end - s_.track_start);
  // Total minus visible is 0, so neither wheel direction has anywhere to go and the message must
  // not turn into a change report.
  for (int16_t count : {int16_t(-1), int16_t(1)}) {
    MessageRecord m = wheel(count);
    scroller_handler(&m, &s_.gadget);
    EXPECT_EQ(value_.position, 0u);
    EXPECT_NE(m.code, MSG_CHANGED);
  }
}

TEST_F(ScrollerTest, WheelMovesByItsStepsAndIncrementGoesBack) {
  make({0, 0, 16, 200}, 1000, 160, 500);
  // A line is visible / 16 + 1 = 11.
  for (int16_t count : {int16_t(-3), int16_t(3)}) {
    value_.position = 500;
    // The direction is asked for rather than assumed from the sign of the count. Three lines of 11
    // move the position from 500 to 467 or 533.
    uint32_t action = wheel_action(count);
    ASSERT_TRUE(action == kIncrement || action == kDecrement) << action;
    MessageRecord m = wheel(count);
    scroller_handler(&m, &s_.gadget);
    uint32_t expected = action == kIncrement ? 500 - 33 : 500 + 33;
    EXPECT_EQ(value_.position, expected) << count;
    EXPECT_EQ(m.code, MSG_CHANGED);
    EXPECT_EQ(payload_u32_at(m), 7u);
    EXPECT_FALSE(m.flags & MF_NO_WINDOW);
  }
}

TEST_F(ScrollerTest, StepsStopAtBothEnds) {
  make({0, 0, 16, 200}, 1000, 160, 5);
  // The start arrow steps back with auto-repeat, never below 0.
  MessageRecord m = press(8, 4);
  // A full line of 11 back from 5 would pass below zero in an unsigned value, so it has to stop at
  // 0.
  EXPECT_EQ(value_.position, 0u);
  EXPECT_EQ(m.code, MSG_CHANGED);
  EXPECT_TRUE(s_.scroll_flags & SCROLL_REPEATING);
  MessageRecord tick = message(MSG_TIMER_STEP);
  // A repeat at the end changes nothing and therefore reports nothing.
  scroller_handler(&tick, &s_.gadget);
  EXPECT_EQ(value_.position, 0u);
  EXPECT_NE(tick.code, MSG_CHANGED);
  release(8, 4);
  EXPECT_FALSE(s_.scroll_flags & SCROLL_REPEATING);
  // The track after the knob pages forward by seven eighths of the view, up to the end.
  value_.position = 800;
  // The position was written behind the scroller's back, so the knob is placed again before the
  // press is judged against it. A page is 160 * 7 / 8 = 140, and 800 + 140 is cut to 1000 - 160 =
  // 840.
  scroller_knob_place(&s_);
  press(8, s_.track_end - 1);
  EXPECT_EQ(value_.position, 840u);
  release(8, s_.track_end - 1);
}

// The ticks are handed over directly, so no real time passes. The press pages once and three ticks
// add three more pages, 560 in all; the large total keeps the knob far short of the held point.
TEST_F(ScrollerTest, HeldTrackRepeatsThroughTheTimer) {
  make({0, 0, 16, 200}, 10000, 160, 0);
  int32_t end = s_.track_end - 1;
  press(8, end);
  EXPECT_EQ(value_.position, 140u);
  for (int i = 0; i < 3; ++i) {
    MessageRecord tick = message(MSG_TIMER_STEP);
    scroller_handler(&tick, &s_.gadget);
    EXPECT_EQ(tick.code, MSG_CHANGED);
  }
  EXPECT_EQ(value_.position, 4 * 140u);
  release(8, end);
}

TEST_F(ScrollerTest, DraggingTheKnobToTheEndGivesTheLastPosition) {
  make({0, 0, 16, 200}, 1000, 100);
  // Two pixels inside the knob, so the press takes hold of it instead of paging. Both drags
  // overshoot the track by far and must end at 900 and 0.
  int32_t grab = s_.knob_start + 2;
  press(8, grab);
  EXPECT_EQ(s_.part_state, PART_KNOB);
  MessageRecord m = drag(8, grab + 500);
  EXPECT_EQ(m.code, MSG_CHANGED);
  EXPECT_EQ(value_.position, 900u);
  drag(8, grab - 500);
  EXPECT_EQ(value_.position, 0u);
  release(8, grab);
}

TEST_F(ScrollerTest, StepFunctionDecidesEveryStepButNotKeys) {
  make({0, 0, 16, 200}, 1000, 160, 500);
  // A lambda without captures can be used as a plain function pointer, and it can still reach a
  // static. The count is reset because a static outlives a single run of the test.
  static int calls;
  calls = 0;
  s_.step_fn = [](ScrollerGadget*, uint32_t mode, uint32_t proposed, uint32_t, uint32_t) {
    ++calls;
    return mode == 1 ? proposed - 1 : proposed;
  };
  press(8, 4);
  EXPECT_EQ(calls, 1);
  // The arrow proposes 500 - 11 = 489 in mode 1 and the function takes one more off, giving 488.
  EXPECT_EQ(value_.position, 500u - 11 - 1);
  release(8, 4);
  MessageRecord m = wheel(1);
  scroller_handler(&m, &s_.gadget);
  // The wheel goes past the step function, so the count stays at 1.
  EXPECT_EQ(calls, 1);
}

TEST_F(ScrollerTest, ReleaseReportsWithReleaseFlagWhenAsked) {
  make({0, 0, 16, 200}, 1000, 100);
  s_.scroll_flags |= SCROLL_REPORT_RELEASE;
  // No press or move came before, so the report is owed to the release alone, and the release flag
  // stays on it.
  MessageRecord m = release(8, 100);
  EXPECT_EQ(m.code, MSG_CHANGED);
  EXPECT_TRUE(m.flags & MESSAGE_RELEASE);
}

TEST_F(ScrollerTest, ShortTrackIsTooSmall) {
  make({0, 0, 16, 12}, 100, 10);
  EXPECT_TRUE(s_.gadget.flags & GADGET_TOO_SMALL);
  s_.gadget.box.rect = {0, 0, 16, 200};
  // A new layout with enough room has to clear the flag again.
  scroller_update(&s_);
  EXPECT_FALSE(s_.gadget.flags & GADGET_TOO_SMALL);
}

TEST_F(ScrollerTest, SliderIsHorizontalWithoutArrows) {
  value_ = {1, 0, 100, 10};
  slider_init(&s_, &value_, nullptr);
  // The mask includes SCROLL_ARROWS while the expected value does not, which proves the arrows are
  // off.
  EXPECT_EQ(s_.scroll_flags & (SCROLL_ARROWS | SCROLL_HORIZONTAL | SCROLL_SLIDER_LOOK |
                               SCROLL_SLIDER_RULE),
            SCROLL_HORIZONTAL | SCROLL_SLIDER_LOOK | SCROLL_SLIDER_RULE);
  s_.gadget.box.rect = {10, 0, 210, 16};
  s_.gadget.flags |= GADGET_ACTIVE;
  scroller_update(&s_);
  // Without arrows there are no end zones, so the track runs the whole width of the box, from x =
  // 10 to 210.
  EXPECT_EQ(s_.end_zone, 0);
  EXPECT_EQ(s_.track_start, 10);
  EXPECT_EQ(s_.track_end, 210);
}

}  // namespace
