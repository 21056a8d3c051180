/*
 * Checks text_format, which copies a format and replaces its conversions with items from a list
 * whose last entry is marked with true. Conversions take the items in turn or by a position digit,
 * and past the end of the list the last item is used again. The capacity includes the terminator,
 * and output that doesn't fit answers STATUS_NONE. Most tests go through the local format(); the
 * last two cover callbacks and continuing from a FormatState.
 */
#include "foundation/text_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
std::string format(const char* fmt, const FormatItem* items, uint32_t capacity = 256,
                   Status* status = nullptr) {
  char out[512];
  // The fill leaves no zero byte behind the output, so a missing terminator can't go unnoticed.
  std::memset(out, 'Z', sizeof out);
  Status s = text_format(fmt, items, out, capacity, 0);
  if (status) *status = s;
  return out;
}
}  // namespace

TEST(TextFormat, MatchesSnprintfForSharedConversions) {
  const int32_t ints[] = {0, 7, -7, 42, -42, 12345, INT32_MAX, INT32_MIN, 1000000000};
  for (int32_t v : ints) {
    for (const char* f : {"%d", "%05d", "%09d", "n=%d!"}) {
      // Unlike printf, a negative number never gets leading zeros (tested below).
      if (v < 0 && f[1] == '0') continue;
      FormatItem items[] = {format_int(v, true)};
      char want[64];
      std::snprintf(want, sizeof want, f, v);
      EXPECT_EQ(format(f, items), want) << f << " " << v;
    }
  }
  const uint32_t uns[] = {0, 9, 255, 65535, 4294967295u};
  for (uint32_t v : uns) {
    FormatItem items[] = {format_uint(v, true)};
    char want[64];
    std::snprintf(want, sizeof want, "%u|%04u|%08X", v, v, v);
    FormatItem three[] = {format_uint(v), format_uint(v), format_uint(v, true)};
    EXPECT_EQ(format("%u|%04u|%X", three), want);
    std::snprintf(want, sizeof want, "%08X", v);
    EXPECT_EQ(format("%x", items), want);
  }
  FormatItem texts[] = {format_text("frames"), format_char('Q'), format_int(25, true)};
  char want[64];
  std::snprintf(want, sizeof want, "%s %c %d%%", "frames", 'Q', 25);
  // '%%' takes a position, so the number is given positionally here.
  EXPECT_EQ(format("%s %c %3d%%", texts), want);
}

TEST(TextFormat, EdgeCases) {
  Status s;
  char out[8] = "keep";
  EXPECT_EQ(text_format(nullptr, nullptr, out, 1, 0), 0);
  EXPECT_STREQ(out, "");
  std::strcpy(out, "keep");
  // Capacity 0 has no room even for the terminator, so the buffer stays as it was.
  EXPECT_EQ(text_format("abc", nullptr, out, 0, 0), STATUS_NONE);
  EXPECT_STREQ(out, "keep");
  EXPECT_EQ(text_format(nullptr, nullptr, out, 0, 0), STATUS_NONE);

  EXPECT_EQ(format("abc", nullptr, 4, &s), "abc");
  EXPECT_EQ(s, 0);
  EXPECT_EQ(format("abc", nullptr, 3, &s), "ab");
  EXPECT_EQ(s, STATUS_NONE);

  FormatItem null_text[] = {format_text(nullptr, true)};
  EXPECT_EQ(format("%s", null_text), "<NULL>");
  FormatItem number[] = {format_int(5, true)};
  // A conversion whose item is missing or of another kind writes this marker; even an unsigned
  // item doesn't pass for %d.
  EXPECT_EQ(format("%s", number), "<?>");
  EXPECT_EQ(format("%s", nullptr), "<?>");
  FormatItem unsigned42[] = {format_uint(42, true)};
  EXPECT_EQ(format("%05d", unsigned42), "<?>");
}

TEST(TextFormat, WidthHasOneDigit) {
  FormatItem number[] = {format_int(5, true)};
  // Only one width digit exists: '%012d' is width 1, the letter '2' (no conversion) and a
  // plain 'd'.
  EXPECT_EQ(format("%012d", number), "d");
  EXPECT_EQ(format("%0d", number), "5");
  FormatItem neg[] = {format_int(-42, true)};
  EXPECT_EQ(format("%05d", neg), "-42");
  FormatItem big[] = {format_int(12345, true)};
  EXPECT_EQ(format("%03d", big), "12345");
}

TEST(TextFormat, SpaceRules) {
  Status s;
  FormatItem hex[] = {format_uint(255, true)};
  EXPECT_EQ(format("%x", hex), "000000FF");
  // A hexadecimal number has eight digits here and needs nine free bytes. Numbers are written
  // whole or not at all, while texts are cut: a capacity of 5 leaves abcd.
  EXPECT_EQ(format("%X", hex, 8, &s), "");
  EXPECT_EQ(s, STATUS_NONE);
  EXPECT_EQ(format("ab%X", hex, 10, &s), "ab");
  EXPECT_EQ(s, STATUS_NONE);
  FormatItem n[] = {format_int(1234, true)};
  EXPECT_EQ(format("x%d", n, 5, &s), "x");
  EXPECT_EQ(s, STATUS_NONE);
  EXPECT_EQ(format("x%d", n, 6, &s), "x1234");
  EXPECT_EQ(s, 0);
  FormatItem text[] = {format_text("abcdefgh", true)};
  EXPECT_EQ(format("%s", text, 5, &s), "abcd");
  EXPECT_EQ(s, STATUS_NONE);
  EXPECT_EQ(format("%s", text, 9, &s), "abcdefgh");
  EXPECT_EQ(s, 0);
  FormatItem c0[] = {format_char(0, true)};
  // The zero character is skipped; written out, it would end the text after the first bracket.
  EXPECT_EQ(format("[%c]", c0), "[]");
  FormatItem t[] = {format_text("x", true)};
  EXPECT_EQ(format("[%c]", t), "[?]");
}

TEST(TextFormat, PositionalAndSequentialItems) {
  FormatItem ab[] = {format_text("A"), format_text("B", true)};
  EXPECT_EQ(format("%2s %1s", ab), "B A");
  EXPECT_EQ(format("%3s", ab), "B");
  EXPECT_EQ(format("%s %s %s", ab), "A B B");
  FormatItem nums[] = {format_int(1), format_int(2), format_int(3, true)};
  // %% takes up a position, so the second %d gets item 3. The unknown %z below does the same and
  // writes nothing.
  EXPECT_EQ(format("%d%% %d", nums), "1% 3");
  EXPECT_EQ(format("%z%d", nums), "2");
  // The 2 in %2d is a position, in %02d a width. Choosing by position doesn't advance the turn, so
  // %02d still gets the first item.
  EXPECT_EQ(format("%2d/%02d", nums), "2/01");
  Status s;
  EXPECT_EQ(format("100%", nullptr, 64, &s), "100");
  EXPECT_EQ(s, STATUS_NONE);
  EXPECT_EQ(format("%0", nums, 64, &s), "");
  EXPECT_EQ(s, STATUS_NONE);
  // Without a callback %f writes nothing, and that is no failure.
  EXPECT_EQ(format("%f|", nums, 64, &s), "|");
  EXPECT_EQ(s, 0);
}

TEST(TextFormat, EscapesAreCopiedWhole) {
  Status s;
  // A three-byte escape (accent mark and base) is copied whole even when its base is '%'.
  EXPECT_EQ(format("\\'%x", nullptr, 64, &s), "\\'%x");
  EXPECT_EQ(s, 0);
  EXPECT_EQ(format("\\n%%", nullptr, 64, &s), "\\n%");
  // An escape cut off by the end of the format is dropped whole and answers STATUS_NONE.
  EXPECT_EQ(format("ab\\", nullptr, 64, &s), "ab");
  EXPECT_EQ(s, STATUS_NONE);
  EXPECT_EQ(format("ab\\'", nullptr, 64, &s), "ab");
  EXPECT_EQ(s, STATUS_NONE);
  // Three bytes need four free.
  EXPECT_EQ(format("\\'e", nullptr, 3, &s), "");
  EXPECT_EQ(s, STATUS_NONE);
  EXPECT_EQ(format("\\'e", nullptr, 4, &s), "\\'e");
}

namespace {
// A callback writes at destination + used and has to store the new count in state->used, or later
// output overwrites its own. This one leaves a byte for the terminator.
void write_star(FormatState* state, const char*, int32_t used, uint32_t free) {
  if (free > 1) {
    state->destination[used] = '*';
    state->used = used + 1;
  }
}
void fill_all(FormatState* state, const char*, int32_t used, uint32_t free) {
  std::memset(state->destination + used, '#', free);
  state->used = used + int32_t(free);
}
// The number of an entry is matched with the last argument of text_format; the zero entry ends the
// table.
const FormatCallbackEntry kCallbacks[] = {{7, write_star}, {9, fill_all}, {0, nullptr}};
}  // namespace

TEST(TextFormat, FormatCallbacks) {
  format_callbacks_set(kCallbacks);
  FormatItem nums[] = {format_int(1), format_int(2, true)};
  char out[32];
  EXPECT_EQ(text_format("%d%f%d", nums, out, sizeof out, 7), 0);
  EXPECT_STREQ(out, "1*2");  // '%f' takes no position
  EXPECT_EQ(text_format("%d%f%d", nums, out, sizeof out, 5), 0);
  EXPECT_STREQ(out, "12");
  std::memset(out, 0, sizeof out);
  // Behind "ab" 6 of the 8 bytes are free, and fill_all takes them all, the terminator's too. So
  // the text is compared by its length.
  EXPECT_EQ(text_format("ab%fcd", nums, out, 8, 9), STATUS_NONE);
  EXPECT_EQ(std::string(out, 8), "ab######");
  // The table stays set between calls, so it is taken out again for the other tests.
  format_callbacks_set(nullptr);
}

TEST(TextFormat, ContinueFromAState) {
  char out[16];
  FormatItem nums[] = {format_int(4), format_int(5, true)};
  FormatState state{};
  state.destination = out;
  state.capacity = sizeof out;
  std::memcpy(out, "ab", 2);
  state.used = 2;
  state.items = nums;
  state.format = "-%d-%d";
  EXPECT_EQ(text_format_continue(&state), 0);
  EXPECT_STREQ(out, "ab-4-5");
  // used counts the two bytes already there and the four added, but not the terminator.
  EXPECT_EQ(state.used, 6);
  EXPECT_EQ(*state.format, 0);
  // With used equal to the capacity not even the terminator has room.
  state.used = 16;
  EXPECT_EQ(text_format_continue(&state), STATUS_NONE);
}
