// Timers served by the timer task in the real loop.
#include "tests/gui/engine_test_support.h"

#include "gui/input_task.h"
#include "gui/timer.h"

namespace {

// The timer and input tasks run only between the engine's set-up and its tear-down, and are
// stopped in the reverse order of their start.
class Timers : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    timer_task_start();
    input_task_start();
  }
  void TearDown() override {
    input_task_stop();
    timer_task_stop();
    EngineFixture::TearDown();
  }
};

// The step count is the first eight bytes of the payload. It is copied out bytewise because a byte
// payload promises no alignment for an int64_t.
int64_t steps_of(const Received& r) {
  int64_t steps;
  std::memcpy(&steps, r.payload, sizeof steps);
  return steps;
}

TEST_F(Timers, StartAndStopAreIdempotent) {
  TimerRecord a{}, b{};
  timer_init(&a, nullptr, nullptr, 256);
  timer_init(&b, nullptr, nullptr, 256);
  EXPECT_EQ(a.countdown, 1);
  EXPECT_EQ(a.counter.divisor, TICK_DIVISOR);
  // Stopping a timer that was not started leaves the count at 0.
  timer_stop(&a);
  EXPECT_EQ(timers_running(), 0);
  timer_start(&a);
  // A second start must not link the record again: the list runs through the record itself, so a
  // double entry would corrupt it.
  timer_start(&a);
  EXPECT_EQ(timers_running(), 1);
  timer_start(&b);
  EXPECT_EQ(timers_running(), 2);
  timer_stop(&a);
  timer_stop(&a);
  EXPECT_EQ(timers_running(), 1);
  // With the first record unlinked, the head moves on to the one behind it.
  EXPECT_EQ(g_timer_task.head, &b);
  timer_stop(&b);
  EXPECT_EQ(timers_running(), 0);
  // In an empty list the tail holds the address of the head.
  EXPECT_EQ(g_timer_task.tail, &g_timer_task.head);
}

TEST_F(Timers, SetCountsDownAStoppedTimerOrOffsetsARunningOne) {
  TimerRecord t{};
  timer_init(&t, nullptr, nullptr, 256);
  t.flags = TIMER_STOPPED | TIMER_BOUNDED;
  // Setting a stopped timer loads the countdown, clears TIMER_STOPPED and raises
  // TIMER_END_REACHED. The next set finds it no longer stopped, so the 2 goes to the offset, the
  // countdown stays 5 and the end mark is cleared.
  timer_set(&t, 5);
  EXPECT_EQ(t.countdown, 5);
  EXPECT_EQ(t.flags, TIMER_BOUNDED | TIMER_END_REACHED);
  timer_set(&t, 2);
  EXPECT_EQ(t.offset, 2);
  EXPECT_EQ(t.countdown, 5);
  EXPECT_EQ(t.flags, TIMER_BOUNDED);
}

TEST_F(Timers, EveryTickRateNotifiesItsWindowWithTheSteps) {
  TestWindow* w = make_window("w");
  TimerRecord t{};
  timer_init(&t, &w->window, nullptr, TICK_DIVISOR);
  timer_start(&t);
  int64_t start = timer_ticks_now();
  run_loop([&](int) { return received_by("w", MSG_TIMER_STEP).size() >= 20; });
  int64_t elapsed = timer_ticks_now() - start;
  timer_stop(&t);
  auto notices = received_by("w", MSG_TIMER_STEP);
  ASSERT_GE(notices.size(), 20u);
  int64_t total = 0;
  // A notice may stand for several ticks, so the steps are summed instead of counting notices. The
  // timer's address follows the step count, at byte 8 of the payload.
  for (const Received& r : notices) {
    EXPECT_GE(steps_of(r), 1);
    EXPECT_EQ(r.flags, 0u);
    void* timer;
    std::memcpy(&timer, r.payload + 8, sizeof timer);
    EXPECT_EQ(timer, &t);
    total += steps_of(r);
  }
  // One step more than the elapsed ticks is allowed, since the clock is first read after
  // timer_start and a tick may fall between the two calls.
  EXPECT_LE(total, elapsed + 1);
  EXPECT_GE(total, int64_t(notices.size()));
}

TEST_F(Timers, BoundedTimerStepsOnceThenEndsAndKeepsCounting) {
  TestWindow* w = make_window("w");
  TimerRecord t{};
  timer_init(&t, &w->window, nullptr, TICK_DIVISOR);
  t.flags = TIMER_BOUNDED;
  timer_set(&t, 50);  // running: an offset of 50 steps, so even a late first notice is a step
  timer_start(&t);
  int after_end = 0;
  run_loop([&](int) {
    if (received_by("w", MSG_TIMER_END).empty()) return false;
    // The loop runs 200 passes beyond the first end notice, so that a repeated step or end notice
    // would turn up in the codes.
    return ++after_end > 200;
  });
  std::vector<uint32_t> codes;
  for (const Received& r : received())
    if (r.code == MSG_TIMER_STEP || r.code == MSG_TIMER_END) codes.push_back(r.code);
  EXPECT_EQ(codes, (std::vector<uint32_t>{MSG_TIMER_STEP, MSG_TIMER_END}));
  EXPECT_TRUE(t.flags & TIMER_STOPPED);
  EXPECT_GT(t.steps, 0);  // stopped, still counting
  // A bounded timer that has ended is still linked and counting; only timer_stop takes it out.
  // That must happen before the record leaves the stack.
  EXPECT_NE(t.link, nullptr);
  timer_stop(&t);
}

TEST_F(Timers, GadgetsHearFirstThenTheWindow) {
  TestWindow* w = make_window("w");
  TestGadget* a = make_gadget("a", w, {0, 0, 10, 10});
  TestGadget* b = make_gadget("b", w, {10, 0, 20, 10});
  // Only the first gadget is given to the timer; the second is reached through focus_next.
  a->gadget.focus_next = &b->gadget;
  TimerRecord t{};
  timer_init(&t, &w->window, &a->gadget, TICK_DIVISOR);
  timer_start(&t);
  run_loop([&](int) { return received_by("w", MSG_TIMER_STEP).size() >= 3; });
  timer_stop(&t);
  std::vector<std::string> first;
  // The second bound keeps a short list of messages from being read past its end, so the
  // comparison fails cleanly.
  for (size_t i = 0; i < 3 && i < received().size(); ++i) first.push_back(received()[i].who);
  EXPECT_EQ(first, (std::vector<std::string>{"a", "b", "w"}));
  // Notices to gadgets carry MF_NOTICE, while those to a window have no flags.
  EXPECT_EQ(received_by("a", MSG_TIMER_STEP)[0].flags, MF_NOTICE);
}

TEST_F(Timers, TwoTimersBothNotify) {
  TestWindow* w1 = make_window("w1");
  TestWindow* w2 = make_window("w2");
  TimerRecord t1{}, t2{};
  timer_init(&t1, &w1->window, nullptr, TICK_DIVISOR);
  timer_init(&t2, &w2->window, nullptr, TICK_DIVISOR);
  timer_start(&t1);
  timer_start(&t2);
  run_loop([&](int) {
    return received_by("w1", MSG_TIMER_STEP).size() >= 10 &&
           received_by("w2", MSG_TIMER_STEP).size() >= 10;
  });
  timer_stop(&t1);
  timer_stop(&t2);
  // Each notice is a pass of its own: the two alternate.
  auto n1 = received_by("w1", MSG_TIMER_STEP).size(), n2 = received_by("w2", MSG_TIMER_STEP).size();
  // The larger count less the smaller, ordered first because unsigned sizes would wrap below zero.
  EXPECT_LE(n1 > n2 ? n1 - n2 : n2 - n1, 1u);
}

}  // namespace
