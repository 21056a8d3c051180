// The localized text file: its head box, entry layout and wrapping, the English comments, and
// that the language-file reader reads the written texts back.
#include "files/localized_text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/base_texts.h"

namespace {

// Four groups make 10+1+10+1+10+1+11 = 44 characters, one more than the text below. The pair sits
// on both sides of the limit: 43 characters stay on the key's line, 44 move to the next line.
const char kLong44[] = "abcdefghij abcdefghij abcdefghij abcdefghijk";
const char kShort43[] = "abcdefghij abcdefghij abcdefghij abcdefghij";
// Long enough to need several lines in the file. The read-back test compares it whole, so a blank
// lost or doubled at a line break shows up as a difference.
const char kWrapped[] =
    "one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
    "fifteen sixteen seventeen eighteen nineteen twenty twentyone twentytwo twentythree";

// Texts of numbers the base key table names: close (1), help_button (3), ok_button (7),
// cancel (9), stop (11).
const TextTableEntry kTranslation[] = {
    {1, 0, kLong44}, {3, 0, kShort43}, {7, 0, "A:B"}, {9, 0, "ends:"}, {11, 0, kWrapped},
    {0, 0, nullptr}};

// Each test starts with kTranslation as the base set's texts and with an empty folder of its own.
// The tests write a file there and check its raw lines, or parse it again and compare the texts.
class LocalizedTextFile : public BaseTextsTest {
 protected:
  void SetUp() override {
    BaseTextsTest::SetUp();
    // The texts loaded by the base fixture go first, so that the set holds kTranslation alone. The
    // keys used are those of kBaseKeyTable, which turn the numbers into the names expected in the
    // file.
    text_set_release(text_set_base());
    ASSERT_EQ(texts_load(text_set_base(), kBaseKeyTable, kTranslation, 0), STATUS_OK);
    char folder[] = "/tmp/tamlo_lng_XXXXXX";
    dir = mkdtemp(folder);
  }
  void TearDown() override {
    // The folder goes with all that was written in it, before the base fixture is torn down.
    std::system(("rm -rf " + dir).c_str());
    BaseTextsTest::TearDown();
  }
  // The written file read back by the language-file reader into a set of its own; its chain is
  // empty when the file does not read.
  TextSet read_back(const std::string& name) {
    std::string path = dir + "/" + name;
    TextSet set{};
    int file = open(path.c_str(), O_RDONLY);
    if (file < 0) return set;
    // The keys come from the base set, so a name in the file leads back to the same number that
    // was written. The caller owns the chain in set.texts and gives it back with
    // text_blocks_release.
    Status status =
        text_file_parse(file, make_tag("GERM"), text_set_base()->keys, &set.texts, path.c_str());
    close(file);
    EXPECT_EQ(status, STATUS_OK);
    return set;
  }
  std::string written(const std::string& name, uint32_t flags) {
    write_localized_text_file((dir + "/" + name).c_str(), flags);
    // Read in binary mode so that the bytes are compared as written. A file that was not created
    // gives an empty string, and the checks on its content then fail.
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Splits at line feeds and drops them. A line feed at the very end adds no empty line, while two
  // in a row give an empty string, which the head box checks count on.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
  }
  std::string dir;
};

TEST_F(LocalizedTextFile, HeadBoxNamesLanguageAndSet) {
  std::vector<std::string> l = lines(written("germbase.lng", 0));
  ASSERT_GT(l.size(), 14u);
  EXPECT_EQ(l[0], "/" + std::string(64, '*'));
  EXPECT_EQ(l[1], "");
  EXPECT_EQ(l[2], "    " + std::string(57, '*'));
  EXPECT_EQ(l[3], "    *" + std::string(15, ' ') + "TAMLO LOCALIZED TEXT FILE" + std::string(15, ' ') + "*");
  EXPECT_EQ(l[4], "    * language      :       German / Deutsch                *");
  EXPECT_EQ(l[5], "    * language id   :       GERM                            *");
  EXPECT_EQ(l[6], "    * text set      :       Base text set                   *");
  EXPECT_EQ(l[7], "    * text set id   :       BASE                            *");
  EXPECT_EQ(l[8].substr(0, 28), "    * version       :       ");
  EXPECT_EQ(l[9].substr(0, 28), "    * creation date :       ");
  // The version and the date change from run to run, so only their labels and the two slashes are
  // compared. The value starts at index 28, which puts the slashes of a date with two-digit fields
  // at 30 and 33.
  EXPECT_EQ(l[9].substr(30, 1) + l[9].substr(33, 1), "//");
  // Four blanks of indent and a box 57 wide make 61, so a value of any length must be padded up to
  // the closing star.
  for (int i = 3; i <= 9; ++i) EXPECT_EQ(l[i].size(), 61u) << i;
  EXPECT_EQ(l[10], "    " + std::string(57, '*'));
  EXPECT_EQ(l[11], "");
  EXPECT_EQ(l[12], std::string(62, '*') + " */");
}

TEST_F(LocalizedTextFile, ShortPathWritesEnglishBaseAsXXXX) {
  char cwd[512];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The bare name makes the whole path five characters long, which needs the test's folder as
  // working directory. That directory belongs to the whole process, so it is put back before the
  // file is read through its full path.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  write_localized_text_file("x.lng", 0);
  ASSERT_EQ(chdir(cwd), 0);
  std::ifstream in(dir + "/x.lng");
  std::stringstream s;
  s << in.rdbuf();
  std::vector<std::string> l = lines(s.str());
  ASSERT_GT(l.size(), 8u);
  EXPECT_EQ(l[4], "    * language      :       English (US)                    *");
  EXPECT_EQ(l[5].substr(0, 32), "    * language id   :       ENGL");
  EXPECT_EQ(l[7].substr(0, 32), "    * text set id   :       XXXX");
}

TEST_F(LocalizedTextFile, EntriesKeepShortTextsOnTheKeyLine) {
  std::string text = written("germbase.lng", 0);
  // Keys are padded to 23 columns: "close" has 5 letters and gets 18 blanks. With the 4 characters
  // of ' = "', 43 of text and the closing quote, the longest one-line entry ends at column 71.
  std::string pad(23 - 5, ' ');
  EXPECT_NE(text.find("close" + pad + " =\n        \"" + kLong44 + "\"\n"), std::string::npos);
  EXPECT_NE(text.find("help_button" + std::string(12, ' ') + " = \"" + kShort43 + "\"\n"),
            std::string::npos);
  // A colon with a letter behind it gets a blank, while the colon that ends "ends:" stays as it
  // is.
  EXPECT_NE(text.find("ok_button" + std::string(14, ' ') + " = \"A: B\"\n"), std::string::npos);
  EXPECT_NE(text.find("cancel" + std::string(17, ' ') + " = \"ends:\"\n"), std::string::npos);
  for (const std::string& line : lines(text)) EXPECT_LE(line.size(), 80u) << line;
}

TEST_F(LocalizedTextFile, TheReaderReadsTheTextsBack) {
  written("germbase.lng", kLocalizedEnglishComments);
  TextSet set = read_back("germbase.lng");
  ASSERT_NE(set.texts, 0u);
  // Number 7 is not compared, because its "A:B" stands in the file as "A: B". The comments are
  // switched on here, so the reader has to get past them too.
  for (uint32_t number : {1u, 3u, 11u}) {
    const char* back = text_by_id(&set, number, nullptr);
    ASSERT_NE(back, nullptr) << number;
    EXPECT_STREQ(back, text_by_id(text_set_base(), number, nullptr)) << number;
  }
  text_blocks_release(set.texts, 0);
}

// Escapes are written unchanged, except an accent with a letter, which the reader joins back:
// without its backslash a quote escape would end the text.
TEST_F(LocalizedTextFile, EscapesAreWrittenSoThatTheReaderReadsThemBack) {
  struct Case {
    uint32_t number;
    const char* key;
    const char* text;
    const char* written;  // inside the quotes
  } cases[] = {
      {32, "unnamed", "File \\^\"%s\\'\" gone", "File \\^\"%s\\'\" gone"},
      {34, "unknown", "\\_C \\_L \\_R", "\\_C \\_L \\_R"},
      {80, "unit_bytes", "\\/O \\,c \\\"", "\\/O \\,c \\\""},
      {82, "unit_kb", "caf\\'e na\\:ive", "caf'e na:ive"},
      {84, "unit_mb", "\\^\\ \\'?", "\\^\\ \\'?"},
  };
  // Five entries are filled in and the sixth stays zero, which ends the table as the last row of
  // kTranslation does.
  TextTableEntry table[6] = {};
  for (size_t i = 0; i < 5; ++i) table[i] = {cases[i].number, 0, cases[i].text};
  text_set_release(text_set_base());
  ASSERT_EQ(texts_load(text_set_base(), kBaseKeyTable, table, 0), STATUS_OK);
  std::string text = written("germbase.lng", 0);
  for (const Case& c : cases) {
    std::string pad(23 - std::strlen(c.key), ' ');
    EXPECT_NE(text.find(c.key + pad + " = \"" + c.written + "\"\n"), std::string::npos)
        << c.key << " in:\n" << text.substr(0, 2000);
  }
  TextSet set = read_back("germbase.lng");
  ASSERT_NE(set.texts, 0u);
  for (const Case& c : cases) {
    const char* back = text_by_id(&set, c.number, nullptr);
    ASSERT_NE(back, nullptr) << c.key;
    // Compared with the loaded text, not with the written form: "caf'e" in the file must come back
    // as "caf\'e".
    EXPECT_STREQ(back, c.text) << c.key;
  }
  text_blocks_release(set.texts, 0);
}

TEST_F(LocalizedTextFile, EnglishCommentsFollowEachEntry) {
  std::string text = written("germbase.lng", kLocalizedEnglishComments);
  // A text on its key's line: the comment starts at column 23; after a wrapped one, at 5.
  EXPECT_NE(text.find("= \"" + std::string(kShort43) + "\"\n" + std::string(22, ' ') +
                      "/* \"Help\" */\n\n"),
            std::string::npos);
  // The comment holds the English text of the number, not the loaded one: number 1 carries kLong44
  // here and still gets "Close".
  EXPECT_NE(text.find(std::string(kLong44) + "\"\n    /* \"Close\" */\n\n"), std::string::npos);
}

}  // namespace
