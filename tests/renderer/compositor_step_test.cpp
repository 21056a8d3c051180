// The compositor context's output timeline and step machine: entry ends, the range, one render
// call per distinct picture with its hold, the set-up-only and clap-frame states, and the
// sound chunks a step hands out.
#include "tests/compositor/compositor_fixture.h"  // first: gtest before the X headers

#include <numeric>

#include "renderer/compositor_step.h"
#include "renderer/frame_pipeline.h"

namespace {

using Step = CompositorTest;

constexpr uint32_t kPicture = 0x80000000u;

// Ends are exclusive. An explicit length gives 3 + 5 = 8; without one the entry runs to the end of
// the longest exposure, 2 + (14 - 4) = 12. Where the in-point leaves nothing to show, the entry
// still gets one frame, 6 + 1 = 7, and is marked as open. The length of the list is the latest
// end, 12, and not the end of the last entry.
TEST_F(Step, EntryEndsFollowLengthExposureOrOpenEnd) {
  expose(0, {{10, 0}});
  expose(1, {{14, 0}});
  struct Case {
    uint32_t start, in_point, length, end;
    bool open;
  } cases[] = {
      {3, 0, 5, 8, false},    // an explicit length
      {2, 4, 0, 12, false},   // the longest exposure (14) from the in-point
      {6, 14, 0, 7, true},    // in-point at the end of the exposure: one frame, open end
      {0, 20, 0, 1, true},    // beyond it
  };
  for (const Case& c : cases) entry(c.start, c.in_point, c.length);
  start();
  EXPECT_EQ(entry_list_length(list()), 12u);
  int i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(entries[i]->end, c.end) << i;
    EXPECT_EQ(bool(entries[i]->flags & kEntryOpenEnd), c.open) << i;
    ++i;
  }
}

TEST_F(Step, AnEntryWithoutShownLevelsLastsOneFrame) {
  // With group 0 cleared on each level of the x-sheet, the entry finds nothing to show. It gets no
  // layers, but still takes up frame 4, so the list is 5 long.
  for (ColumnEntry* l = xsheet->levels; l; l = l->next) l->groups[0] = 0;
  entry(4);
  start();
  EXPECT_EQ(entries[0]->layers, nullptr);
  EXPECT_EQ(entry_list_length(list()), 5u);
  EXPECT_TRUE(entries[0]->flags & kEntryOpenEnd);
}

TEST_F(Step, AnEmptyListComposesNothing) {
  start();
  EXPECT_EQ(context.entries, nullptr);
  // The first step already answers OK, which means finished; a step with more to do answers
  // CONTINUE.
  EXPECT_EQ(compositor_step(&context), STATUS_OK);
  EXPECT_TRUE(recorder.pictures.empty());
}

TEST_F(Step, AFirstFrameBeyondTheListEndsAtOnce) {
  expose(0, {{6, kPicture}});
  entry(0);
  start();
  // The range is changed after start(), which sets it from the entries. Frame 20 lies past the six
  // frames of the list, so the sound ends where it begins and no picture is composed.
  context.first_frame = 20;
  context.frame_count = 0;
  EXPECT_EQ(compositor_step(&context), STATUS_OK);
  EXPECT_EQ(context.sound.end_frame, 20u);
  EXPECT_TRUE(recorder.pictures.empty());
}

// The hold is the number of frames until the picture changes, so 15 frames need two render calls:
// p1 at 0 for 12 and p2 at 12 for 3.
TEST_F(Step, AHeldPictureIsComposedOnceForItsFrames) {
  ObjectId p1 = picture("p1", 64, 48, 37449);
  ObjectId p2 = picture("p2", 64, 48, 37449);
  expose(0, {{12, p1}, {3, p2}});
  entry(0);
  start();
  EXPECT_EQ(run_pictures(), STATUS_OK);
  ASSERT_EQ(recorder.pictures.size(), 2u);
  EXPECT_EQ(recorder.pictures[0].frame, 0u);
  EXPECT_EQ(recorder.pictures[0].hold, 12u);
  EXPECT_EQ(recorder.pictures[1].frame, 12u);
  EXPECT_EQ(recorder.pictures[1].hold, 3u);
}

// Two entries one after the other, the second starting in the middle of the first's last run
// and showing its x-sheet from frame 2: every picture change of either entry starts a picture.
TEST_F(Step, ATwoEntryTimelineStepsStartToEnd) {
  ObjectId a = picture("a", 64, 48, 37449);
  ObjectId b = picture("b", 64, 48, 37449);
  expose(0, {{4, a}, {6, b}});
  entry(0, 0, 8);
  // Starts at 8, where the first entry's length cuts it off, and lasts 5 frames, so the range is
  // 13 frames. The holds below add up to the same 13.
  entry(8, 2, 5);
  start();
  EXPECT_EQ(context.first_frame, 0u);
  EXPECT_EQ(context.frame_count, 13u);
  EXPECT_EQ(run_pictures(), STATUS_OK);
  std::vector<std::pair<uint32_t, uint32_t>> got;
  for (const StepRecord& r : recorder.pictures) got.emplace_back(r.frame, r.hold);
  // Entry 1: a for 0-3, b for 4-7 (its length ends it). Entry 2 from 8 shows x-sheet frames
  // 2-6: a for 8-9, b for 10-12.
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 4}, {4, 4}, {8, 2}, {10, 3}}));
  // Another step after the end answers OK again instead of starting the range over.
  EXPECT_EQ(compositor_step(&context), STATUS_OK) << "the range stays done";
}

TEST_F(Step, TheRangeRunsFromTheEarliestStartToTheLatestEnd) {
  expose(0, {{10, 0}});
  entry(5, 0, 10);
  start();
  EXPECT_EQ(context.first_frame, 5u);
  EXPECT_EQ(context.frame_count, 10u);
  EXPECT_EQ(run_pictures(), STATUS_OK);
  ASSERT_FALSE(recorder.pictures.empty());
  const StepRecord& last = recorder.pictures.back();
  // The entry covers frames 5 to 14, so frame plus hold of the last picture must come to 15, the
  // exclusive end; a longer hold would run past the range.
  EXPECT_EQ(last.frame + last.hold, 15u) << "no frames after the last entry ends";
}

TEST_F(Step, SetUpOnlyThenRewindThenClapFrame) {
  ObjectId a = picture("a", 64, 48, 37449);
  expose(0, {{5, a}});
  entry(0);
  start();
  // A step in this state prepares the context without a render call, answers CONTINUE and leaves
  // the state at rewind, ready for the real run.
  context.state = kStateSetUpOnly;
  EXPECT_EQ(compositor_step(&context), STATUS_CONTINUE);
  EXPECT_TRUE(recorder.pictures.empty());
  EXPECT_EQ(context.state, kStateRewind);
  context.flags |= kContextClapFrame;
  EXPECT_EQ(compositor_step(&context), STATUS_CONTINUE);
  ASSERT_EQ(recorder.pictures.size(), 1u) << "one call for the clap frame";
  // The clap frame used frame 0, so the range it leaves starts at 1. Its flag is cleared and the
  // state is rewind, so the next run goes back to frame 0 and composes the picture for its full
  // five frames.
  EXPECT_EQ(context.range_first, 1u);
  EXPECT_EQ(context.range_end, 5u);
  EXPECT_FALSE(context.flags & kContextClapFrame);
  EXPECT_EQ(context.state, kStateRewind);
  EXPECT_EQ(run_pictures(), STATUS_OK);
  ASSERT_EQ(recorder.pictures.size(), 2u);
  EXPECT_EQ(recorder.pictures[1].frame, 0u);
  EXPECT_EQ(recorder.pictures[1].hold, 5u);
}

TEST_F(Step, ARenderFailureAndOutOfMemoryAreAnswered) {
  expose(0, {{5, 0}});
  entry(0);
  start();
  // This callback answers OK and reports the lack of memory through the context flag alone; the
  // step has to look at the flag as well as at the status.
  context.render_callback = [](CompositorContext* c) {
    c->flags |= kContextOutOfMemory;
    return Status(STATUS_OK);
  };
  EXPECT_EQ(compositor_step(&context), STATUS_NO_MEMORY);
  // The flag is cleared and the state set back, so the second answer comes from the callback's own
  // status.
  context.flags &= ~kContextOutOfMemory;
  context.render_callback = [](CompositorContext*) { return Status(STATUS_IO); };
  context.state = kStateRewind;
  EXPECT_EQ(compositor_step(&context), STATUS_IO);
}

TEST_F(Step, WithoutARenderCallbackTheRendererSlotStaysEmpty) {
  expose(0, {{5, 0}});
  entry(0);
  start();
  context.render_callback = nullptr;
  EXPECT_EQ(context.renderer, nullptr);
  EXPECT_EQ(run_pictures(), STATUS_OK);
  compositor_free(&context);
  // The context has just been freed by hand. This flag says whether it still needs freeing, as the
  // test of the sound chunks below uses it, so it must be cleared to prevent a second free.
  context_live = false;
  EXPECT_EQ(context.renderer, nullptr);
  EXPECT_FALSE(context.flags & kContextRenderer16);
  EXPECT_EQ(compositor_step(&context), STATUS_DAMAGED) << "a freed context is invalid";
}

// Sound chunks of a step: c x256 frames at rate r and frame rate R give c * r / R samples with
// the remainder carried.
TEST_F(Step, SoundChunksCarryTheirRemainder) {
  struct Case {
    uint32_t frame_rate, sample_rate;
    std::vector<size_t> counts;
  } cases[] = {
      {6400, 48000, {1920, 1920, 1920}},
      {6144, 22000, {916, 917, 917, 916, 917, 917}},
  };
  // 6400 is 25 frames a second in 1/256 frames: 256 x 48000 / 6400 = 1920 with nothing left over.
  // 256 x 22000 / 6144 is 916 2/3: the first chunk has 916 and carries 2/3, the second has 917 and
  // carries 1/3, and the third has 917 and carries nothing, so the pattern repeats after 2750
  // samples.
  for (const Case& c : cases) {
    // The cases share one fixture, so the context, entries and records of the case before have to
    // go first, or its chunks would be counted again.
    if (context_live) compositor_free(&context);
    entries.clear();
    recorder = Recorder{};
    expose(0, {{100, 0}});
    format(0, 0, 0, c.frame_rate);
    entry(0);
    start();
    context.mix_view.sample_rate = c.sample_rate;
    // The set-up step comes first so that the requests below meet a prepared context and no
    // picture is composed.
    context.state = kStateSetUpOnly;
    ASSERT_EQ(compositor_step(&context), STATUS_CONTINUE);
    for (size_t i = 0; i < c.counts.size(); ++i) {
      // Requests are counted in 1/256 frames, so this asks for one frame of sound. The step uses
      // the request up, which is why it is set again each time round.
      context.sound_request = 256;
      ASSERT_EQ(compositor_step(&context), STATUS_CONTINUE);
    }
    std::vector<size_t> got;
    for (const auto& chunk : recorder.left) got.push_back(chunk.size());
    EXPECT_EQ(got, c.counts) << c.frame_rate;
    EXPECT_EQ(context.sound_request, 0u);
    EXPECT_TRUE(recorder.pictures.empty()) << "sound steps compose nothing";
    chain_free(&xsheet->attributes, 0);
  }
}

TEST_F(Step, ASoundRequestIsCutAtTheRangeEnd) {
  expose(0, {{100, 0}});
  format(0, 0, 0, 6400);
  entry(0, 0, 10);
  start();
  context.mix_view.sample_rate = 1000;
  context.state = kStateSetUpOnly;
  compositor_step(&context);
  // Seven of the entry's ten frames, 280 samples at 1000 a second. The next request is for 25
  // frames, but three are left: 3 x 1000 / 25 = 120 samples.
  context.sound_request = 256 * 7;
  compositor_step(&context);
  context.sound_request = 6400;  // one second, with three frames left
  compositor_step(&context);
  ASSERT_EQ(recorder.left.size(), 2u);
  EXPECT_EQ(recorder.left[1].size(), 120u);
  EXPECT_EQ(context.sound.sound_frame, 10u);
  context.sound_request = 256;
  // A request at the end of the range still hands out a chunk, though an empty one, and the answer
  // stays CONTINUE.
  EXPECT_EQ(compositor_step(&context), STATUS_CONTINUE);
  EXPECT_EQ(recorder.left.back().size(), 0u) << "at the end a chunk has no samples";
}

TEST_F(Step, AFrameRateOfZeroGivesSilenceAndEnds) {
  expose(0, {{100, 0}});
  MovieRecord movie{};
  movie.frame_rate = 0;
  scene->movie = &movie;
  entry(0, 0, 10);
  start();
  context.state = kStateSetUpOnly;
  compositor_step(&context);
  EXPECT_EQ(context.sound.frame_rate, 0u);
  // Two frames. The sample count cannot be worked out with a frame rate of 0, so the chunk is
  // empty, yet the sound position moves on by 2 and a caller that waits for the end still gets
  // there.
  context.sound_request = 512;
  EXPECT_EQ(compositor_step(&context), STATUS_CONTINUE);
  ASSERT_EQ(recorder.left.size(), 1u);
  EXPECT_TRUE(recorder.left[0].empty());
  EXPECT_EQ(context.sound.sound_frame, 2u);
  EXPECT_EQ(compositor_sound_advance(&context, 25), STATUS_OK);
  // The movie record is a local of this test, so the scene must let go of it before it goes out of
  // scope.
  scene->movie = nullptr;
}

TEST_F(Step, TheLeadInIsOneSilentSecondAtTwentyFiveFrames) {
  expose(0, {{100, 0}});
  format(0, 0, 0, 6400);
  entry(0);
  start();
  context.mix_view.sample_rate = 48000;
  context.state = kStateSetUpOnly;
  compositor_step(&context);
  ASSERT_EQ(compositor_sound_advance(&context, 25), STATUS_OK);
  ASSERT_EQ(recorder.left.size(), 1u);
  // 25 frames at 25 frames a second are one second, which is 48000 samples at this rate.
  EXPECT_EQ(recorder.left[0].size(), 48000u);
  EXPECT_EQ(std::accumulate(recorder.left[0].begin(), recorder.left[0].end(), int64_t(0)), 0);
  EXPECT_EQ(context.sound.sound_frame, 0u) << "silence does not use up the timeline";
}

}  // namespace
