/*
 * Checks the conversion between the internal text, where an accented letter is an escape such as
 * \'e, and the bytes of an outside encoding. Small hand-written maps, loaded through a temporary
 * file into the fixture's own map, pin down the file format, the fallbacks and the limits of the
 * buffers. The start-up load works on process-wide maps and settings, so its tests run in fresh
 * processes. The shipped code pages are compared with iconv byte by byte. A map follows a fixed
 * course throughout: memory, init, reading, conversions, clear.
 */
#include "foundation/charmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "foundation/data_tree.h"
#include "foundation/language_list.h"
#include "foundation/log.h"
#include "foundation/service_hooks.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_paths.h"

namespace {
// Writes the contents to a new file and returns its path; the caller has to unlink it. The name
// must be a writable array, because mkstemp replaces the X's in place.
std::string temp_file(const std::string& contents) {
  char name[] = "/tmp/tamlo_charmap_XXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, contents.data(), contents.size()), ssize_t(contents.size()));
  close(fd);
  return name;
}

// Works on a map of its own through the _with functions, which take the map as an argument, so the
// main charmap is left alone.
class CharmapTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    charmap_init(&map_);
  }
  void TearDown() override {
    charmap_clear(&map_);
    exit_mem();
  }
  // Adds the items of the text to map_ without clearing it first. The status is handed back
  // unchecked, since several tests expect a failure and then look at what was read before it.
  Status load(const std::string& text) {
    std::string path = temp_file(text);
    Status status = charmap_read_file(&map_, path.c_str());
    unlink(path.c_str());
    return status;
  }
  std::string encode(const std::string& text, uint32_t capacity = 256, Status* status = nullptr) {
    // Prefilled with a non-zero byte, so a missing terminator shows up as stray \xEE bytes in the
    // result instead of passing unnoticed.
    std::string out(capacity, '\xEE');
    Status s = charmap_encode_with(&map_, text.c_str(), out.data(), capacity, nullptr);
    if (status) *status = s;
    return std::string(out.c_str());
  }
  // Expects success, so tests of a destination that is too small call charmap_decode_with
  // directly.
  std::string decode(const std::string& external, bool fallback = true) {
    char out[256];
    EXPECT_EQ(charmap_decode_with(&map_, external.c_str(), out, sizeof out, nullptr, fallback),
              STATUS_OK);
    return out;
  }
  Charmap map_;
};

// Each line gives bytes in hex, a mark and the internal text. An empty right side stands for a
// space, which is why "AB A" keeps its gap when encoded.
const char kSmallMap[] =
    "/* a small code page */\n"
    "41 = A\n"
    "20 =\n"
    "E9 = \\'e\n";
}  // namespace

TEST_F(CharmapTest, EncodesAndDecodesAnAccentedLetter) {
  ASSERT_EQ(load(kSmallMap), STATUS_OK);
  EXPECT_EQ(encode("\\'e"), "\xE9");
  EXPECT_EQ(decode("\xE9"), "\\'e");
  // A character without an item is dropped when encoding.
  EXPECT_EQ(encode("AB A"), "A A");
}

// The map has no item for \'q, so the accent is dropped and the item of the bare letter, 71, is
// used.
TEST_F(CharmapTest, AccentWithoutItsLetterEncodesAsThePlainLetter) {
  ASSERT_EQ(load(kSmallMap + std::string("71 = q\n")), STATUS_OK);
  EXPECT_EQ(encode("\\'q"), "q");
}

// A text listed twice is tolerated: the load succeeds, A keeps encoding as 41, and the clash is
// only logged.
TEST_F(CharmapTest, DuplicateEncodeItemKeepsTheFirstAndLogs) {
  LogCapture log;
  ASSERT_EQ(load("41 = A\n42 = A\n"), STATUS_OK);
  EXPECT_EQ(encode("A"), "A");
  EXPECT_NE(log.text().find("charmap: duplicate item 42"), std::string::npos) << log.text();
  // The second item's decode side is still added.
  EXPECT_EQ(decode("B"), "A");
}

// Bytes listed twice are treated more strictly than a text listed twice: the load returns an error
// and the lines after the clash are lost.
TEST_F(CharmapTest, DuplicateDecodeItemStopsTheReadingThere) {
  EXPECT_EQ(load("41 = A\n41 = B\n43 = C\n"), 1005);
  EXPECT_EQ(encode("A"), "A");
  EXPECT_EQ(encode("C"), "");  // after the failing item nothing was read
}

TEST_F(CharmapTest, ShiftStatesWriteTheirSequenceOnce) {
  ASSERT_EQ(load("1B 24 42 : T\n1B 28 42 : \nT 30 < x\n41 = A\n"), STATUS_OK);
  // Both x need state T, so 1B 24 42 goes out before the first 30 and is not repeated before the
  // second. The literal is split before "A" because A is a hex digit and would be taken into the
  // \x30 escape.
  EXPECT_EQ(encode("xxA"), "\x1B\x24\x42\x30\x30" "A");
}

// UTF-8 puts a combining accent after its letter, the internal text puts it in front. The @ marks
// the place of the letter already decoded, so e followed by CC 81 becomes \'e.
TEST_F(CharmapTest, CombiningAccentAppliesToThePreviousLetter) {
  ASSERT_EQ(load("65 = e\nCC 81 > \\'@\n"), STATUS_OK);
  EXPECT_EQ(decode("e\xCC\x81"), "\\'e");
}

TEST_F(CharmapTest, BytesWithoutAnEntryTakeTheFallback) {
  ASSERT_EQ(load(kSmallMap), STATUS_OK);
  EXPECT_EQ(decode("\x07"), "?");
  EXPECT_EQ(decode("\t"), "\\t");
  EXPECT_EQ(decode("\"x\\", true), "\\\"x\\\\");
  // Without the fallback no substitute is written; neither 07 nor B has an item in this map, so
  // just the A remains.
  EXPECT_EQ(decode("A\x07" "B", false), "A");
}

// A map without items is still usable. An accent escape shrinks to its letter, and the two bytes
// C3 A9 count as one character and give one question mark. When decoding, the high byte E9 turns
// into a space.
TEST_F(CharmapTest, EmptyCharmapWritesSevenBitTextAndKeepsAscii) {
  EXPECT_EQ(map_.initial_state, kCharmapEmpty);
  EXPECT_EQ(encode("caf\\'e \xC3\xA9"), "cafe ?");
  EXPECT_EQ(decode("a\tb\"\xE9"), "a\\tb\\\" ");
}

TEST_F(CharmapTest, ConversionsNeverOverrunTheirDestination) {
  ASSERT_EQ(load(kSmallMap + std::string("C9 < \\:e\n")), STATUS_OK);
  Status status;
  // Capacity 3 leaves room for two output bytes and the terminator.
  EXPECT_EQ(encode("AAAA", 3, &status), "AA");
  EXPECT_EQ(status, STATUS_NONE);
  char out[3];
  // One \xE9 needs three characters and a terminator, four bytes in all, and the buffer has three.
  EXPECT_EQ(charmap_decode_with(&map_, "\xE9\xE9", out, sizeof out, nullptr, true), STATUS_NONE);
  EXPECT_STREQ(out, "");  // a three-byte escape is written whole or not at all
  // With capacity 0 there is no room even for the terminator.
  EXPECT_EQ(charmap_decode_with(&map_, "x", out, 0, nullptr, true), STATUS_NONE);
  EXPECT_EQ(text_encode_into("x", out, 0, nullptr), STATUS_NONE);
}

TEST_F(CharmapTest, BadDataEndsTheReadingButKeepsEarlierItems) {
  struct Case {
    const char* text;
    Status status;
  };
  const Case cases[] = {
      {"41 = A\nG1 = x\n", STATUS_DAMAGED},              // G is no hex digit and no state
      {"41 = A\n= y\n", STATUS_DAMAGED},                 // a mark without bytes
      {"41 = A\n01 02 03 04 05 06 07 08 = z\n", STATUS_DAMAGED},  // eight bytes
      {"41 = A\nT U 42 = B\n", STATUS_DAMAGED},          // two state letters
      {"41 = A\n/ 42 = B\n", STATUS_DAMAGED},            // a lone slash
  };
  for (const Case& c : cases) {
    // Items of the previous case would otherwise remain: the repeated 41 would end the reading
    // with the duplicate error before the bad line was reached.
    charmap_clear(&map_);
    EXPECT_EQ(load(c.text), c.status) << c.text;
    EXPECT_EQ(encode("A"), "A") << c.text;
  }
}

// The dot has rank 0 and 9 has rank 10. Z is listed before A and so gets 43 against 44, the
// reverse of the alphabet. B has no item and still ranks behind A, and z shares the folded rank of
// Z.
TEST_F(CharmapTest, OrderTablesRankInFileOrder) {
  ASSERT_EQ(load("5A = Z\n41 = A\n"), STATUS_OK);
  EXPECT_EQ(map_.order['.'], 0);
  EXPECT_EQ(map_.order['9'], 10);
  EXPECT_EQ(map_.order['Z'], 43);
  EXPECT_EQ(map_.order['A'], 44);
  EXPECT_LT(map_.order['A'], map_.order['B']);
  EXPECT_EQ(map_.folded_order['z'], map_.order['Z']);
}

TEST(CharmapLoad, MissingFilesAreLoggedExceptOnTheFirstRun) {
  run_in_fresh_process([] {
    Problems p;
    init_mem();
    char folder[] = "/tmp/tamlo_nocharmaps_XXXXXX";
    if (!mkdtemp(folder)) return std::string("mkdtemp");
    // The folder is new and empty, so the load cannot find a charmap file in it.
    data_root_set(folder, 1);
    {
      LogCapture log;
      first_run_set(1);
      charmap_load();
      p.expect(log.text().find("Character encoding file not found") == std::string::npos,
               "first run logged: " + log.text());
    }
    {
      // A second capture, so that only the messages of this load are examined.
      LogCapture log;
      first_run_set(0);
      charmap_load();
      std::string text = log.text();
      p.expect(text.find("Error  : Character encoding file not found:") != std::string::npos &&
                   text.find("Install the 'mupdate' file from the installation package") !=
                       std::string::npos &&
                   text.find("(copy it into your program's directory)") != std::string::npos,
               "second run: " + text);
    }
    p.expect(charmap_main()->initial_state == kCharmapEmpty, "main charmap not empty");
    rmdir(folder);
    return p.text;
  });
}

// The shipped charmap files against iconv: every byte of each code page that stands for a
// character decodes to an internal text that the UTF-8 charmap writes exactly as iconv does, the
// UTF-8 form decodes back to the same internal text, and the internal text encodes back to the
// byte.
namespace {
// Returns what iconv prints, which is empty when it rejects the bytes or cannot be started. The
// caller reads an empty answer as "no such character".
std::string iconv_to_utf8(const std::string& charset, const std::string& bytes) {
  std::string input = temp_file(bytes);
  std::string command = "iconv -f " + charset + " -t UTF-8 " + input;
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pipe) pclose(pipe);
  unlink(input.c_str());
  return out;
}

std::string data_path(const std::string& name) {
  return source_path("data/var/charmaps/" + name);
}
}  // namespace

// Keeps two maps side by side, the code page under test and UTF-8, so one internal text can be
// written through both. The parameter is the part number of ISO 8859.
class ShippedCharmaps : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    charmap_init(&page_);
    charmap_init(&utf8_);
  }
  void TearDown() override {
    charmap_clear(&page_);
    charmap_clear(&utf8_);
    exit_mem();
  }
  Charmap page_;
  Charmap utf8_;
};

TEST_P(ShippedCharmaps, EveryByteRoundTripsAgainstIconv) {
  int part = GetParam();
  std::string name = "8859-" + std::to_string(part);
  ASSERT_EQ(charmap_read_file(&page_, data_path(name + ".cst").c_str()), STATUS_OK);
  ASSERT_EQ(charmap_read_file(&utf8_, data_path("utf-8.cst").c_str()), STATUS_OK);

  // One byte a line; iconv answers the UTF-8 lines, skipping none (undefined bytes are left
  // out beforehand by asking iconv about each byte alone).
  int checked = 0;
  for (int byte = 0x20; byte < 0x100; ++byte) {
    // Skips the control characters 7F to 9F.
    if (byte >= 0x7F && byte < 0xA0) continue;
    std::string utf8 = iconv_to_utf8("ISO-8859-" + std::to_string(part), std::string(1, char(byte)));
    if (utf8.empty()) continue;  // not a character of this code page
    const std::string external(1, char(byte));
    char internal[32], back[32], as_utf8[32], from_utf8[32];
    // The fallback is off, so a byte without an item leaves an empty text instead of a question
    // mark that could pass for a result. For E9 in part 1 the round trip is E9, \'e, E9, then C3
    // A9, and \'e again.
    ASSERT_EQ(charmap_decode_with(&page_, external.c_str(), internal, sizeof internal, nullptr,
                                  false), STATUS_OK);
    ASSERT_NE(internal[0], 0) << name << " byte " << byte << " has no item";
    for (const char* c = internal; *c; ++c) ASSERT_LT(uint8_t(*c), 0x80) << name << " " << byte;
    ASSERT_EQ(charmap_encode_with(&page_, internal, back, sizeof back, nullptr), STATUS_OK);
    EXPECT_EQ(std::string(back), external) << name << " byte " << byte << " via " << internal;
    ASSERT_EQ(charmap_encode_with(&utf8_, internal, as_utf8, sizeof as_utf8, nullptr), STATUS_OK);
    EXPECT_EQ(std::string(as_utf8), utf8) << name << " byte " << byte << " via " << internal;
    ASSERT_EQ(charmap_decode_with(&utf8_, utf8.c_str(), from_utf8, sizeof from_utf8, nullptr,
                                  false), STATUS_OK);
    EXPECT_STREQ(from_utf8, internal) << name << " byte " << byte;
    ++checked;
  }
  // Guards against a run that checks nothing because iconv answered nothing. The range 20 to 7E
  // holds 95 bytes and A0 to FF holds 96, so up to three undefined bytes are allowed.
  EXPECT_GE(checked, 95 + 93);
}

INSTANTIATE_TEST_SUITE_P(CodePages, ShippedCharmaps, testing::Values(1, 2, 4, 5, 7, 9));

TEST(CharmapDisplay, Utf8TextPassesThroughOnAUtf8DisplayAndBecomesEscapesOtherwise) {
  for (int utf8_display : {1, 0}) {
    run_in_fresh_process([utf8_display] {
      Problems p;
      init_mem();
      char folder[] = "/tmp/tamlo_charmaps_XXXXXX";
      if (!mkdtemp(folder)) return std::string("mkdtemp");
      data_root_set(folder, 1);
      char buffer[kPathSize];
      // Has to come before the copying, because an ofstream creates no folders. Each copy is
      // closed at the end of its loop round, so the files are complete when charmap_load reads
      // them.
      data_tree_create(buffer, 1);
      for (const char* name : {"utf-8.cst", "8859-1.cst"}) {
        std::ifstream in(data_path(name), std::ios::binary);
        std::ofstream out(std::string(folder) + "/var/charmaps/" + name, std::ios::binary);
        out << in.rdbuf();
      }
      // The hook is a lambda without captures, so it cannot see utf8_display; a static local is
      // within its reach.
      static int mode;
      mode = utf8_display;
      service_hooks()->utf8_input_ensure = [](int) { return mode ? STATUS_OK : STATUS_FAILED; };
      charmap_load();
      p.expect(charmap_display_utf8() == (utf8_display != 0), "display mode");
      char out[64];
      // E4 B8 AD is a single character that ISO 8859-1 lacks, so it becomes one question mark
      // there and passes unchanged on a UTF-8 display.
      charmap_encode("\\'e \xE4\xB8\xAD", out, sizeof out, nullptr);
      std::string expected = utf8_display ? "\xC3\xA9 \xE4\xB8\xAD" : "\xE9 ?";
      p.expect(out == expected, std::string("encoded ") + out);
      text_decode(utf8_display ? "\xC3\xA9\xE4\xB8\xAD" : "\xE9", out, sizeof out, nullptr);
      expected = utf8_display ? "\\'e\xE4\xB8\xAD" : "\\'e";
      p.expect(out == expected, std::string("decoded ") + out);
      // The language files' conversion of one UTF-8 character.
      char text[8] = "a\xC3\xA9";
      // Converts in place from index 1 and returns the index after the result. The two bytes C3 A9
      // grow to the three of \'e, so the end is 4 and the buffer needs spare room.
      uint32_t end = text_utf8_char_convert(text, 1);
      p.expect(end == 4 && std::string(text, 4) == "a\\'e", "converted " + std::string(text, end));
      charmap_clear(charmap_main());
      charmap_clear(charmap_utf8());
      return p.text;
    });
  }
}
