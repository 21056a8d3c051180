// Phoneme scripts: the grammar and its errors with their lines, strict UTF-8 as Python's strict
// decoder takes it, the compiled form's limit, the Convert list's names, and a conversion read
// from the scripts folder and taken back by Undo.
#include "tests/windows/camera/lipsync_fixture.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "files/message_format.h"
#include "foundation/class_registry.h"
#include "foundation/data_tree.h"
#include "windows/camera/sound/phoneme_script.h"
#include "windows/picture/paint_memory.h"

namespace {

// The outcome of one compile, with the byte form flattened to text so that a case can compare it
// with a plain string. After a failure `form` stays empty, and `error` and `line` say what stopped
// the scan and where.
struct Compiled {
  Status status;
  std::string form;  // "phoneme:label,label;" per entry, "$" at the end
  std::string error;
  uint32_t line;
};

// Scans the text in blocks of `block` bytes.
Compiled script_compile(const std::string& text, size_t block = kScriptReadBlock) {
  // The 0xEE fill keeps bytes the scanner never wrote from passing for the 0x02, 0x01 or zero
  // bytes that the walk below relies on.
  std::vector<uint8_t> out(kCompiledScriptMax, 0xEE);
  PhonemeScriptScanner scanner;
  phoneme_script_scan_begin(&scanner, out.data());
  Status status = STATUS_OK;
  // Stops at the first block that is refused, so the error and line read below belong to it. An
  // empty text scans no block and goes straight to the end call.
  for (size_t at = 0; at < text.size() && status == STATUS_OK; at += block) {
    const size_t n = std::min(block, text.size() - at);
    status = phoneme_script_scan(&scanner, reinterpret_cast<const uint8_t*>(text.data() + at), n);
  }
  // A block scan cannot tell that no more text follows, so an unfinished line, string or comment
  // shows up only in this call.
  if (status == STATUS_OK) status = phoneme_script_scan_end(&scanner);
  Compiled c{status, "", scanner.error ? scanner.error : "", scanner.line};
  if (status != STATUS_OK) return c;
  EXPECT_LE(scanner.used, kCompiledScriptMax);
  size_t i = 0;
  // An entry is 0x02, the phoneme, a zero byte, its labels with a zero byte each, and one more
  // zero byte. "A a" gives 02 'A' 00 'a' 00 00, six bytes, and the 0x01 that ends the whole form
  // makes `used` 7.
  while (i < scanner.used && out[i] == 0x02) {
    std::string phoneme(reinterpret_cast<const char*>(&out[i + 1]));
    i += phoneme.size() + 2;
    c.form += phoneme + ":";
    bool first = true;
    // A zero where a label would start ends the entry, so an empty label could not be stored. That
    // is why the case `AA "" aa` expects "aa" alone.
    while (out[i]) {
      std::string label(reinterpret_cast<const char*>(&out[i]));
      c.form += (first ? "" : ",") + label;
      first = false;
      i += label.size() + 1;
    }
    c.form += ";";
    ++i;
  }
  EXPECT_EQ(out[i], 0x01);
  EXPECT_EQ(i + 1, scanner.used);
  c.form += "$";
  return c;
}

class PhonemeScripts : public LipsyncFixture {};

struct GoodCase {
  const char* text;
  const char* form;
};

TEST_F(PhonemeScripts, LinesCompileToEntries) {
  const GoodCase cases[] = {
      {"AA aa ah \"a h\"\n", "AA:aa,ah,a h;$"},
      {"\"\" uh um\n", ":uh,um;$"},
      {"/* vowels */\n", "$"},
      {"AA = aa\n", "AA:aa;$"},
      {"AA =aa\n", "AA:aa;$"},
      {"AA aa =bb\n", "AA:aa,=bb;$"},
      {"AA aa /bb\n", "AA:aa,/bb;$"},
      {"AA /* c */ aa\n", "AA:aa;$"},
      {"AA /* over\ntwo lines */ aa\n", "AA:aa;$"},
      {" \t\r\n\nAA aa\r\n", "AA:aa;$"},
      {"A\\ B x\n", "A B:x;$"},
      {"A\\\"B x\n", "A\\\"B:x;$"},
      {"e' x y\n", "e'x:y;$"},
      {"AA \"\" aa\n", "AA:aa;$"},
      {"/* a **/ b */\nA a\n", "A:a;$"},
      {"A a\nB b c\n", "A:a;B:b,c;$"},
      {"", "$"},
  };
  for (const GoodCase& c : cases) {
    const Compiled got = script_compile(c.text);
    EXPECT_EQ(got.status, STATUS_OK) << c.text << " " << got.error;
    EXPECT_EQ(got.form, c.form) << c.text;
    // With blocks of one byte, each escape, quoted text and comment mark is split between calls,
    // so this fails if the scanner keeps any state outside its struct.
    EXPECT_EQ(script_compile(c.text, 1).form, got.form) << "read byte by byte: " << c.text;
  }
}

// Here the accent is stored with a backslash before it, so two typed bytes become three. An accent
// followed by a space, as in "e' x" above, is stored without one.
TEST_F(PhonemeScripts, AnAccentBeforeALetterIsItsEscape) {
  const Compiled got = script_compile("'e x\n");
  ASSERT_EQ(got.status, STATUS_OK) << got.error;
  EXPECT_EQ(got.form, "\\'e:x;$");
}

struct BadCase {
  std::string text;
  const char* error;
  uint32_t line;
  // In this table a script that ends too early or a label that is too long gives STATUS_NONE, and
  // the other errors give STATUS_DAMAGED.
  Status status;
};

TEST_F(PhonemeScripts, ErrorsNameTheirLine) {
  const BadCase cases[] = {
      {"AA aa", "unexpected end of script", 1, STATUS_NONE},
      {"AA aa\nBB bb", "unexpected end of script", 2, STATUS_NONE},
      {"A a\n/* open", "unexpected end of script", 2, STATUS_NONE},
      {"/* a **/ b\n", "unexpected end of script", 2, STATUS_NONE},
      {"A \"b", "unexpected end of script", 1, STATUS_NONE},
      {"AA\n", "missing label", 1, STATUS_DAMAGED},
      {"A a\nx \"\"\n", "missing label", 2, STATUS_DAMAGED},
      {"/x\n", "syntax error", 1, STATUS_DAMAGED},
      {"A\\q a\n", "syntax error", 1, STATUS_DAMAGED},
      {"A\\n a\n", "illegal character", 1, STATUS_DAMAGED},
      {"A a\x01 b\n", "illegal character", 1, STATUS_DAMAGED},
      {"A a\n\x01" "A a\n", "illegal phoneme", 2, STATUS_DAMAGED},
      {"\"a\tb\" x\n", "misplaced tab character", 1, STATUS_DAMAGED},
      {"A \"ab\nx\n", "open parentheses", 1, STATUS_DAMAGED},
      {"A " + std::string(32, 'l') + "\n", "label too long", 1, STATUS_NONE},
      {"A " + std::string(10, 'l') + "'a'a'a'a'a'a'a'a" + "\n", "label too long", 1, STATUS_NONE},
  };
  for (const BadCase& c : cases) {
    const Compiled got = script_compile(c.text);
    EXPECT_EQ(got.status, c.status) << c.text;
    EXPECT_EQ(got.error, c.error) << c.text;
    EXPECT_EQ(got.line, c.line) << c.text;
  }
  // The longest label that fits is 31 bytes; the table above refuses 32.
  EXPECT_EQ(script_compile("A " + std::string(31, 'l') + "\n").status, STATUS_OK);
}

// The sequences sit at the edges of the ranges: overlong forms (C0 80, E0 80 80), the surrogates
// from ED A0 80, values past U+10FFFF (F4 90 80 80), stray continuation bytes and sequences cut
// short.
TEST_F(PhonemeScripts, Utf8IsStrict) {
  // Python's strict UTF-8 decoder accepts exactly these.
  const std::pair<const char*, bool> cases[] = {
      {"\xc3\xa9", true},          {"\xc0\x80", false},         {"\xc1\xbf", false},
      {"\xe0\x80\x80", false},     {"\xe0\xa0\x80", true},      {"\xed\x9f\xbf", true},
      {"\xed\xa0\x80", false},     {"\xef\xbf\xbf", true},      {"\xf0\x8f\xbf\xbf", false},
      {"\xf0\x90\x80\x80", true},  {"\xf4\x8f\xbf\xbf", true},  {"\xf4\x90\x80\x80", false},
      {"\xf5\x80\x80\x80", false}, {"\xff", false},             {"\x80", false},
      {"\xc3", false},             {"\xe2\x82", false},         {"\xc3(", false},
  };
  for (const auto& [bytes, valid] : cases) {
    // Each sequence is tried in a label and inside a comment, since skipped text must be valid
    // UTF-8 too. The byte that follows it is never a continuation byte, so a cut sequence stays
    // cut.
    for (const std::string& text : {"P x" + std::string(bytes) + "\n", "/* " + std::string(bytes) + " */\n"}) {
      const Compiled got = script_compile(text);
      if (valid) {
        EXPECT_NE(got.error, "bad UTF8 character") << text;
      } else {
        EXPECT_EQ(got.error, "bad UTF8 character") << text;
        EXPECT_EQ(got.status, STATUS_DAMAGED) << text;
      }
    }
  }
  EXPECT_EQ(script_compile("P 'x\xc3\xa9 z\n").status, STATUS_OK) << "an accent before a multi-byte letter";
}

TEST_F(PhonemeScripts, TheCompiledFormStaysWithinItsLimit) {
  std::string text;
  // Each line compiles to 1 + 16 + 16 + 1 = 34 bytes, 13600 in all, which must stay above the
  // limit for this case to mean anything.
  for (int i = 0; i < 400; ++i) text += "AAAAAAAAAAAAAAA aaaaaaaaaaaaaaa\n";
  const Compiled got = script_compile(text);
  EXPECT_EQ(got.status, STATUS_DAMAGED);
  EXPECT_EQ(got.error, "script too long");
  // The largest script that fits: entries of 1 + 2 + 2 + 1 bytes, then the end byte.
  std::string fits;
  for (uint32_t i = 0; i < (kCompiledScriptMax - 1) / 6; ++i) fits += "A a\n";
  EXPECT_EQ(script_compile(fits).status, STATUS_OK);
  // The division rounds down, so one more entry exceeds the limit even where the previous script
  // left a few bytes unused.
  EXPECT_EQ(script_compile(fits + "A a\n").error, "script too long");
}

TEST_F(PhonemeScripts, FileNamesAndShownNames) {
  // A null second value marks a name that is not a script. The prefix matches in either case, one
  // separator after it is dropped, and so is a final ".tks". In "PHN.tks" the dot is taken as the
  // separator, which leaves "tks" as the name.
  const std::pair<const char*, const char*> cases[] = {
      {"PHN_english.tks", "english"}, {"phn-x", "x"},      {"PHNenglish.bak", nullptr},
      {"PHN_english~", nullptr},      {"PHN", nullptr},    {"phn.Ba1", nullptr},
      {"PHN.english.TKS", "english"}, {"PHN_a.tk", "a.tk"}, {"notes.txt", nullptr},
      {"PHN_.tks", ""},      {"PHN.tks", "tks"},
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(phoneme_script_file_name(name), shown != nullptr) << name;
    if (!shown) continue;
    char text[256];
    phoneme_script_shown_name(name, text, sizeof text);
    EXPECT_STREQ(text, shown) << name;
  }
}

// Works on real files in the folder the program itself reads, so each case has to remove what it
// wrote.
class PhonemeScriptFiles : public LipsyncFixture {
 protected:
  // The list is read afresh for the case: a case of another suite may have had it read before
  // this case wrote its scripts.
  void SetUp() override {
    LipsyncFixture::SetUp();
    phoneme_scripts_reload(nullptr, -2);
  }
  void TearDown() override {
    // The scripts a case wrote go again, and the list is read afresh for the next case.
    for (const std::string& name : written_) std::remove((folder() + name).c_str());
    phoneme_scripts_reload(nullptr, -2);
    LipsyncFixture::TearDown();
  }
  // An empty file name yields the folder itself. Callers append a name directly, so the path has
  // to end in a separator. The folder is created on the way, as it may not exist yet.
  std::string folder() {
    char buffer[1024] = {};
    EXPECT_EQ(script_file_path(buffer, ""), STATUS_OK);
    std::system(("mkdir -p '" + std::string(buffer) + "'").c_str());
    return buffer;
  }
  void write(const std::string& name, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be read at once.
    std::ofstream(folder() + name, std::ios::binary) << text;
    written_.push_back(name);
  }
  // The menu entry of a shown name, 0-based.
  uint32_t entry_of(const char* shown) {
    const char* const* menu = phoneme_script_list();
    // Entry 0 of the menu is not a script, so scripts start at 1 and the returned index is one
    // less. A null pointer ends the menu.
    for (uint32_t i = 1; menu[i]; ++i)
      if (std::strcmp(menu[i], shown) == 0) return i - 1;
    ADD_FAILURE() << shown << " not listed";
    return 99;
  }
  std::vector<std::string> written_;
};

TEST_F(PhonemeScriptFiles, TheListIsSortedAndSkipsOtherFiles) {
  write("PHN_zulu.tks", "Z z\n");
  write("phn-alpha", "A a\n");
  write("PHN_Mike.TKS", "M m\n");
  write("PHN_mike.bak", "M m\n");
  write("PHN_old~", "O o\n");
  write("readme", "");
  const char* const* menu = phoneme_script_list();
  std::vector<std::string> names;
  for (uint32_t i = 1; menu[i]; ++i) names.push_back(menu[i]);
  // The order ignores case: by byte value "Mike" would come before "alpha".
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Mike", "zulu"}));
  EXPECT_EQ(phoneme_script_count(), 3u);
  write("PHN_new", "N n\n");
  phoneme_script_list();
  EXPECT_EQ(phoneme_script_count(), 3u) << "a new script shows after the next module start";
  phoneme_scripts_reload(nullptr, -1);
  phoneme_script_list();
  EXPECT_EQ(phoneme_script_count(), 4u);
}

// The list lives as long as the paint module: its start forgets the list, so a script added
// since shows up, and its end frees it. The program keeps the module started; a start of its
// own more and its end leave the program's start in place.
TEST_F(PhonemeScriptFiles, ThePaintModuleStartsAndEndsTheList) {
  write("PHN_one", "O o\n");
  // Ended as often as the program started it, and started again.
  int starts = 0;
  // Ends the module until its class is no longer registered, counting the rounds so that the same
  // number of starts can be made at the end. The bound of 100 keeps a class that never goes away
  // from hanging the test.
  for (ClassRecord* record = nullptr;
       class_handler_find(make_tag("PINT"), make_tag("BASE"), &record) && starts < 100; ++starts)
    exit_paint();
  ASSERT_GT(starts, 0) << "the program started the paint module";
  ASSERT_EQ(init_paint(), STATUS_OK);
  phoneme_script_list();
  EXPECT_EQ(phoneme_script_count(), 1u);
  write("PHN_two", "T t\n");
  exit_paint();
  EXPECT_EQ(phoneme_script_count(), 0u) << "the module's end frees the list";
  ASSERT_EQ(init_paint(), STATUS_OK);
  phoneme_script_list();
  EXPECT_EQ(phoneme_script_count(), 2u);
  exit_paint();
  // Later tests in the same process expect the module as started as they would have found it.
  for (int i = 0; i < starts; ++i) ASSERT_EQ(init_paint(), STATUS_OK);
}

TEST_F(PhonemeScriptFiles, ConvertingTheWholeSoundIsOneUndo) {
  write("PHN_test", "X aa\nY ah\n\"\" um\n");
  marker(10, "aa");
  marker(15, "AH");
  marker(25, "um");
  marker(30, "aa", kMarkerLine);
  marker(35, "zz");
  marker(40, "", kMarkerNoText | 2);
  const std::string before = breakdown();
  ASSERT_EQ(phoneme_script_read(&state_, entry_of("test")), STATUS_OK);
  // Markers print as flags@position:text. "AH" becomes Y because labels match without regard to
  // case, and the marker at 25 is gone because "um" belongs to the empty phoneme. The line marker
  // at 30 keeps its "aa", "zz" has no entry, and the marker without text is left alone.
  EXPECT_EQ(breakdown(), "0@10:X 0@15:Y 128@30:aa 0@35:zz 66@40: ");
  EXPECT_TRUE(seen_messages().empty());
  // The collated match made a step of its own; the first one restores everything.
  ASSERT_EQ(sound_undo(&state_), STATUS_OK);
  ASSERT_EQ(sound_undo(&state_), STATUS_OK);
  EXPECT_EQ(breakdown(), before);
}

TEST_F(PhonemeScriptFiles, ConvertingKeepsToTheBlock) {
  write("PHN_test", "X aa\n");
  marker(10, "aa");
  marker(5000, "aa");
  state_.block_start = 1000;
  state_.block_end = 6000;
  ASSERT_EQ(phoneme_script_read(&state_, entry_of("test")), STATUS_OK);
  // The marker at 10 has a matching label too, but lies before the block's start at 1000.
  EXPECT_EQ(breakdown(), "0@10:aa 0@5000:X ");
}

TEST_F(PhonemeScriptFiles, AScriptErrorLeavesTheSoundAlone) {
  // The first two lines are valid and the marker matches the first, so a conversion that began
  // before the whole script was read would show in the breakdown.
  write("PHN_bad", "A a\nB b\nC\n");
  marker(10, "a");
  const std::string before = breakdown();
  EXPECT_EQ(phoneme_script_read(&state_, entry_of("bad")), STATUS_DAMAGED);
  EXPECT_EQ(breakdown(), before);
  EXPECT_EQ(steps(), 0);
  ASSERT_EQ(seen_messages().size(), 1u);
  const SeenMessage m = seen_messages()[0];
  EXPECT_EQ(m.text_id, 0x100096u);
  EXPECT_NE(m.argument.find("PHN_bad"), std::string::npos);
  ASSERT_NE(m.request, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(uintptr_t(m.request->arguments[1].value)), "missing label");
  EXPECT_EQ(int32_t(m.request->arguments[2].value), 3);
}

TEST_F(PhonemeScriptFiles, AMissingFileIsNamed) {
  write("PHN_gone", "A a\n");
  // The entry is looked up while the file still exists; the list already read keeps it after the
  // removal, so the read fails on the file and not on the entry.
  const uint32_t entry = entry_of("gone");
  std::remove((folder() + "PHN_gone").c_str());
  EXPECT_EQ(phoneme_script_read(&state_, entry), STATUS_FAILED);
  ASSERT_EQ(seen_messages().size(), 1u);
  EXPECT_EQ(seen_messages()[0].text_id, 0x100008u);
}

}  // namespace
