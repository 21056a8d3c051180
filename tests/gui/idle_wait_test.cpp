// The loop at rest on a real X server: with only a slow timer running, the loop sleeps until the
// timer is due: no X request goes out and the loop comes round a handful of times, not every
// few milliseconds.
#include "tests/gui/widget_test_support.h"

#include "gui/task.h"

namespace {

class IdleWait : public WidgetFixture {};

TEST_F(IdleWait, SleepsUntilTheNextTimerIsDue) {
  TestWindow* w = open_window("W", 20, 20, 200, 120);
  // A timer of four steps a second: its first notice comes after about a quarter of a second.
  TimerRecord timer;
  timer_init(&timer, &w->window, nullptr, 1024);
  Display* d = g_display.main.display;
  unsigned long requests_before = 0;
  int pass_started = -1, passes = 0;
  unsigned long requests = 0;
  // The window's first exposure is drawn before the quiet span begins.
  XSync(d, False);
  run_loop(
      [&](int pass) {
        if (pass_started < 0) {
          XSync(d, False);
          received().clear();
          requests_before = XNextRequest(d);
          pass_started = pass;
          timer_start(&timer);
          return false;
        }
        if (received_by("W", MSG_TIMER_STEP).empty()) return false;
        passes = pass - pass_started;
        requests = XNextRequest(d) - requests_before;
        return true;
      },
      5000);
  timer_stop(&timer);
  EXPECT_LT(passes, 20) << "the loop came round while nothing was due";
  EXPECT_EQ(requests, 0u) << "X requests while idle";
}

// A task that has work every pass keeps the loop coming round although no timer is due.
TEST_F(IdleWait, APollingTaskKeepsTheLoopComingRound) {
  TestWindow* w = open_window("W", 20, 20, 200, 120);
  TimerRecord timer;
  timer_init(&timer, &w->window, nullptr, 1024);
  TaskRecord polling;
  task_init(&polling);
  polling.flags = TASK_POLLING;
  polling.handler = [](MessageRecord*, TaskRecord*, uint32_t) { return 8; };
  task_add(&polling);
  int pass_started = -1, passes = 0;
  run_loop(
      [&](int pass) {
        if (pass_started < 0) {
          received().clear();
          pass_started = pass;
          timer_start(&timer);
          return false;
        }
        if (received_by("W", MSG_TIMER_STEP).empty()) return false;
        passes = pass - pass_started;
        return true;
      },
      5000);
  timer_stop(&timer);
  task_remove(&polling);
  EXPECT_GT(passes, 20);
}

}  // namespace
