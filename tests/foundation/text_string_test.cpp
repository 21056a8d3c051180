/*
 * Checks the character tables and the functions that measure, step through, copy and convert texts
 * in the internal form. In that form a character is a plain byte, a UTF-8 sequence, a two-byte
 * escape such as \n, or a three-byte escape of backslash, accent and base letter, such as \'e.
 * Most tests run a table of cases through one function, with many cases cutting a character short
 * by the capacity or by the end of the text. Capacities count the terminator throughout.
 */
#include "foundation/text_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "foundation/text_chars.h"

namespace {
// A heap copy without terminator, so that the sanitizer catches any read past its end.
std::unique_ptr<char[]> unterminated(const std::string& bytes) {
  std::unique_ptr<char[]> buffer(new char[bytes.size()]);
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  return buffer;
}
const std::string kEAcuteUtf8 = "\xC3\xA9";
const std::string kFourByte = "\xF0\x9F\x8E\xAC";
}  // namespace

TEST(TextChars, EscapeLettersAndResults) {
  // Letters that take a base open a three-byte escape and have no result of their own, so their 0
  // is a filler the loop does not compare. Several letters share a result, as n, N, 1 and = all
  // give a line feed, and a letter without a special meaning, such as h or 6, gives itself.
  struct Case {
    char letter;
    bool takes_base;
    char result;  // for two-byte escapes
  } cases[] = {
      {'n', false, '\n'}, {'N', false, '\n'}, {'t', false, '\t'}, {'r', false, '\r'},
      {'b', false, '\b'}, {'f', false, '\f'}, {'0', false, '\0'}, {'"', false, '"'},
      {'\\', false, '\\'}, {'h', false, 'h'}, {'s', false, 's'}, {'S', false, 'S'},
      {'1', false, '\n'}, {'2', false, '"'},  {'3', false, '\\'}, {'4', false, '\r'},
      {'5', false, '\t'}, {'=', false, '\n'}, {'6', false, '6'},  {'9', false, '9'},
      {'\'', true, 0},    {'e', true, 0},     {'x', true, 0},     {'X', true, 0},
      {'!', true, 0},     {'~', true, 0},
  };
  for (const Case& c : cases) {
    uint8_t letter = uint8_t(c.letter);
    EXPECT_EQ((char_class(letter) & kCharTakesBase) != 0, c.takes_base) << c.letter;
    if (!c.takes_base) {
      EXPECT_EQ(escape_result(letter), uint8_t(c.result)) << c.letter;
    }
  }
  EXPECT_EQ(char_class('\t'), kCharBlank);
  EXPECT_EQ(char_class(' '), kCharBlank);
  EXPECT_EQ(char_class('\n'), kCharLineBreak);
  EXPECT_EQ(char_class('\f'), kCharLineBreak);
  EXPECT_EQ(char_class(0x0B), kCharControl);
  EXPECT_EQ(char_class(0x85), kCharControl);
  EXPECT_EQ(char_class(0x7F), 0);
  EXPECT_EQ(char_class(0xE9), 0);
  // The mask keeps the low five bits, which are 0x10 plus the digit's value 7; the other bits are
  // not checked here.
  EXPECT_EQ(char_class('7') & 0x1F, 0x17);
  EXPECT_EQ(char_class('F'), char_class('f'));
  EXPECT_EQ(kUpperCaseTable['q'], 'Q');
  // Only ASCII letters change case; a byte from 0x80 up may be part of a UTF-8 sequence, which a
  // changed byte would break.
  EXPECT_EQ(kUpperCaseTable[0xE9], 0xE9);
  EXPECT_EQ(kPowersOfTen[0], 1000000000u);
  EXPECT_EQ(kPowersOfTen[10], 0u);
}

TEST(TextString, FitPrefix) {
  // The result is the length of the longest run of whole characters that leaves room for the
  // terminator. \'e takes three bytes and so needs a capacity of 4; with 3 nothing of it is kept.
  // An unfinished escape or sequence ends the run even when there is plenty of room, but a stray
  // continuation byte counts as a character.
  struct Case {
    std::string text;
    uint32_t capacity;
    uint32_t expected;
  } cases[] = {
      {"ab", 3, 2},
      {"ab", 2, 1},
      {"ab", 1, 0},
      {"\\'e", 4, 3},
      {"\\'e", 3, 0},
      {"a\\", 2, 1},
      {"a\\", 10, 1},
      {"\\n", 3, 2},
      {"\\n", 2, 0},
      {"\\'", 10, 0},           // three-byte escape without its base
      {"a" + kEAcuteUtf8, 3, 1},
      {"a" + kEAcuteUtf8, 4, 3},
      {"\xC3x", 10, 0},         // broken sequence ends the prefix
      {kFourByte, 5, 4},
      {kFourByte, 4, 0},
      {"\xA9z", 10, 2},         // stray continuation byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_fit_prefix(c.text.c_str(), c.capacity), c.expected)
        << '"' << c.text << "\" capacity " << c.capacity;
  }
  EXPECT_EQ(text_fit_length(nullptr, 5), 0u);
  EXPECT_EQ(text_fit_length("abc", 0), 0u);
}

TEST(TextString, BoundedOperationsNeverReadPastTheirCapacity) {
  // Buffers without a terminator, exactly as long as the capacity given.
  for (const std::string& bytes : {std::string("abcdef"), std::string("ab\\'e\\n") + kEAcuteUtf8,
                                   std::string("x") + kFourByte + kFourByte,
                                   std::string("abcd\\'"), std::string("abc\xF0\x9F")}) {
    // Going through each length puts the cut at every place inside the escapes and sequences, and
    // the buffer ends exactly there, so reading one byte too many leaves the allocation.
    for (uint32_t cap = 1; cap <= bytes.size(); ++cap) {
      auto buffer = unterminated(bytes.substr(0, cap));
      uint32_t n = text_fit_prefix(buffer.get(), cap);
      // Strictly less, because the terminator needs the remaining byte.
      EXPECT_LT(n, cap);
      char out[32];
      char* end = text_copy_chars(buffer.get(), out, cap);
      // Copying has to stop where the measuring stops, and it returns the place of the terminator,
      // not the byte after it.
      EXPECT_EQ(uint32_t(end - out), n);
      EXPECT_EQ(*end, 0);
    }
  }
}

TEST(TextString, CopyCharsKeepsWholeCharacters) {
  char out[8];
  std::string source = "a" + kEAcuteUtf8;
  // The accented letter would need 1 + 2 + 1 = 4 bytes, so only the a is copied.
  char* end = text_copy_chars(source.c_str(), out, 3);
  EXPECT_STREQ(out, "a");
  EXPECT_EQ(end, out + 1);
  // The fill shows that a capacity of 0 writes nothing at all, not even a terminator.
  std::memset(out, 'Z', sizeof out);
  EXPECT_EQ(text_copy_chars("abc", out, 0), out);
  EXPECT_EQ(out[0], 'Z');
  EXPECT_EQ(text_copy_chars(nullptr, out, 4), out);
  EXPECT_STREQ(out, "");
}

TEST(TextString, NextCharSteps) {
  // A step goes at least one byte forward except at the terminator, where it stays, so a loop can
  // neither hang nor run past the end. Unfinished escapes are stepped over as far as they go, and
  // a broken sequence counts one byte at a time.
  struct Case {
    std::string text;
    uint32_t position;
    uint32_t expected;
  } cases[] = {
      {"", 0, 0},          {"ab", 0, 1},          {"\\", 0, 1},       {"\\n", 0, 2},
      {"\\'e", 0, 3},      {"\\'", 0, 2},         {kEAcuteUtf8, 0, 2}, {kFourByte, 0, 4},
      {"\xC3x", 0, 1},     {"\xFF", 0, 1},        {"a\\tb", 1, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_next_char(c.text.c_str(), c.position), c.expected) << c.text;
}

TEST(TextString, PrevCharSteps) {
  // Going back, the byte before does not tell whether a backslash opens an escape; the whole run
  // of backslashes decides. They pair off from the left, so an even run leaves the next character
  // alone and an odd one draws it into an escape. At the start of the text the position stays 0.
  struct Case {
    std::string text;
    uint32_t expected;  // from the end of the text
  } cases[] = {
      {"a\\\\b", 3},           // two backslashes are one escape: b stands alone
      {"\\\\\\b", 2},          // the third backslash starts an escape with the b
      {"ab\\n", 2},
      {"ab\\'e", 2},           // three-byte escape
      {"a\\\\'e", 4},          // escaped backslash, then a plain apostrophe and e
      {"a" + kEAcuteUtf8, 1},
      {"ab\xE2\x82\xAC", 2},   // three-byte sequence
      {"a" + kFourByte, 1},
      {"abc", 2},
      {"\\n", 0},
      {kEAcuteUtf8, 0},
      {"ab", 1},
      {"a", 0},
      {"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_prev_char(c.text.c_str(), uint32_t(c.text.size())), c.expected) << c.text;
}

TEST(TextString, CharCount) {
  struct Case {
    std::string text;
    uint32_t count;
  } cases[] = {
      {kEAcuteUtf8 + kFourByte, 2}, {"\\n\\'e", 2}, {"abc", 3},   {"a\\", 2},
      {"\\'", 1},                   {"\xC3x", 2},   {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(text_char_count(c.text.c_str()), c.count) << c.text;
  EXPECT_EQ(text_char_count(nullptr), 0u);
}

TEST(TextString, ToUpperKeepsEscapesMeaning) {
  // Changing the n of \n is harmless because both letters stand for a line feed. After an accent
  // the base letter is raised, and bytes outside ASCII stay as they are.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\\'e", "\\'E"},
      {"\\n", "\\N"},
      {"abc" + kEAcuteUtf8, "ABC" + kEAcuteUtf8},
      {"\\\\ae", "\\\\AE"},  // an escaped backslash does not start another escape
      {"x\\", "X\\"},
      {"\\'", "\\'"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    text_to_upper(text.data());
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(TextString, ToAscii) {
  // STATUS_NONE reports that the text was cut. A UTF-8 character becomes one question mark however
  // many bytes it has, an accent escape keeps only its base letter, and an unfinished escape at
  // the end vanishes without an error.
  struct Case {
    std::string in;
    uint32_t capacity;
    std::string out;
    Status status;
  } cases[] = {
      {"x\\ty", 16, "x\ty", STATUS_OK},
      {"\\'e", 16, "e", STATUS_OK},
      {"ab", 2, "a", STATUS_NONE},
      {"a" + kEAcuteUtf8 + "b", 16, "a?b", STATUS_OK},
      {"\xC3x", 16, "?x", STATUS_OK},
      {"ab\\", 16, "ab", STATUS_OK},
      {"ab\\'", 16, "ab", STATUS_OK},
      {"\\h\\=", 16, "h\n", STATUS_OK},
  };
  for (const Case& c : cases) {
    char out[16];
    EXPECT_EQ(text_to_ascii(c.in.c_str(), out, c.capacity), c.status) << c.in;
    EXPECT_EQ(std::string(out), c.out) << c.in;
  }
  char out[4] = "zz";
  EXPECT_EQ(text_to_ascii("abc", out, 0), STATUS_NONE);
  EXPECT_STREQ(out, "zz");
  EXPECT_EQ(text_to_ascii(nullptr, out, 4), STATUS_OK);
  EXPECT_STREQ(out, "");
  std::string same = "a\\'eb" + kEAcuteUtf8;
  // Source and destination may be the same buffer, since a character never gives more bytes than
  // it takes: here seven bytes shrink to four.
  EXPECT_EQ(text_to_ascii(same.c_str(), same.data(), uint32_t(same.size() + 1)), STATUS_OK);
  EXPECT_STREQ(same.c_str(), "aeb?");
}

TEST(TextString, EscapeControls) {
  struct Case {
    std::string in;
    uint32_t capacity;
    std::string out;
    Status status;
    // After a cut this is the whole capacity and not the length of the output. For "ab\n" with 4,
    // the escape would need 2 + 2 + 1 = 5 bytes, so the output is "ab" but 4 is reported.
    uint32_t written;
  } cases[] = {
      {"a\rb", 16, "a\\rb", STATUS_OK, 4},
      {"\x0B", 16, " ", STATUS_OK, 1},
      {"\xE9", 16, "\\?", STATUS_OK, 2},
      {"\"\\", 16, "\"\\", STATUS_OK, 2},
      {"ab\n", 4, "ab", STATUS_NONE, 4},
      {"abc", 3, "ab", STATUS_NONE, 3},
  };
  for (const Case& c : cases) {
    char out[16];
    uint32_t written = 0;
    EXPECT_EQ(text_escape_controls(c.in.c_str(), out, c.capacity, &written), c.status) << c.in;
    EXPECT_EQ(std::string(out), c.out) << c.in;
    EXPECT_EQ(written, c.written) << c.in;
  }
  char out[4];
  uint32_t written = 9;
  EXPECT_EQ(text_escape_controls(nullptr, out, 4, &written), STATUS_OK);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(text_escape_controls("a", out, 0, &written), STATUS_NONE);
}

TEST(TextString, CopiesAndMoves) {
  char buffer[9] = "abcdefg";
  // The pointer marks the gap, and a negative distance closes it: three bytes, f, g and the
  // terminator, come from index 5 to index 3 over d and e. Index 6 keeps its old g, which is why
  // all eight bytes are compared.
  text_move(buffer + 3, -2, 3);
  EXPECT_EQ(std::string(buffer, 8), std::string("abcfg\0g\0", 8));

  char open[10] = "abcde";
  // With a positive distance the pointer is the source: bcde and its terminator go from index 1 to
  // index 3.
  text_move(open + 1, 2, 5);  // opens a gap of two bytes at 1
  EXPECT_STREQ(open + 3, "bcde");

  char dest[16];
  char* next = text_append("one", dest);
  // Unlike text_copy_chars(), this returns the byte after the terminator, so chained calls lay the
  // texts one behind the other, each with its own end.
  next = text_append("two", next);
  EXPECT_EQ(next, dest + 8);
  EXPECT_STREQ(dest + 4, "two");
  EXPECT_EQ(text_append(nullptr, dest), dest + 1);
  EXPECT_EQ(dest[0], 0);

  char overlap[8] = "abcdef";
  text_copy(overlap + 2, overlap, 5);  // destination before the source
  EXPECT_STREQ(overlap, "cdef");
  char z[2] = "x";
  text_copy(nullptr, z, 1);
  EXPECT_EQ(z[0], 0);
  EXPECT_EQ(text_length(nullptr), 0u);
  EXPECT_EQ(text_length("four"), 4u);
  EXPECT_EQ(text_length_u32(""), 0u);
}

TEST(TextString, UnescapeDecodesTwoByteEscapesWithinCapacity) {
  struct Case {
    const char* text;
    uint32_t capacity;
    Status status;
    const char* plain;
  };
  // Capacity 5 is one short for the accented word, which needs 3 + 2 + 1 = 6 bytes. Unlike
  // text_escape_controls(), the count is the real output length even after a cut.
  const Case cases[] = {
      {"/a\\\\b", 16, STATUS_OK, "/a\\b"},
      {"say \\\"hi\\\"", 16, STATUS_OK, "say \"hi\""},
      {"tab\\there", 16, STATUS_OK, "tab\there"},
      {"caf\\'e", 16, STATUS_OK, "caf\\'e"},  // an accent escape stays for the charmap
      {"caf\xc3\xa9", 16, STATUS_OK, "caf\xc3\xa9"},
      {"caf\xc3\xa9", 5, STATUS_NONE, "caf"},  // the character does not fit whole
      {"a\\\\b", 3, STATUS_NONE, "a\\"},
      {"", 1, STATUS_OK, ""},
  };
  for (const Case& c : cases) {
    char out[16];
    uint32_t written = 99;
    EXPECT_EQ(text_unescape(c.text, out, c.capacity, &written), c.status) << c.text;
    EXPECT_STREQ(out, c.plain) << c.text;
    EXPECT_EQ(written, std::strlen(c.plain)) << c.text;
  }
  // With a capacity of 0 neither the output nor the count pointer is needed.
  EXPECT_EQ(text_unescape("x", nullptr, 0, nullptr), STATUS_NONE);
}
