// Runs a check in a fresh copy of the test program, so that module state (handle table, class
// registry, log level) starts as it does at program start. The check returns an empty string on
// success or a description of what went wrong, which the parent test reports.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

inline void run_in_fresh_process(const std::function<std::string()>& check) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string problem = check();
        if (!problem.empty()) std::fprintf(stderr, "FRESH-PROCESS FAILURE: %s\n", problem.c_str());
        std::fflush(stderr);
        std::_Exit(problem.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Collects problems inside a fresh-process check.
struct Problems {
  std::string text;
  void expect(bool ok, const std::string& what) {
    if (!ok) text += what + "; ";
  }
};

// Runs a body that must end the program in a fresh copy of the test program, and checks its exit
// status and that its standard error matches the pattern.
inline void expect_fresh_process_exit(const std::function<void()>& body, int status,
                                      const char* pattern) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        body();
        std::fflush(stderr);
        std::_Exit(100);
      },
      ::testing::ExitedWithCode(status), pattern);
}
