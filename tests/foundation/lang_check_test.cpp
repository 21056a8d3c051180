/*
 * Feeds small language texts to the language check and compares the printed report, or a text
 * looked up by number, with what is expected. The fixture's helper diverts standard output to a
 * temporary file, begins a check, hands over the texts and returns whatever the dump printed.
 * Teardown releases the check before the base fixture's own teardown runs.
 */
#include "foundation/lang_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/base_texts.h"

namespace {
class LangCheck : public BaseTextsTest {
 protected:
  void TearDown() override {
    lang_check_release();
    BaseTextsTest::TearDown();
  }

  // Runs the check as the command line does: files from the last to the first, then the report.
  std::string check(const std::vector<std::string>& files, int mode) {
    // Text still buffered for standard output has to leave before the descriptor is swapped, or it
    // would end up in the captured report.
    std::fflush(stdout);
    FILE* capture = std::tmpfile();
    int saved = dup(fileno(stdout));
    dup2(fileno(capture), fileno(stdout));
    lang_check_begin();
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
      FILE* f = std::tmpfile();
      std::fwrite(it->data(), 1, it->size(), f);
      // The check reads through the descriptor, so the buffered text is pushed out and the offset
      // set back to 0; otherwise it would start at the end of the text.
      std::fflush(f);
      lseek(fileno(f), 0, SEEK_SET);
      lang_check_file(fileno(f), mode, 0, nullptr);
      std::fclose(f);
    }
    texts_dump(mode);
    // The report may still sit in the stdio buffer; it must be flushed while the descriptor leads
    // to the capture file.
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::string out;
    std::rewind(capture);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0) out.append(buffer, n);
    std::fclose(capture);
    return out;
  }
};
}  // namespace

TEST_F(LangCheck, ReportAgainstTheBuiltInEnglish) {
  // Files are numbered by their place in this list, whatever the order they are read in:
  // Schliessen is 1 and Fermer is 2.
  std::string report = check({"close = \"Schliessen\"\ndecimalpoint = \",\"",
                              "close = \"Fermer\""},
                             1);
  EXPECT_NE(report.find("\n   1. M close:\n    base :\n      Close\n    1:\n      Schliessen\n"
                        "    2:\n      Fermer\n"),
            std::string::npos)
      << report;
  // Numbered in the order of the built-in table.
  EXPECT_NE(report.find(". S decimalpoint:\n    base :\n      .\n    1:\n      ,\n"
                        "$   2 <missing>\n"),
            std::string::npos)
      << report;
  // Every text of the base set is reported.
  EXPECT_NE(report.find("S key_insert:"), std::string::npos);
}

TEST_F(LangCheck, UpperCaseModeTakesTheLastFileAsReference) {
  std::string report = check({"close = \"Schliessen\"",
                              "close = \"Fermer\"\ndecimalpoint = \",\"\nmy_new_key = \"x\""},
                             0);
  // In mode 0 the last text fills the base lines, so only the first text is left to be numbered
  // and shows as missing twice.
  EXPECT_EQ(report,
            "\n   1. M close:\n    base :\n      Fermer\n    1:\n      Schliessen\n"
            "\n   2. S decimalpoint:\n    base :\n      ,\n$   1 <missing>\n"
            "\n  @ 3. my_new_key:\n    base :\n      x\n$   1 <missing>\n");
  EXPECT_EQ(lang_check_text(1), nullptr);  // released with the report
}

TEST_F(LangCheck, UnknownKeysGetNewNumbersSharedByAllFiles) {
  lang_check_begin();
  for (const char* text : {"fresh_key = \"one\"", "fresh_key = \"two\""}) {
    FILE* f = std::tmpfile();
    std::fputs(text, f);
    std::fflush(f);
    lseek(fileno(f), 0, SEEK_SET);
    lang_check_file(fileno(f), 0, 0, nullptr);
    std::fclose(f);
  }
  ASSERT_NE(lang_check_text(0x80000001u), nullptr);
  EXPECT_STREQ(lang_check_text(0x80000001u), "two");  // the newest file is found first
  EXPECT_EQ(lang_check_text(0x80000002u), nullptr);
}

TEST_F(LangCheck, AFileThatFailsEmptiesTheReport) {
  // The malformed text is last in the list and so is read first; the good one read after it must
  // not bring the report back.
  EXPECT_EQ(check({"close = \"Fermer\"", "close , \"bad\""}, 1), "");
  // Nothing happens without a check begun.
  texts_dump(1);
}
