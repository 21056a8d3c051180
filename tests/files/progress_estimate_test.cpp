// The remaining-time estimate, the remaining-time line and the remembered-answer slots.
#include <gtest/gtest.h>

#include <string>

#include "files/progress_estimate.h"
#include "files/remembered_answers.h"
#include "foundation/text_tables.h"
#include "tests/support/base_texts.h"

TEST(ProgressEstimate, TakesShorterAndMuchLongerEstimatesOnly) {
  // With a fraction of 85 (a third) the fresh estimate is 2 × elapsed + 2.
  struct Case {
    uint32_t old_estimate, elapsed, fraction, expected;
  } cases[] = {
      {0, 10, 85, 22},     // first estimate
      {100, 59, 85, 100},  // 120 is not a quarter longer
      {100, 62, 85, 100},  // 126 = 100 + 25 + 1 stays at 100
      {100, 63, 85, 128},  // 128 is more than a quarter longer
      {100, 44, 85, 90},   // shorter is always taken
      {100, 2, 85, 100},   // too early to judge
      {100, 30, 0, 100},   // nothing done yet
      {10, 100, 255, 2},   // done: two seconds for the end
  };
  for (const Case& c : cases)
    EXPECT_EQ(progress_estimate_next(c.old_estimate, c.elapsed, c.fraction), c.expected)
        << c.old_estimate << " " << c.elapsed << " " << c.fraction;
}

using ProgressTimeText = BaseTextsTest;

TEST_F(ProgressTimeText, UnitsBytesAndPause) {
  struct Case {
    uint32_t seconds, done, total;
    int paused;
    const char* expected;
  } cases[] = {
      {119, 0, 0, 0, "119 seconds left"},
      {120, 0, 0, 0, "2 minutes left"},
      {7199, 0, 0, 0, "119 minutes left"},
      {7200, 0, 0, 0, "2 hours left"},
      {30, 5000000, 20000000, 0, "30 seconds left (4/19 MB)"},
      {30, 3000, 10000, 0, "30 seconds left (2/9 kB)"},
      {30, 100, 1000, 0, "30 seconds left (100/1000 bytes)"},
      {30, 100, 1000, 1, "30 seconds left (100/1000 bytes) (paused)"},
      {5, 0, 0, 1, "5 seconds left (paused)"},
  };
  for (const Case& c : cases) {
    char line[101];
    ASSERT_EQ(progress_time_text(c.seconds, c.done, c.total, line, sizeof line, c.paused), 0);
    EXPECT_EQ(std::string(line), c.expected);
  }
  char tiny[8];
  EXPECT_NE(progress_time_text(119, 0, 0, tiny, sizeof tiny, 0), 0);
}

// The words of the line are the numbered texts of the loaded set, not words of the code.
TEST_F(ProgressTimeText, WordsComeFromTheTextSet) {
  text_set_release(text_set_base());
  const TextTableEntry other[] = {{53254, 0, "noch %d s"}, {53256, 0, "noch %d min"},
                                  {53262, 0, "(Pause)"},   {80, 0, "Bytes"},
                                  {53260, 0, "[%d/%d %s]"}, {0, 0, nullptr}};
  ASSERT_EQ(texts_load(text_set_base(), kBaseKeyTable, other, 0), STATUS_OK);
  char line[101];
  ASSERT_EQ(progress_time_text(30, 10, 100, line, sizeof line, 1), 0);
  EXPECT_STREQ(line, "noch 30 s [10/100 Bytes] (Pause)");
  ASSERT_EQ(progress_time_text(600, 0, 0, line, sizeof line, 0), 0);
  EXPECT_STREQ(line, "noch 10 min");
  // A number no set holds shows nothing rather than a word of its own.
  ASSERT_EQ(progress_time_text(9000, 0, 0, line, sizeof line, 0), 0);
  EXPECT_STREQ(line, "");
}

TEST(RememberedAnswers, SlotsAreIndependent) {
  uint8_t answers = 0;
  EXPECT_EQ(remembered_answer_get(answers, 0), 0);
  answers = remembered_answer_set(answers, 1, 2);
  answers = remembered_answer_set(answers, 3, 1);
  EXPECT_EQ(answers, 0x4C);
  EXPECT_EQ(remembered_answer_get(answers, 0), 0);
  EXPECT_EQ(remembered_answer_get(answers, 1), 2);
  EXPECT_EQ(remembered_answer_get(answers, 3), 1);
  answers = remembered_answer_set(answers, 1, 1);
  EXPECT_EQ(remembered_answer_get(answers, 1), 1);
  EXPECT_EQ(remembered_answer_get(answers, 4), 0);
  EXPECT_EQ(remembered_answer_set(answers, 4, 2), answers);
}
