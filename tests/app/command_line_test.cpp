/*
 * Runs the built program through a shell and compares the text it prints with the expected version
 * line and usage text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
std::string run(const std::string& arguments) {
  // Standard error is joined to the output, so the tests see a message whichever stream carries
  // it.
  std::string command = std::string(TAMLO_BINARY) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<popen failed>";
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}
}  // namespace

TEST(CommandLine, VersionLine) {
  EXPECT_EQ(run("-v"), "Tamlo Animation 26MAR (build 260324) linux-x86-64\n");
  EXPECT_EQ(run("-V"), "Tamlo Animation 26MAR (build 260324) linux-x86-64\n");
}

TEST(CommandLine, UsageForHelpAndAnythingElse) {
  std::string usage = run("-h");
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(usage.rfind(std::string("usage: ") + TAMLO_BINARY + " -options scenefile\noptions:\n", 0), 0u)
      << usage;
  EXPECT_NE(usage.find("\n-j srcfile dstfile  convert image file to internal .tkd\n"), std::string::npos);
  EXPECT_NE(usage.find("\n-d level       set log file level (0,1,2,3), default=2\n"), std::string::npos);
  EXPECT_EQ(run("--"), usage);
  EXPECT_EQ(run("scene.tks"), usage);
}
