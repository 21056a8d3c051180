// Camera-stand scripts: the compiler's bytes and errors for a table of scripts (words selected
// by their beginning, comments, the argument kinds with their limits, the program's size, the
// line an error is reported on, a last word without a line end), the names the script list
// takes from folder entries, and the info text's placeholders within its 80 bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "windows/level/stand_scripts.h"

namespace {

using Program = std::vector<uint8_t>;

struct CompileCase {
  const char* script;
  Program bytes;      // when it compiles
  const char* error;  // else the error text
  int32_t line;
};

std::string show(const Program& p) {
  std::string s;
  for (uint8_t b : p) s += std::to_string(b) + " ";
  return s;
}

TEST(StandScriptCompile, ScriptsGiveTheirBytesOrTheirErrors) {
  const CompileCase cases[] = {
      // Words select the first command whose name begins them, in any letter case.
      {"wait Wait WAIT\n", {1, 1, 1}, nullptr, 0},
      {"Waiting stopwatch noexposure no_e\n", {1, 8, 5, 5}, nullptr, 0},
      {"key lef rig cap run acc gol go_r mot rele ori nol no_r nop\n",
       {2, 3, 4, 6, 7, 11, 12, 13, 14, 16, 17, 19, 20, 21}, nullptr, 0},
      {"abcdefghijklmno\n", {}, "unknown command", 1},
      {"abcdefghijklmn\n", {}, "unknown command", 1},
      {"bogus\n", {}, "unknown command", 1},
      // A slash only ends a word; comments open where a word may begin.
      {"wait/* c */\n", {}, "unknown command", 1},
      {"wait /* c */\n", {1}, nullptr, 0},
      {"/* a **/ b */ wait\n", {1}, nullptr, 0},
      {"/* a ***/ wait\n", {1}, nullptr, 0},
      {"/ wait\n", {}, "syntax error", 1},
      {"/* never ended\n", {}, "unexpected end of script", 1},
      // The first shoot captures by the mode, every later one with "Capture".
      {"shoot exp shoot\n", {9, 10, 10}, nullptr, 0},
      // Delays: the digits right after the separator.
      {"dela 5\n", {133}, nullptr, 0},
      {"dela 127\n", {255}, nullptr, 0},
      {"dela  5\n", {}, "unknown command", 1},
      {"dela 1/* x */2\n", {140}, nullptr, 0},
      {"dela 128\n", {}, "0 to 127 range", 1},
      {"dela +5\n", {}, "misplaced '+' char", 1},
      {"dela 5.\n", {}, "misplaced '.' char", 1},
      {"dela 5x\n", {}, "non-numeric argument", 1},
      // Fractions: 77 plus the hundredths.
      {"frac -0.25\n", {52}, nullptr, 0},
      {"frac 0.5\n", {127}, nullptr, 0},
      {"frac -.5\n", {27}, nullptr, 0},
      {"frac 00.123\n", {89}, nullptr, 0},
      {"frac /* c */ 0.1\n", {87}, nullptr, 0},
      {"frac 0.51\n", {}, "-0.5 to 0.5 range", 1},
      {"frac 1\n", {}, "argument not 0.x", 1},
      {"frac 0.1.2\n", {}, "misplaced '.' char", 1},
      {"frac --0.1\n", {}, "misplaced '-' char", 1},
      {"frac 0+\n", {}, "misplaced '+' char", 1},
      {"frac 0.1x\n", {}, "non-numeric argument", 1},
      // Index and value.
      {"set 3 -5\n", {22, 3, 0x80, 0, 0, 5}, nullptr, 0},
      {"add 255 /* v */ 16909060\n", {23, 255, 1, 2, 3, 4}, nullptr, 0},
      {"set 256 1\n", {}, "0 to 255 range", 1},
      {"set /3 1\n", {}, "non-numeric argument", 1},
      {"set 3 1.5\n", {}, "misplaced '.' char", 1},
      {"set 3 5-\n", {}, "misplaced '-' char", 1},
      // Strings: quoted, unquoted, escapes and their limits.
      {"pre \"ab\" suf 'cd'\n", {15, 2, 'a', 'b', 15, 0x82, 'c', 'd'}, nullptr, 0},
      {"pre ''\n", {15, 0}, nullptr, 0},
      {"pre \"x y\"\n", {15, 3, 'x', ' ', 'y'}, nullptr, 0},
      {"pre ab\\ c\n", {15, 4, 'a', 'b', ' ', 'c'}, nullptr, 0},
      {"pre 'it\\' s'\n", {15, 4, 'i', 't', '\'', 's'}, nullptr, 0},
      {"pre 'a\\'b'\n", {15, 4, 'a', '\\', '\'', 'b'}, nullptr, 0},
      {"pre \"a\\\nb\"\n", {15, 2, 'a', 'b'}, nullptr, 0},
      {"pre \"a\\n\"\n", {15, 3, 'a', '\\', 'n'}, nullptr, 0},
      {"pre \"abcdefghijk\"\n", {}, "max. string length is 10 chars", 1},
      {"inf \"%W x %H\"\n", {18, 7, '%', 'W', ' ', 'x', ' ', '%', 'H'}, nullptr, 0},
      {"inf \"unterminated\n", {}, "unexpected end of script", 1},
      // Lines: the error's line, the line a line feed ends for an error at it.
      {"wait\nkey\n\n  bogus\n", {}, "unknown command", 4},
      {"set 3\n", {}, "unexpected end of script", 1},
      // A last word without a line end is compiled; an argument the end cuts off is not.
      {"wait\nkey", {1, 2}, nullptr, 0},
      {"dela 9", {137}, nullptr, 0},
      {"wait\npre", {}, "unexpected end of script", 2},
  };
  for (const CompileCase& c : cases) {
    uint8_t program[kStandProgramMax];
    std::memset(program, 0xEE, sizeof program);
    uint32_t length = 0;
    StandScriptError error{};
    const Status status = stand_script_compile_text(c.script, std::strlen(c.script), program, &length, &error);
    if (!c.error) {
      ASSERT_EQ(status, STATUS_OK) << c.script << ": " << (error.text ? error.text : "");
      EXPECT_EQ(show(Program(program, program + length)), show(c.bytes)) << c.script;
      EXPECT_EQ(program[length], 0) << c.script;
      continue;
    }
    EXPECT_NE(status, STATUS_OK) << c.script;
    ASSERT_NE(error.text, nullptr) << c.script;
    EXPECT_STREQ(error.text, c.error) << c.script;
    EXPECT_EQ(error.line, c.line) << c.script;
  }
}

TEST(StandScriptCompile, ErrorsCarryTheirStatus) {
  const std::pair<const char*, Status> cases[] = {
      {"bogus\n", STATUS_DAMAGED},       {"/x\n", STATUS_DAMAGED},
      {"dela 5x\n", STATUS_DAMAGED},     {"frac 1\n", STATUS_NONE},
      {"dela 200\n", STATUS_NONE},       {"pre 'abcdefghijkl'\n", STATUS_NONE},
      {"/* open", STATUS_NONE},
  };
  for (const auto& [script, status] : cases) {
    uint8_t program[kStandProgramMax];
    uint32_t length = 0;
    StandScriptError error{};
    EXPECT_EQ(stand_script_compile_text(script, std::strlen(script), program, &length, &error), status)
        << script;
    EXPECT_EQ(error.status, status) << script;
  }
}

TEST(StandScriptCompile, AProgramStaysWithinItsThousandBytes) {
  std::string fits, over;
  for (int i = 0; i < 999; ++i) fits += "wait\n";
  over = fits + "key\n";
  uint8_t program[kStandProgramMax];
  uint32_t length = 0;
  StandScriptError error{};
  ASSERT_EQ(stand_script_compile_text(fits.data(), fits.size(), program, &length, &error), STATUS_OK);
  EXPECT_EQ(length, 999u);
  EXPECT_EQ(stand_script_compile_text(over.data(), over.size(), program, &length, &error), STATUS_NONE);
  EXPECT_STREQ(error.text, "script too long");
  EXPECT_EQ(error.line, 1000);
  // A record that would pass the end is refused whole.
  std::string record;
  for (int i = 0; i < 995; ++i) record += "key ";
  record += "set 1 2\n";
  EXPECT_EQ(stand_script_compile_text(record.data(), record.size(), program, &length, &error), STATUS_NONE);
  EXPECT_STREQ(error.text, "script too long");
  // An info text of 50 characters fits, a kept backslash beyond them is "string too long".
  const std::string fifty(50, 'i');
  const std::string info = "inf \"" + fifty + "\"\n";
  EXPECT_EQ(stand_script_compile_text(info.data(), info.size(), program, &length, &error), STATUS_OK);
  const std::string longer = "inf \"" + fifty + "x\"\n";
  EXPECT_EQ(stand_script_compile_text(longer.data(), longer.size(), program, &length, &error), STATUS_NONE);
  EXPECT_STREQ(error.text, "max. string length is 50 chars");
  const std::string backslash = "inf \"" + fifty + "\\n\"\n";
  EXPECT_EQ(stand_script_compile_text(backslash.data(), backslash.size(), program, &length, &error), STATUS_NONE);
  EXPECT_STREQ(error.text, "string too long");
}

TEST(StandScriptNames, FolderEntriesGiveTheirDisplayNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"OVS-rig one.tks", "rig one"}, {"ovsDemo", "Demo"},     {"OvS_stand.TKx", "stand"},
      {"OVS.front", "front"},         {"OVSback.tk", "back.tk"},
      {"OVS", nullptr},               {"OVS-", nullptr},          {"OVS-x~", nullptr},
      {"OVS-x.bak", nullptr},         {"OVS-x.BA1", nullptr},     {"MVS-x", nullptr},
      {"OVS-.tks", nullptr},
  };
  for (const auto& [file, display] : cases) {
    char name[256];
    EXPECT_EQ(stand_script_name(file, name), display != nullptr) << file;
    if (display) EXPECT_STREQ(name, display) << file;
  }
}

TEST(StandInfoText, PlaceholdersAreFilledWithinTheLine) {
  struct Case {
    const char* info;
    const char* line;
  };
  const Case cases[] = {
      {"%W x %h", "1920 x 1080"},
      {"shape %R", "shape HDTV 16:9"},
      {"100%% %q", "100% %"},
      {"%w%w%w%w%w%w%w", "192019201920192019201920%"},
      {"end%", "end%"},
  };
  for (const Case& c : cases) {
    char line[kStandInfoLine];
    stand_info_expand(c.info, uint32_t(std::strlen(c.info)), 1920, 1080, 41943, line);
    EXPECT_STREQ(line, c.line) << c.info;
  }
  // Six aspect names would pass the 80 bytes: the line is cut, never overrun.
  char line[kStandInfoLine + 8];
  std::memset(line, 'Z', sizeof line);
  stand_info_expand("%R%R%R%R%R%R", 12, 1, 1, 25032, line);
  EXPECT_EQ(std::strlen(line), kStandInfoLine - 1);
  EXPECT_EQ(line[kStandInfoLine], 'Z');
}

}  // namespace
