// Step arithmetic of timers, without a clock.
#include <gtest/gtest.h>

#include <vector>

#include "gui/backing_store.h"
#include "gui/timer.h"

namespace {

// Feeds step counters rising tick numbers and checks the whole steps returned, then checks a limit
// derived from the GUI scale. A counter is initialised first and remembers the last tick, so a
// call returns only the steps since the previous one. At 250 ticks a step the first still comes at
// 251, because the accumulator must exceed the divisor to carry, not just reach it.
TEST(StepCounter, RateOfOneStepASecondCarriesAfter251Ticks) {
  StepCounter c;
  EXPECT_EQ(step_counter_init(TICK_DIVISOR, 256, &c), 0);
  int64_t tick = 0, first = -1, second = -1;
  for (int i = 0; i < 600 && second < 0; ++i) {
    int64_t steps = step_counter_advance(++tick, &c);
    EXPECT_LE(steps, 1);
    if (steps == 1) (first < 0 ? first : second) = tick;
  }
  EXPECT_EQ(first, 251);
  EXPECT_EQ(second, 501);
}

// 96000 over a divisor of 64000 is 1 step a tick with 32000 left over. The accumulator runs 32000,
// 64000, 96000, and only the last carries, giving 1, 1, 2.
TEST(StepCounter, RemainderAccumulatesExactly) {
  StepCounter c;
  EXPECT_EQ(step_counter_init(TICK_DIVISOR, 96000, &c), 64000);
  std::vector<int64_t> steps;
  for (int tick = 1; tick <= 6; ++tick) steps.push_back(step_counter_advance(tick, &c));
  // The accumulator reaches the divisor on the second tick without carrying.
  EXPECT_EQ(steps, (std::vector<int64_t>{1, 1, 2, 1, 2, 1}));
}

TEST(StepCounter, TickDifferencesOfOneTwoAndMoreAgree) {
  for (int64_t rate : {256, 1000, 64000, 96000, 250000}) {
    StepCounter a, b, c;
    step_counter_init(TICK_DIVISOR, rate, &a);
    step_counter_init(TICK_DIVISOR, rate, &b);
    step_counter_init(TICK_DIVISOR, rate, &c);
    int64_t sa = 0, sb = 0, sc = 0;
    for (int64_t t = 1; t <= 600; ++t) sa += step_counter_advance(t, &a);
    for (int64_t t = 2; t <= 600; t += 2) sb += step_counter_advance(t, &b);
    for (int64_t t = 3; t <= 600; t += 3) sc += step_counter_advance(t, &c);
    EXPECT_NEAR(double(sa), double(sb), 1.0) << rate;
    EXPECT_NEAR(double(sa), double(sc), 1.0) << rate;
    EXPECT_EQ(step_counter_advance(600, &a), 0);
  }
}

TEST(StepCounter, BackwardsClockGivesNegativeSteps) {
  StepCounter c;
  step_counter_init(TICK_DIVISOR, 64000, &c);
  step_counter_advance(100, &c);
  EXPECT_EQ(step_counter_advance(90, &c), -10);
}

TEST(BackingStoreLimit, FollowsTheGuiScale) {
  struct Case {
    int32_t scale, limit;
  } cases[] = {{100, 25000}, {50, 6250}, {200, 100000}, {40, 5000}, {150, 56250}};
  // The limit follows the square of the scale, 25000 * 1.5 * 1.5 = 56250 at 150, with a floor of
  // 5000: scale 40 would otherwise give 4000.
  for (const Case& c : cases) EXPECT_EQ(backing_store_limit_for(c.scale), c.limit) << c.scale;
}

}  // namespace
