// The spans of new sound items: timecode list lines, fragments at base points, the play speed's
// rate factor, and the lip-sync strip's sample and pixel arithmetic at long views and high rates.
#include "tests/windows/camera/lipsync_fixture.h"

#include "windows/camera/sound/lipsync_view.h"
#include "windows/camera/sound/sound_fragments.h"

namespace {

// Checks the conversions between timecode text, frames, samples and pixels that place new sound
// items and draw the lip-sync strip. Timecode text is parsed into frame spans, which a list turns
// into sample spans clipped to a range; base points cut a range into spans of the same shape. The
// view tests work on a plain LipsyncView filled in by hand, while the tests that need stored bases
// or markers build them through the fixture first. Expected values are worked out by hand, mostly
// at 6400, which acts as 25 frames a second.
struct LineCase {
  const char* line;
  bool taken;
  // Frames counted from zero, with the end exclusive although the text names the last frame:
  // 00:00:02:12 is frame 2 * 25 + 12 = 62, so to is 63. Plain numbers count from one, so "12 20"
  // gives 11 and 20.
  uint32_t from, to;
  const char* name;
};

TEST(TimecodeLines, ReadFromTheirEnd) {
  const LineCase cases[] = {
      {"Intro 00:00:01:00 00:00:02:12 (take 2)", true, 25, 63, "Intro"},
      {"a name   12 20", true, 11, 20, "a name"},
      {"scene 0 00:00:00:00 00:00:00:09", true, 0, 10, "scene 0"},
      {"Ending 01:00 01.05", true, 25, 31, "Ending"},
      {"take 00:00:01:00 00:00:02:00 1..3", true, 25, 51, "take"},
      {"# Intro 00:00:01:00 00:00:02:12", false, 0, 0, ""},
      {"; Intro 00:00:01:00 00:00:02:12", false, 0, 0, ""},
      {"ab 1 2", false, 0, 0, ""},
      {"00:00:01:00 00:00:02:12", false, 0, 0, ""},
      {"Intro00:00:01:00 00:00:02:12", false, 0, 0, ""},
      {"just one 00:00:01:00", false, 0, 0, ""},
      {"../up 00:00:01:00 00:00:02:00", false, 0, 0, ""},
      {"a/b 00:00:01:00 00:00:02:00", false, 0, 0, ""},
      {".. 00:00:01:00 00:00:02:00", false, 0, 0, ""},
      {"bell\x07 00:00:01:00 00:00:02:00", false, 0, 0, ""},
  };
  for (const LineCase& c : cases) {
    FragmentSpan span{};
    const bool taken = timecode_line_parse(c.line, std::strlen(c.line), 6400, &span);
    EXPECT_EQ(taken, c.taken) << c.line;
    // A wrong verdict is already reported above, and a refused line has no span to compare.
    if (!taken || !c.taken) continue;
    EXPECT_EQ(span.from, c.from) << c.line;
    EXPECT_EQ(span.to, c.to) << c.line;
    EXPECT_EQ(span.name, c.name) << c.line;
  }
}

TEST(TimecodeLines, ListsBecomeSampleSpansInTheRange) {
  const std::string text =
      "# shots\n"
      "first 1 25\r\n"
      "second 00:00:01:00 00:00:01:24\n"
      "late 00:00:10:00 00:00:11:00\n"
      "long " + std::string(100, 'x') + " 1 2\n"
      "after 1 2\n";
  // A frame is 48000 / 25 = 1920 samples, so "first" ends at 25 * 1920 = 48000. "late" starts at
  // frame 250, sample 480000, past the range, and is dropped. "after" would fit the range, so a
  // count of two also proves that nothing is read past the long line.
  const auto spans = timecode_list_spans(text.data(), text.size(), 6400, 48000, 80000);
  ASSERT_EQ(spans.size(), 2u) << "a line of 100 characters ends the list";
  EXPECT_EQ(spans[0].from, 0u);
  EXPECT_EQ(spans[0].to, 48000u);
  EXPECT_EQ(spans[0].name, "first");
  EXPECT_EQ(spans[1].from, 48000u);
  EXPECT_EQ(spans[1].to, 80000u) << "cut to the range";
}

TEST(TimecodeLines, HighRatesStayExact) {
  // 100,000 samples a second over 20,000 frames: the product passes 32 bits.
  EXPECT_EQ(sound_frames_to_samples(20000, 100000, 6400), 80000000u);
  // 7680 acts as 30 frames a second: 299 * 44100 / 30 = 439530 with no remainder.
  EXPECT_EQ(sound_frames_to_samples(299, 44100, 7680), 439530u);
}

TEST(SpeedFactor, FollowsTheSpeedValue) {
  // The factor is not linear in the speed: doubling 126 to 252 raises it about 3.9 times, and
  // speed 0 still gives a factor above zero.
  EXPECT_EQ(sound_speed_copy_factor(126), 0x10000u);
  EXPECT_EQ(sound_speed_copy_factor(252), 256000u);
  EXPECT_EQ(sound_speed_copy_factor(0), 1792u);
}

class SoundFragments : public LipsyncFixture {};

TEST_F(SoundFragments, BasePointsCutTheRange) {
  // The bases are added out of position order, yet the spans must come back sorted by position.
  // "second" goes in before "twin" at the same sample, which decides the name expected below.
  ASSERT_EQ(sound_section_set(head(), 1000, "second", 2), STATUS_OK);
  ASSERT_EQ(sound_section_set(head(), 0, "first", 1), STATUS_OK);
  ASSERT_EQ(sound_section_set(head(), 1000, "twin", 3), STATUS_OK);
  auto spans = base_point_spans(head(), 0, 5000);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].from, 0u);
  EXPECT_EQ(spans[0].to, 1000u);
  EXPECT_EQ(spans[0].name, "first");
  EXPECT_EQ(spans[1].from, 1000u);
  EXPECT_EQ(spans[1].to, 5000u);
  EXPECT_EQ(spans[1].name, "second") << "the first in the chain of bases at one position";
  EXPECT_TRUE(base_point_spans(head(), 100, 900).empty()) << "a block without a base point";
  EXPECT_TRUE(base_point_spans(head(), 100, 1000).empty()) << "a base at the range end";
}

TEST(LipsyncViewArithmetic, SamplesAndPixels) {
  LipsyncView view{4100000000u, 200000000u, 800, 100000, 6400, 0, 0, 0};
  uint32_t sample = 0;
  // One pixel covers 200000000 / 800 = 250000 samples, so pixel 400 lies 100000000 past the start.
  // Pixel 800 would be 4300000000, which no longer fits 32 bits.
  EXPECT_EQ(lipsync_strip_point_to_sample(&view, 400, &sample), STATUS_OK);
  EXPECT_EQ(sample, 4200000000u);
  EXPECT_EQ(lipsync_strip_point_to_sample(&view, 800, &sample), STATUS_NONE);
  EXPECT_EQ(sample, UINT32_MAX) << "held at the largest sample";
  // A point left of the strip still yields a sample, 10 * 250000 before the start, but the status
  // tells the caller it lies outside.
  EXPECT_EQ(lipsync_strip_point_to_sample(&view, -10, &sample), STATUS_NONE);
  EXPECT_EQ(sample, 4100000000u - 2500000u);
  EXPECT_EQ(lipsync_strip_sample_to_x(&view, 4150000000u, false), 200);
  // The quotient is about -16399.9996 and is cut toward zero. With the last argument true, the
  // result is held between 0 and the width, 800 itself included.
  EXPECT_EQ(lipsync_strip_sample_to_x(&view, 100, false), -16399);
  EXPECT_EQ(lipsync_strip_sample_to_x(&view, 100, true), 0);
  view.view_samples = 100000000u;
  EXPECT_EQ(lipsync_strip_sample_to_x(&view, UINT32_MAX, false), 1559);
  EXPECT_EQ(lipsync_strip_sample_to_x(&view, UINT32_MAX, true), 800);
  // An empty view must give 0 rather than divide by zero.
  view.view_samples = 0;
  EXPECT_EQ(lipsync_strip_sample_to_x(&view, 5, false), 0);
}

TEST(LipsyncViewArithmetic, TheEditorStepsByFrames) {
  const LipsyncView view{0, 96000, 800, 48000, 6400, 0, 0, 0};
  // A step is one frame of 1920 samples and keeps the offset within the frame, so 100 becomes 2020
  // and returns to 100.
  EXPECT_EQ(lipsync_edit_step_position(&view, 100, 96000, true), 2020u);
  EXPECT_EQ(lipsync_edit_step_position(&view, 2020, 96000, false), 100u);
  EXPECT_EQ(lipsync_edit_step_position(&view, 100, 96000, false), 100u) << "frame 0 stays";
  // 95000 + 1920 would pass the end, so the step stops at the last sample, 95999.
  EXPECT_EQ(lipsync_edit_step_position(&view, 95000, 96000, true), 95999u);
}

// The ruler's step grows with the seconds in view against the width, and the ruler goes when
// its ticks would crowd the strip.
TEST(LipsyncViewArithmetic, TheRulerStepFollowsTheSecondsInView) {
  struct Case {
    uint32_t seconds;
    int32_t width;
    uint32_t step;
  } cases[] = {
      {10, 640, 1},   {30, 640, 10},  {60, 640, 10},  {100, 640, 30},
      {200, 640, 60}, {400, 640, 120}, {700, 640, 300}, {10, 15, 0},
  };
  // The nonzero steps keep ticks at least 64 pixels apart, as with 10 s over 640. At 15 pixels,
  // one-second ticks would be 1.5 pixels apart, so the step is 0, meaning no ruler.
  for (const Case& c : cases) {
    const LipsyncView view{0, c.seconds * 48000, c.width, 48000, 6400, 0, 0, 0};
    EXPECT_EQ(lipsync_ruler_step(&view), c.step) << c.seconds << " s over " << c.width;
  }
}

// Frame boundaries are counted from the base point: none before it, the first one numbered 1;
// a view of more than width / 8 frames shows none.
TEST(LipsyncViewArithmetic, FrameTicksCountFromTheBasePoint) {
  LipsyncView view{0, 19200, 400, 48000, 6400, 0, 0, 0};  // ten frames of 1,920 samples
  LipsyncFrameTicks ticks;
  lipsync_frame_ticks(&view, &ticks);
  ASSERT_EQ(ticks.count, 10u);
  EXPECT_EQ(ticks.x[0], 0);
  EXPECT_EQ(ticks.x[9], 360);
  EXPECT_EQ(ticks.number[9], 10u);
  view.base_position = 960;
  lipsync_frame_ticks(&view, &ticks);
  ASSERT_EQ(ticks.count, 10u);
  EXPECT_EQ(ticks.x[0], 20) << "the first frame starts at the base point";
  EXPECT_EQ(ticks.number[0], 1u);
  view.view_start = 5000;  // frames start at 960, 2880, 4800, 6720, ...
  lipsync_frame_ticks(&view, &ticks);
  ASSERT_GT(ticks.count, 0u);
  // 6720 is 960 + 3 * 1920, the start of the fourth frame, so numbering follows the base point and
  // not the left edge of the view.
  EXPECT_EQ(ticks.number[0], 4u);
  EXPECT_EQ(ticks.x[0], int32_t((6720 - 5000) * 400 / 19200));
  view = LipsyncView{0, 480000, 400, 48000, 6400, 0, 0, 0};  // 250 frames
  lipsync_frame_ticks(&view, &ticks);
  EXPECT_EQ(ticks.count, 0u);
}

TEST_F(SoundFragments, TheEditorSnapsToAMarkerOfItsRow) {
  // 96,000 samples over 800 pixels: the snap distance is 96000 / 20 = 4800 samples.
  marker(1000, "aa");
  marker(1100, "word", kMarkerLine);
  // This marker is nearer to 2000 than the one at 1000, yet the phonemes row must pass over it
  // because it is flagged as having no text.
  marker(1050, "", kMarkerNoText | 1);
  AttributeRecord* found = nullptr;
  EXPECT_EQ(lipsync_edit_position(&state_.view, head(), 2000, kLipsyncPhonemesRow, &found), 1000u);
  EXPECT_NE(found, nullptr);
  EXPECT_EQ(lipsync_edit_position(&state_.view, head(), 2000, kLipsyncWordsRow, &found), 1100u);
  EXPECT_EQ(lipsync_edit_position(&state_.view, head(), 4000, kLipsyncPhonemesRow, &found), 4000u)
      << "beyond half the snap distance";
  // The previous call left a record here, so null shows that a miss clears the pointer.
  EXPECT_EQ(found, nullptr);
  // The reach shrinks from 2400 to 300 samples, and the marker at 1000 is 400 away; without the
  // stepping flag it would be taken.
  EXPECT_EQ(lipsync_edit_position(&state_.view, head(), 1400, kLipsyncPhonemesRow + kLipsyncStepping, &found), 1400u)
      << "stepping snaps an eighth as far";
}

}  // namespace
