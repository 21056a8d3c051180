/*
 * Checks how numbered texts get from built-in tables and language files into a text set, and how
 * lookups by number and by key find them again. The fixture loads both built-in tables into one
 * set; its parse() then sends file contents through a real descriptor, and text() reads the result
 * back. The texts form a chain of blocks whose head is the newest block, and a text from a
 * language file wins over the built-in one of the same number. Tests that load from a data folder
 * or redirect the output run in processes of their own.
 */
#include "foundation/text_sets.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/charmap.h"
#include "foundation/data_tree.h"
#include "foundation/language_list.h"
#include "foundation/text_tables.h"
#include "tests/support/fresh_process.h"

namespace {
// Memory has to be up before the first table is parsed, because the set holds handles into it; for
// the same reason TearDown releases the set before exit_mem().
class TextSets : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    charmap_init(charmap_main());
    language_list_clear();
    text_set_clear(&set_);
    ASSERT_EQ(text_table_parse(kBaseKeyTable, &set_.keys, 1), STATUS_OK);
    ASSERT_EQ(text_table_parse(kBaseTextTable, &set_.texts, 0), STATUS_OK);
  }
  void TearDown() override {
    text_set_release(&set_);
    charmap_clear(charmap_main());
    exit_mem();
  }
  // Parses a language file's contents into the set; answers the status.
  Status parse(const std::string& contents, Tag language = make_tag("GERM")) {
    // mkstemp() writes the final name over the X's, so the template has to be a writable array
    // made anew for each call.
    char name[] = "/tmp/tamlo_lang_XXXXXX";
    int fd = mkstemp(name);
    EXPECT_EQ(write(fd, contents.data(), contents.size()), ssize_t(contents.size()));
    // The write left the offset at the end of the file, where a read would find nothing.
    lseek(fd, 0, SEEK_SET);
    Status status = text_file_parse(fd, language, set_.keys, &set_.texts, name);
    close(fd);
    unlink(name);
    return status;
  }
  // A null answer becomes a visible marker, because a std::string must not be built from a null
  // pointer; an empty text still comes back empty.
  std::string text(TextId id, Tag* language = nullptr) {
    const char* t = text_by_id(&set_, id, language);
    return t ? t : "<null>";
  }
  TextSet set_;
};
}  // namespace

TEST_F(TextSets, BuiltInTextAndItsLanguage) {
  Tag language = 0;
  EXPECT_EQ(text(kTextClose, &language), "Close");
  EXPECT_EQ(language, make_tag("ENGL"));
  EXPECT_EQ(id_by_text(set_.keys, "close"), kTextClose);
  // Keys are compared with their case, and 0 is the answer for a key that is not found.
  EXPECT_EQ(id_by_text(set_.keys, "Close"), 0u);
  EXPECT_EQ(text(4242), "<null>") << "a number without a text";
}

TEST_F(TextSets, LanguageFileOverridesABuiltInText) {
  // One entry names its text by key, the other by number. The literal is split after \x9F because
  // a hex escape takes in every hex digit that follows, and the e of "en" is one.
  ASSERT_EQ(parse("/* GERM base */\nclose = \"Schlie\xC3\x9F" "en\"\n38=\",\"\n"), STATUS_OK);
  Tag language = 0;
  // Text 1 is odd: stored in the external encoding, which the empty charmap makes 7-bit.
  EXPECT_EQ(text(kTextClose, &language), "Schlie?en");
  EXPECT_EQ(language, make_tag("GERM"));
  EXPECT_EQ(text(kTextDecimalPoint, &language), ",");
}

TEST_F(TextSets, ValueGrammar) {
  struct Case {
    const char* file;
    const char* text;  // of number 2 (even: kept in the internal form)
  };
  // Strings side by side join, while a comma adds the two bytes of a \n escape, not a real line
  // break. An apostrophe before a letter that can carry it gains a backslash, so 'e becomes \'e;
  // before a blank it stays plain and the blank is swallowed, so ' x becomes 'x. A string or
  // comment still open at the end of the file is accepted, and bytes that form no valid character
  // become a single question mark.
  const Case cases[] = {
      {"2 = \"ab\" \"cd\"", "abcd"},
      {"2 = \"ab\", \"cd\"", "ab\\ncd"},
      {"2 = , \"cd\"", "\\ncd"},
      {"2 = \"'e\"", "\\'e"},
      {"2 = \"' x\"", "'x"},
      {"2 = \"x'\"", "x'"},
      {"2 = \"a\\\"b\"", "a\\\"b"},
      {"2 = \"\\'e\"", "\\'e"},
      {"2 =", ""},
      {"0x2 = \"hex\"", "hex"},
      {"02 = \"octal\"", "octal"},
      {"2 = \"open", "open"},
      {"2 = \"a\" /* open comment", "a"},
      {"2 = \"\xFF\"", "?"},
      {"2 = \"\\\xC3\xA9z\"", "?z"},
      {"2 = \"\xC3\"", "?"},
  };
  for (const Case& c : cases) {
    // Each case gets its own empty text chain, so that number 2 cannot be answered by an earlier
    // case; only the keys are shared with the fixture.
    TextSet fresh = {0, set_.keys};
    char name[] = "/tmp/tamlo_lang_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_EQ(write(fd, c.file, strlen(c.file)), ssize_t(strlen(c.file)));
    lseek(fd, 0, SEEK_SET);
    EXPECT_EQ(text_file_parse(fd, make_tag("GERM"), set_.keys, &fresh.texts, name), STATUS_OK)
        << c.file;
    close(fd);
    unlink(name);
    const char* t = text_by_id(&fresh, 2, nullptr);
    EXPECT_STREQ(t ? t : "<null>", c.text) << c.file;
    // Only the texts are released, since the keys still belong to set_ and go in TearDown.
    text_blocks_release(fresh.texts, 0);
  }
}

TEST_F(TextSets, SyntaxErrorsDropTheWholeFile) {
  // The fourth file holds a complete entry before its stray slash, yet that entry must not get in
  // either. The last key has 31 characters, one more than an identifier may have.
  const char* files[] = {
      ",close = \"a\"",
      "\"a\"",
      "close \"a\"",
      "close = \"a\" / ",
      "-x = \"a\"",
      "abcdefghijabcdefghijabcdefghij1 = \"a\"",
  };
  for (const char* file : files) {
    // The handle names the head of the chain, so an unchanged value shows that no block was put in
    // front.
    MemHandle before = set_.texts;
    EXPECT_EQ(parse(file), STATUS_DAMAGED) << file;
    EXPECT_EQ(set_.texts, before) << file;
    EXPECT_EQ(text(kTextClose), "Close") << file;
  }
  // Thirty characters are still an identifier; unknown keys store their text under 0.
  EXPECT_EQ(parse("abcdefghijabcdefghijabcdefghij = \"a\""), STATUS_OK);
  EXPECT_EQ(text(0), "a");
}

TEST_F(TextSets, BlocksSplitAtOneHundredEntriesAndAtAFullArea) {
  std::vector<TextTableEntry> table;
  std::vector<std::string> texts;
  for (uint32_t n = 0; n < 101; ++n) texts.push_back(std::string(1, 't').append(std::to_string(n)));
  // The pointers are taken in a second loop, after texts has stopped growing: a vector that
  // reallocates moves its strings, and the bytes of a short string move with it. The even numbers
  // run from 1000 to 1000 + 2 * 100 = 1200.
  for (uint32_t n = 0; n < 101; ++n) table.push_back({1000 + 2 * n, 0, texts[n].c_str()});
  table.push_back({0, 0, nullptr});
  MemHandle head = 0;
  ASSERT_EQ(text_table_parse(table.data(), &head, 0), STATUS_OK);
  auto* newest = static_cast<const TextBlock*>(mem4_block(mem4_root(nullptr), head));
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(newest->index_length, 12u);  // the 101st entry is alone in the second block
  EXPECT_EQ(newest->lowest, 1200u);
  ASSERT_NE(newest->next, 0u);
  TextSet probe = {head, 0};
  // Number 1000 is in the older block, so this lookup has to follow next from the head, while 1200
  // is found in the head itself.
  EXPECT_STREQ(text_by_id(&probe, 1000, nullptr), "t0");
  EXPECT_STREQ(text_by_id(&probe, 1200, nullptr), "t100");
  text_blocks_release(head, 0);

  // Two texts of 600 bytes cannot share an area.
  std::string big(600, 'x');
  TextTableEntry two[] = {{2, 0, big.c_str()}, {4, 0, big.c_str()}, {0, 0, nullptr}};
  head = 0;
  ASSERT_EQ(text_table_parse(two, &head, 0), STATUS_OK);
  newest = static_cast<const TextBlock*>(mem4_block(mem4_root(nullptr), head));
  EXPECT_EQ(newest->index_length, 12u);
  EXPECT_NE(newest->next, 0u);
  text_blocks_release(head, 0);
}

TEST_F(TextSets, BuiltInTextsAreCutAtTheirLimitAndEscaped) {
  std::string exact(1023, 'a');
  std::string longer(1500, 'b');
  // The limit is 1023 bytes without the terminator: the first text just fits, the second loses 477
  // of its 1500 bytes. In the third, the tab becomes an escape, the control byte 0x01 a blank and
  // the byte 0xE9 the escape \?.
  TextTableEntry table[] = {
      {2, 0, exact.c_str()}, {4, 0, longer.c_str()}, {6, 0, "a\tb\x01" "c\xE9"}, {0, 0, nullptr}};
  MemHandle head = 0;
  ASSERT_EQ(text_table_parse(table, &head, 0), STATUS_OK);
  TextSet probe = {head, 0};
  EXPECT_EQ(std::string(text_by_id(&probe, 2, nullptr)), exact);
  EXPECT_EQ(std::string(text_by_id(&probe, 4, nullptr)), std::string(1023, 'b'));
  EXPECT_STREQ(text_by_id(&probe, 6, nullptr), "a\\tb c\\?");
  text_blocks_release(head, 0);
}

TEST_F(TextSets, OddTextsAreStoredInTheExternalEncoding) {
  EXPECT_TRUE(text_id_is_encoded(kTextClose));
  EXPECT_FALSE(text_id_is_encoded(kTextDecimalPoint));
  // Both numbers get the same value, so only odd against even can explain the different results.
  ASSERT_EQ(parse("3 = \"caf'e\"\n4 = \"caf'e\""), STATUS_OK);
  EXPECT_EQ(text(3), "cafe");       // the empty charmap's 7-bit form
  EXPECT_EQ(text(4), "caf\\'e");    // internal form
}

TEST(Languages, PreferenceListAndCharsetPart) {
  language_list_clear();
  // Repeated languages are not merged, and the list stops at ten entries: the last two of the
  // twelve calls add nothing.
  for (int i = 0; i < 12; ++i) language_add(make_tag("GERM"));
  EXPECT_EQ(language_count(), 10);
  language_list_clear();
  language_add(make_tag("GERM"));
  language_add(make_tag("RUSS"));
  EXPECT_EQ(language_charset_part(), 5);
  language_list_clear();
  language_add(make_tag("ENGL"));
  EXPECT_EQ(language_charset_part(), 1);
  // A forced language goes before the list, which still holds ENGL here; clearing the list also
  // drops the forced one.
  language_force(make_tag("TURK"));
  EXPECT_EQ(language_charset_part(), 9);
  language_list_clear();
  EXPECT_EQ(language_forced(), 0u);
}

TEST(TextsLoad, PreferredLanguageFileReplacesTexts) {
  run_in_fresh_process([] {
    Problems p;
    init_mem();
    char folder[] = "/tmp/tamlo_langs_XXXXXX";
    if (!mkdtemp(folder)) return std::string("mkdtemp");
    data_root_set(folder, 1);
    char buffer[kPathSize];
    // This has to come before write_file(), which opens its files in var/langs below the folder
    // and does not create directories.
    data_tree_create(buffer, 1);
    auto write_file = [&](const char* name, const char* text) {
      std::string path = std::string(folder) + "/var/langs/" + name;
      FILE* f = std::fopen(path.c_str(), "w");
      std::fputs(text, f);
      std::fclose(f);
    };
    write_file("frenbase.lng", "close = \"broken");  // ends inside a string: still fine
    write_file("germbase.lng", "close = \"Schliessen\"");
    write_file("russbase.lng", "close = \"x\" ,,, / ");  // syntax error: passed over
    // The order of the calls is the order of preference. RUSS comes first but its file is damaged,
    // so GERM supplies the text, and FREN is not used although its file is good.
    language_add(make_tag("RUSS"));
    language_add(make_tag("GERM"));
    language_add(make_tag("FREN"));
    TextSet* base = text_set_base();
    Status status = texts_load(base, kBaseKeyTable, kBaseTextTable, make_tag("BASE"));
    Tag language = 0;
    // A null set stands for the base set.
    const char* close = text_by_id(nullptr, kTextClose, &language);
    p.expect(status == STATUS_OK, "status");
    p.expect(close && std::string(close) == "Schliessen" && language == make_tag("GERM"),
             std::string("close is ") + (close ? close : "null"));
    // The set is emptied before the second load, so that "broken" can only come from the forced
    // language and not from texts left over.
    text_set_release(base);
    language_list_clear();
    language_force(make_tag("FREN"));
    texts_load(base, kBaseKeyTable, kBaseTextTable, make_tag("BASE"));
    close = text_by_id(nullptr, kTextClose, nullptr);
    p.expect(close && std::string(close) == "broken", "forced language");
    text_set_release(base);
    return p.text;
  });
}

TEST(TextHelpers, PlainLabelAndTextObject) {
  char buffer[32];
  EXPECT_STREQ(text_plain_label("Save", buffer, sizeof buffer), "Save");
  EXPECT_STREQ(text_plain_label("Save %d frames (all)", buffer, sizeof buffer), "Save frames");
  // The capacity counts the terminator, so 3 leaves room for two letters.
  EXPECT_STREQ(text_plain_label("Open (x)", buffer, 3), "Op");
  ASSERT_EQ(init_mem(), STATUS_OK);
  MemHandle handle = 0;
  // The length passed below leaves out the literal's own terminator but covers the zero byte
  // inside. That byte and the last blank are dropped; the first apostrophe becomes an accent
  // escape on e, and the second stays plain and swallows its blank.
  const char source[] = "caf'e' x\0y ";
  auto* object = static_cast<uint32_t*>(
      text_object_new(source, sizeof source - 1, 7, 8, 9, 1u << 23, &handle));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object[2], 7u);
  EXPECT_EQ(object[5], 1u << 23);
  EXPECT_STREQ(reinterpret_cast<const char*>(object + 6), "caf\\'e'xy");
  EXPECT_EQ(object[1], 9u);
  mem4_free(handle);
  exit_mem();
}

TEST(TextsLoad, HelpTextsComeFromTheEnglishHelpFile) {
  run_in_fresh_process([] {
    Problems p;
    init_mem();
    char folder[] = "/tmp/tamlo_help_XXXXXX";
    if (!mkdtemp(folder)) return std::string("mkdtemp");
    data_root_set(folder, 1);
    char buffer[kPathSize];
    data_tree_create(buffer, 1);
    std::string path = std::string(folder) + "/var/langs/englhelp.lng";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("/* English help */\n0x10001F02 = \"Opens a scene.\"\n", f);
    std::fclose(f);
    TextSet* help = text_set_help();
    // There is no built-in text table and no language was added, so the text can only come from
    // the English file.
    p.expect(texts_load(help, kHelpKeyTable, nullptr, make_tag("HELP")) == STATUS_OK, "load");
    Tag language = 0;
    const char* text = text_by_id(help, 0x10001F02, &language);
    p.expect(text && std::string(text) == "Opens a scene." && language == make_tag("ENGL"),
             "help text");
    text_set_release(help);
    std::system((std::string("rm -rf ") + folder).c_str());
    return p.text;
  });
}

TEST(TextDump, PrintsATextInIndentedLinesOfAtMost64Bytes) {
  run_in_fresh_process([] {
    Problems p;
    init_mem();
    std::string line(70, 'a');
    std::string text = "first\n" + line;
    MemHandle handle = 0;
    // The extra nine bytes are eight in front of the text, matching the offset 8 given to
    // text_dump(), and one for the terminator.
    char* block = static_cast<char*>(mem4_alloc(text.size() + 9, &handle));
    std::memcpy(block + 8, text.c_str(), text.size() + 1);
    // Output still buffered from before must leave now, or it would land in the temporary file and
    // spoil the comparison.
    std::fflush(stdout);
    FILE* out = std::tmpfile();
    int saved = dup(1);
    dup2(fileno(out), 1);
    text_dump(1, handle, 8, mem4_root(nullptr));
    // No block was allocated under this handle, which has to print as <NULL> instead of being
    // followed.
    text_dump(1, 0xFFFFF0, 0, mem4_root(nullptr));
    // The dump must be flushed before descriptor 1 is restored, or its buffered part would go to
    // the real output.
    std::fflush(stdout);
    dup2(saved, 1);
    std::rewind(out);
    std::string printed;
    char piece[256];
    while (std::fgets(piece, sizeof piece, out)) printed += piece;
    // The 70 letters break after 64, which leaves six for the next line; the indent does not count
    // towards the 64.
    std::string expected = "      first\n      " + std::string(64, 'a') + "\n      aaaaaa\n" +
                           "      <NULL>\n";
    p.expect(printed == expected, "printed:\n" + printed);
    return p.text;
  });
}

// Each number stands once in each built-in table: a second entry of a number is never looked up,
// so a text added twice with different words would silently lose one of them.
TEST(BuiltInTables, EachNumberStandsOnce) {
  for (const TextTableEntry* table : {kBaseTextTable, kBaseKeyTable, kHelpKeyTable}) {
    std::vector<uint32_t> numbers;
    // A null text ends a table, whatever number stands beside it.
    for (const TextTableEntry* e = table; e->text; ++e) numbers.push_back(e->number);
    std::sort(numbers.begin(), numbers.end());
    const auto twice = std::adjacent_find(numbers.begin(), numbers.end());
    EXPECT_EQ(twice, numbers.end()) << "text " << (twice == numbers.end() ? 0 : *twice) << " stands twice";
  }
}
