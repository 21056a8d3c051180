/*
 * Checks which lines reach the log at each level and which are echoed to standard error. Most
 * tests set a level through a LogCapture and compare the text it gathered. The two that depend on
 * a process-wide log setup run in a fresh process and return their problems as text, empty when
 * all went well.
 */
#include "foundation/log.h"

#include <gtest/gtest.h>

#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

TEST(Log, LevelTwoWritesErrorsNotRemarks) {
  LogCapture capture(2);
  testing::internal::CaptureStderr();
  log_remark("quiet");
  log_error("loud");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(capture.text(), "Error  : loud\n");
  EXPECT_EQ(err, "loud\n");
}

TEST(Log, LineFormatsAndEchoes) {
  LogCapture capture(3);
  testing::internal::CaptureStderr();
  log_fatal("f");
  log_error("e");
  log_remark("r");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(capture.text(), "Fatal  : f\nError  : e\nRemark : r\n");
  // The echo has a form of its own: a fatal line gets another prefix than in the log, an error
  // none, and a remark is not echoed.
  EXPECT_EQ(err, "Fatal error: f\ne\n");
}

TEST(Log, LevelsFilter) {
  struct Case {
    int level;
    const char* expected;
  } cases[] = {
      {0, ""},
      {1, "Fatal  : f\n"},
      {2, "Fatal  : f\nError  : e\n"},
      {3, "Fatal  : f\nError  : e\nRemark : r\n"},
      {-1, ""},
  };
  for (const Case& c : cases) {
    LogCapture capture(c.level);
    testing::internal::CaptureStderr();
    log_fatal("f");
    log_error("e");
    log_remark("r");
    // The text is dropped, but the call is needed: googletest allows one capture of standard error
    // at a time, and the next round starts another.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(capture.text(), c.expected) << "level " << c.level;
  }
}

TEST(Log, SetupKeepsLevelAboveEight) {
  LogCapture capture(2);
  FILE* other = std::tmpfile();
  // Levels above 8, here 99 and 9, leave the level at 2, so a call can deal with the stream alone.
  // The stream returned here is the one put back at the end.
  FILE* previous = log_setup(99, nullptr);
  EXPECT_EQ(log_setup(9, other), other);
  log_remark("still filtered");  // level 2 kept
  EXPECT_EQ(std::ftell(other), 0);
  // The log must let go of the temporary file before it is closed.
  log_setup(9, previous);
  std::fclose(other);
}

TEST(Log, StandardOutputLogIsNotEchoed) {
  run_in_fresh_process([] {
    Problems p;
    log_setup(2, stdout);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    log_error("once");
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    p.expect(out == "Error  : once\n", "stdout was '" + out + "'");
    p.expect(err.empty(), "stderr was '" + err + "'");
    return p.text;
  });
}

TEST(Log, NoLogFileStillEchoesErrors) {
  run_in_fresh_process([] {
    Problems p;
    // No log_setup call precedes this, so the error has standard error as its only outlet.
    testing::internal::CaptureStderr();
    log_remark("lost");
    log_error("seen");
    std::string err = testing::internal::GetCapturedStderr();
    p.expect(err == "seen\n", "stderr was '" + err + "'");
    return p.text;
  });
}

TEST(Log, FirstRunFlag) {
  {
    // At level 2 the remark written on setting the flag is filtered out, but the flag is set all
    // the same.
    LogCapture capture(2);
    first_run_set(1);
    EXPECT_EQ(first_run_get(), 1);
    EXPECT_EQ(capture.text(), "");
  }
  {
    LogCapture capture(3);
    first_run_set(1);
    EXPECT_EQ(capture.text(), "Remark : Prepared for first running\n");
    first_run_set(0);
    EXPECT_EQ(first_run_get(), 0);
    EXPECT_EQ(capture.text(), "Remark : Prepared for first running\n");
  }
}
