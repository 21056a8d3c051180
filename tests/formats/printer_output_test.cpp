// The printer output: one job at a time, the conversion of texts into Latin-1 with the accent
// escapes, PostScript strings escaped so that any text stays text, and the row drawing codes.
#include "formats/printer_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "formats/ps_page.h"

namespace {

class PrinterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    charmap_init(charmap_main());
    charmap_finish_order(charmap_main());
    path_ = testing::TempDir() + "printer_" + std::to_string(getpid()) + ".ps";
    request_.flags = kPrintToFile;
    std::snprintf(request_.command, sizeof request_.command, "%s", path_.c_str());
  }
  void TearDown() override {
    printer_close();
    exit_mem();
  }
  std::string output() {
    printer_close();
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string path_;
  PrintRequest request_{};
};

TEST_F(PrinterTest, OneJobAtATime) {
  ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
  PrintRequest other = request_;
  EXPECT_EQ(printer_open(&other, 0), STATUS_REFUSED);
  printer_close();
  EXPECT_EQ(printer_open(&other, 0), STATUS_OK);
  PrintRequest missing{};
  missing.flags = kPrintToFile;
  std::snprintf(missing.command, sizeof missing.command, "/nonexistent/folder/out.ps");
  printer_close();
  EXPECT_EQ(printer_open(&missing, 0), STATUS_DENIED);
}

TEST_F(PrinterTest, TextsConvertToLatin1InPostScript) {
  ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
  const struct {
    const char* text;
    uint32_t capacity;
    const char* out;
    Status status;
  } cases[] = {
      {"caf\\'e", 16, "caf\xE9", STATUS_OK},
      {"\\:u\\,c\\_s\\/O", 16, "\xFC\xE7\xDF\xD8", STATUS_OK},
      {"\\;o\\_B", 16, "\xF5\xDF", STATUS_OK},
      {"a\\\\b\\tc", 16, "a\\b\tc", STATUS_OK},
      {"\\'q", 16, "q", STATUS_OK},
      {"abc", 1, "", STATUS_NONE},
      {"abcdef", 4, "abc", STATUS_NONE},
      {"e\\'", 16, "e", STATUS_NONE},
  };
  for (const auto& c : cases) {
    char out[16];
    EXPECT_EQ(printer_text_convert(c.text, out, c.capacity), c.status) << c.text;
    EXPECT_STREQ(out, c.out) << c.text;
  }
}

TEST_F(PrinterTest, RowTextIsEscapedAndSplitAtColumnStops) {
  ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
  char row[] = "  (a) \\ \xE9\x04 |  tail  ";
  ps_page_emit(row, kPsColumnStop, 11, 1, nullptr);
  printer_text_line(row);
  printer_text_line("      ");
  printer_end_page();
  const std::string ps = output();
  EXPECT_NE(ps.find("2 -3.6 m (\\(a\\) \\\\ \\351\\004) h\n"), std::string::npos) << ps;
  EXPECT_NE(ps.find("14 -3.6 m (tail) h\n"), std::string::npos) << ps;
  EXPECT_EQ(ps.find("-5.6 m"), std::string::npos) << "a blank row writes nothing";
  EXPECT_NE(ps.find("%%Page: 1 1\n"), std::string::npos);
  EXPECT_EQ(ps.substr(ps.size() - 6), "%%EOF\n");
  EXPECT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + path_ + "'").c_str()), 0);
}

TEST_F(PrinterTest, PlainTextRowsAndMarks) {
  request_.flags |= kPrintPlainText;
  ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
  char row[21];
  std::memset(row, ' ', 20);
  row[20] = 0;
  ps_page_emit(row, kPsSeparator, 0, 1, nullptr);
  ps_page_emit(row, kPsRuleBelow, 2, 3, nullptr);
  const int64_t loud[1] = {20000}, middle[1] = {5000}, stereo[2] = {4000, 5000};
  EXPECT_EQ(ps_page_emit(row, kPsSamplesPerRow, 0, 0, nullptr), 1);
  ps_page_emit(row, kPsWaveformMono, 5, 6, loud);
  ps_page_emit(row, kPsWaveformMono, 11, 4, middle);
  ps_page_emit(row, kPsWaveformStereo, 15, 5, stereo);
  printer_text_line(row);
  printer_end_page();
  // Levels: 10 (five '='), (5000 + 768) / 1600 = 3 ('-=' right-aligned), (9000 + 1536) / 3200 = 3.
  EXPECT_EQ(output(), "| --- =====  -=   -=\r\n\f");
}

}  // namespace
