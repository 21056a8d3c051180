// The timecode list: timecodes by table of frames and rates, the lines of entry lists in every
// column mode with and without clappers, name padding and the x-sheet's in-point ranges.
#include "formats/timecode_list.h"

#include <cstring>

// The fixture first: the compositor's headers bring in X11's None.
#include "tests/formats/format_fixture.h"
#include "compositor/compositor_context.h"
#include "scene/scene_life.h"
#include "scene/run_blocks.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"

namespace {

// A rate counts 256ths of a frame per second: 6400 is 25 frames, 7680 is 30 and 6138 about 23.977.
// Frame 149 at 6400 is 5 seconds and 24 frames, as the frame field starts at 0. The last row
// passes a day and needs three digits of hours: 16777216 / 25 is 671088 seconds, or 186:24:48, and
// 16 frames. Each text ends with a blank.
TEST(TimecodeText, FramesAndRates) {
  const struct {
    int64_t frame;
    uint32_t rate;
    const char* text;
  } cases[] = {
      {100, 6400, "00:00:04:00 "},      {149, 6400, "00:00:05:24 "},
      {90000, 6400, "01:00:00:00 "},    {0, 7680, "00:00:00:00 "},
      {29, 7680, "00:00:00:29 "},       {30, 7680, "00:00:01:00 "},
      {24, 6138, "00:00:01:00 "},  // 23.976 frames a second: frame 24 lies past one second
      {int64_t(1) << 24, 6400, "186:24:48:16 "},
  };
  for (const auto& c : cases) EXPECT_EQ(timecode_text(c.frame, c.rate), c.text) << c.frame;
}

// A time in angle brackets counts from its right end: frames, seconds, minutes, hours. At 25
// frames a second <1:0:0:5> gives 3600 * 25 + 5 = 90005. A bracket without a number is passed
// over, a dot separates like a colon, and a missing closing bracket still counts.
TEST(TimecodeText, PatternFrames) {
  const struct {
    const char* text;
    int64_t frames;
  } cases[] = {{"", 0},          {"shot", 0},         {"<10>", 10},     {"x<1:00>", 25},
               {"<1:0:0:5>", 90005}, {"<a><2.3>", 53}, {"<00:01:02:03", 1553}};
  for (const auto& c : cases) EXPECT_EQ(pattern_frames(c.text, 6400), c.frames) << c.text;
}

class TimecodeList : public FormatTest {
 protected:
  // The date line is handed in by the caller, so the text compares the same on every run. Every
  // line, the last one too, has to end in a newline, which is dropped here.
  std::vector<std::string> lines(TimecodeListState* s) {
    const std::string text = timecode_list_text(s, "# date\n");
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }
  std::vector<CompositorEntry> entries_ = std::vector<CompositorEntry>(3);
  // Links the given start and length pairs into an entry list. The entries live in the fixture's
  // vector, so a list holds at most three and a second call overwrites the first. Clearing each
  // entry before its predecessor points to it leaves the last one with a null next.
  CompositorEntry* list(std::initializer_list<std::pair<uint32_t, uint32_t>> starts_lengths) {
    size_t i = 0;
    for (const auto& [start, length] : starts_lengths) {
      std::memset(static_cast<void*>(&entries_[i]), 0, sizeof(CompositorEntry));
      entries_[i].start = start;
      entries_[i].length = length;
      if (i > 0) entries_[i - 1].next = &entries_[i];
      ++i;
    }
    return &entries_[0];
  }
};

// The first entry covers frames 100 to 149, so its last time is 5:24, while the number columns
// count from 1 and show 101 and 150. With clappers each entry grows by one frame: the first ends
// on frame 150 (6:00), which moves the second to frames 151 to 161 (6:01 to 6:11). Without an
// x-sheet the name is a question mark.
TEST_F(TimecodeList, ModesAndClappersWithoutItems) {
  const struct {
    uint32_t mode;
    std::vector<std::string> entry_lines;
  } cases[] = {
      {kTimecodeTimes,
       {"?                          00:00:04:00        00:00:05:24 ",
        "?                          00:00:06:00        00:00:06:09 "}},
      {kTimecodeTimes | kTimecodeNumbers,
       {"?                          00:00:04:00 (101)  00:00:05:24 (150)",
        "?                          00:00:06:00 (151)  00:00:06:09 (160)"}},
      {kTimecodeTimes | kTimecodeClappers,
       {"?                          00:00:04:00        00:00:06:00 ",
        "?                          00:00:06:01        00:00:06:11 "}},
      {kTimecodeNumbers | kTimecodeRanges,
       {"?                          101                150                1..50",
        "?                          151                160                1..10"}},
  };
  for (const auto& c : cases) {
    TimecodeListState s{};
    s.mode = c.mode;
    s.entries = list({{100, 50}, {150, 10}});
    const std::vector<std::string> got = lines(&s);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "# date");
    EXPECT_EQ(got[1], "# scene                     first              last");
    EXPECT_EQ(got[2], c.entry_lines[0]) << c.mode;
    EXPECT_EQ(got[3], c.entry_lines[1]) << c.mode;
  }
}

TEST_F(TimecodeList, SceneNamesRatesAndInPoints) {
  SceneRecord* scene = scene_record_new();
  ASSERT_NE(scene, nullptr);
  scene_retain(scene);
  ASSERT_TRUE(name_buffer_set(&scene->name, "abcdefghijklmnopqrstuvwxyz1234"));
  XsheetRecord* xsheet = xsheet_new(scene, "X1", nullptr, 1);
  ASSERT_NE(xsheet, nullptr);
  // The longest exposure gives the length: 40 frames after an in-point of 10.
  ColumnCursor cursor;
  // The new column is still empty, so the seek may report that it found no run; inserting works
  // from either answer.
  const Status seek = column_cursor_init(&cursor, xsheet->levels->column, 0);
  ASSERT_TRUE(seek == STATUS_OK || seek == STATUS_NONE);
  ASSERT_EQ(column_insert_run_before(&cursor, 50, 0), STATUS_OK);
  TimecodeListState s{};
  s.mode = kTimecodeTimes | kTimecodeRanges;
  // A length of 0 makes the list take the length from the x-sheet: 50 exposed frames less the
  // in-point of 10. The start text adds 250 frames, so the entry runs from 250 (10:00) to 289
  // (11:14), and its range counts from 1 as 11..50.
  s.entries = list({{0, 0}});
  s.entries->xsheet = xsheet;
  s.entries->in_point = 10;
  s.start = "<00:00:10:00>";
  std::vector<std::string> got = lines(&s);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[1], "# Timecode list of movie ");
  // A name of 30 bytes: one blank, the first value at column 31; the start text adds 10 s.
  EXPECT_EQ(got[3], "abcdefghijklmnopqrstuvwxyz1234 00:00:10:00    00:00:11:14        11..50");

  // A second x-sheet puts the x-sheet's name after the scene's.
  ASSERT_NE(xsheet_new(scene, "X2", xsheet, 1), nullptr);
  TimecodeListState again{};
  again.mode = kTimecodeNumbers;
  // Building the list again clears the first entry, so the in-point is back at 0 and the x-sheet
  // has to be set once more.
  again.entries = list({{0, 5}});
  again.entries->xsheet = xsheet;
  got = lines(&again);
  EXPECT_EQ(got[3].substr(0, 36), "abcdefghijklmnopqrstuvwxyz1234 (X1) ");
  scene_release(scene);
}

}  // namespace
