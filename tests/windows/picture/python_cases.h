// Checks a table of cases against a Python script of this folder: the test writes the cases into
// a file, the script reads it and exits non-zero on a failure, printing what failed.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "tests/support/source_paths.h"

// Skips the test without python3 or without the module the script imports.
inline void python_cases_check(const char* script, const char* module, const std::string& stem,
                               const std::function<void(std::ofstream&)>& write) {
  const std::string probe = std::string("/usr/bin/python3 -c 'import ") + module + "' 2>/dev/null";
  if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "no python3 with " << module;
  const std::string cases = ::testing::TempDir() + stem + std::to_string(getpid()) + ".txt";
  {
    std::ofstream out(cases);
    write(out);
  }
  const std::string command = "/usr/bin/python3 " + source_path(std::string("tests/windows/picture/") + script) + " " + cases;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string report;
  char chunk[256];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) report.append(chunk, n);
  EXPECT_EQ(pclose(pipe), 0) << report;
  std::remove(cases.c_str());
}
