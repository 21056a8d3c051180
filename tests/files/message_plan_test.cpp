// The line estimate and the button plan of message windows.
#include <gtest/gtest.h>

#include <string>

#include "files/message_plan.h"

TEST(MessageLineEstimate, LengthAndBreaks) {
  struct Case {
    std::string text;
    int32_t lines;
  } cases[] = {
      {"", 1},
      {"Short.", 1},
      {std::string(400, 'a'), 6},       // 400 / (50 + 25) + 1
      {std::string(10000, 'a'), 8},     // the length alone never gives more than 8
      {"one\ntwo\nthree", 3},
      {"one\\ntwo", 2},                 // the escape counts as a break
      {std::string(400, 'a') + "\n" + std::string(10, 'b'), 7},
  };
  for (const Case& c : cases) EXPECT_EQ(message_line_estimate(c.text.c_str()), c.lines) << c.text.size();
}

TEST(MessageButtonPlan, ListsAndDefaults) {
  const uint32_t two[] = {45093, 45095, 0};
  MessageButtonPlan plan = message_button_plan(0x400000, two);
  ASSERT_EQ(plan.count, 2);
  EXPECT_EQ(plan.labels[0], 45093u);
  EXPECT_FALSE(plan.cancel_look[0]);
  EXPECT_TRUE(plan.cancel_look[1]);

  const uint32_t eight[] = {1, 2, 3, 4, 5, 6, 7, 8, 0};
  plan = message_button_plan(0, eight);
  ASSERT_EQ(plan.count, 6);
  EXPECT_EQ(plan.labels[5], 6u);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(plan.cancel_look[i]) << i;  // all exit looks

  struct Default {
    uint32_t flags;
    int32_t count;
    uint32_t label;
  } defaults[] = {
      {0x300000, 1, 7},                  // "OK."
      {0x8000000, 1, 9},                 // "Cancel"
      {0x88000000, 1, 11},               // "Stop" in a progress window
      {0x10000000, 0, 0},                // no default button
  };
  const uint32_t empty[] = {0};
  for (const Default& d : defaults)
    for (const uint32_t* ids : {static_cast<const uint32_t*>(nullptr), empty}) {
      plan = message_button_plan(d.flags, ids);
      EXPECT_EQ(plan.count, d.count) << std::hex << d.flags;
      if (d.count) {
        EXPECT_EQ(plan.labels[0], d.label) << std::hex << d.flags;
        EXPECT_TRUE(plan.cancel_look[0]);
      }
    }
}
