// The sound a context's steps hand out, checked against the span mixer called directly on the
// same item, frames and gains: chunk after chunk, an entry that begins inside a chunk, a run
// heard from its own first frame, overlapping entries, channel modes, volume bytes, the
// lead-in's 16-bit limit, and whether a list holds sound at all.
#include "tests/compositor/compositor_fixture.h"  // first: gtest before the X headers

#include <algorithm>

#include "compositor/compositor_sound.h"
#include "renderer/compositor_step.h"
#include "sound/sample_arrays.h"

namespace {

constexpr uint32_t kRate = 22050;

class CompositorSound : public CompositorTest {
 public:
  void SetUp() override {
    CompositorTest::SetUp();
    format(0, 0, 0, kFps25);
  }

  // Sets the context up (no picture) at the item's rate.
  void begin() {
    start();
    context.mix_view.sample_rate = kRate;
    context.state = kStateSetUpOnly;
    ASSERT_EQ(compositor_step(&context), STATUS_CONTINUE);
  }

  void request(uint32_t x256) {
    context.sound_request = x256;
    ASSERT_EQ(compositor_step(&context), STATUS_CONTINUE);
  }

  // The span mixer's own result for `outputs` samples from x-sheet frame + fraction.
  static std::vector<int64_t> direct(AttributeRecord* item, uint32_t code, uint32_t outputs,
                                     uint32_t frame, uint32_t fraction, uint32_t length,
                                     uint32_t flags, uint32_t left_gain, uint32_t right_gain,
                                     std::vector<int64_t>* right = nullptr) {
    std::vector<int64_t> l(outputs), r(outputs);
    SoundCursor cursor{};
    sound_mix_span(l.data(), r.data(), item, code, kFps25, outputs, frame, fraction, length,
                   flags, &cursor, left_gain, left_gain, right_gain, right_gain);
    samples_clamp16(l.data(), outputs);
    samples_clamp16(r.data(), outputs);
    if (right) *right = r;
    return l;
  }

  AttributeRecord* head(ObjectId id) { return object_head(object_slot_find(scene, id)); }
};

constexpr uint32_t kUnityGain = 1029 * 255 >> 8;

TEST_F(CompositorSound, ChunksMatchTheSpanMixer) {
  ObjectId s = sound("s", {sine(kRate * 2, 97.3)}, kRate);
  expose(0, {{40, s}});
  entry(0);
  begin();
  for (int i = 0; i < 3; ++i) request(8 * 256);
  ASSERT_EQ(recorder.left.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    std::vector<int64_t> right;
    std::vector<int64_t> want = direct(head(s), s, 7056, 8 * i, 0, 8 * 256, 0, kUnityGain, kUnityGain, &right);
    EXPECT_EQ(recorder.left[i], want) << "chunk " << i;
    EXPECT_EQ(recorder.right[i], right) << "chunk " << i;
  }
  EXPECT_NE(*std::max_element(recorder.left[0].begin(), recorder.left[0].end()), 0);
}

TEST_F(CompositorSound, AnEntryBeginningInsideAChunkFillsItsLaterSamples) {
  ObjectId s = sound("s", {sine(kRate, 50)}, kRate);
  expose(0, {{20, s}});
  entry(4);
  start();
  context.first_frame = 0;  // the range begins before the entry
  context.frame_count = 24;
  context.mix_view.sample_rate = kRate;
  context.state = kStateSetUpOnly;
  ASSERT_EQ(compositor_step(&context), STATUS_CONTINUE);
  request(128);  // half a frame: the next chunk begins at frame 0 + 1/2
  request(8 * 256);
  ASSERT_EQ(recorder.left.size(), 2u);
  const std::vector<int64_t>& chunk = recorder.left[1];
  ASSERT_EQ(chunk.size(), 7056u);
  const size_t first = 7056 * 7 / 16;
  EXPECT_TRUE(std::all_of(chunk.begin(), chunk.begin() + first, [](int64_t v) { return v == 0; }));
  std::vector<int64_t> want = direct(head(s), s, 7056 - first, 0, 0, 8 * 256 - 896, 0, kUnityGain, kUnityGain);
  EXPECT_EQ(std::vector<int64_t>(chunk.begin() + first, chunk.end()), want);
}

// A sound run is heard from the sound's start (or the start frame its cell names) at the run's
// first frame, wherever the run lies in the exposure and wherever the chunk begins.
TEST_F(CompositorSound, ARunLaterInTheExposureStartsAtItsOwnFirstFrame) {
  constexpr uint32_t kFrame = 882;  // samples of a frame at 25 frames a second
  struct Case {
    const char* name;
    bool sound_before;     // frames 0-9 hold another sound, else Blanks
    uint32_t start_cell;   // the run's start frame named in its cell (0 none)
    uint32_t chunk_frame;  // where the chunk begins
    uint32_t heard_from;   // the sound's frame heard at the run's first frame, frame 10
  } cases[] = {
      {"after Blanks", false, 0, 0, 0},
      {"after another sound", true, 0, 0, 0},
      {"its cell names frame 5", false, 5, 0, 5},
      {"a chunk beginning inside the run", false, 0, 13, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    entries.clear();
    ObjectId other = sound(("other" + std::to_string(n)).c_str(), {sine(kRate, 31.7, 5000)}, kRate);
    ObjectId s = sound(("s" + std::to_string(n)).c_str(), {sine(kRate * 2, 97.3)}, kRate);
    ColumnEntry* l = level(n);
    for (ColumnEntry* shown = xsheet->levels; shown; shown = shown->next) shown->groups[0] = shown == l;
    const uint32_t code = c.start_cell ? s | (c.start_cell + 255) : s;
    expose(n, {{10, c.sound_before ? other : 0}, {30, code}});
    entry(0);
    begin();
    if (c.chunk_frame) request(c.chunk_frame * 256);
    request(16 * 256);
    ASSERT_EQ(recorder.left.size(), c.chunk_frame ? 2u : 1u);
    const std::vector<int64_t>& chunk = recorder.left.back();
    ASSERT_EQ(chunk.size(), 16 * kFrame);
    // The chunk's samples from frame 10 on (or all of them when it begins later).
    const uint32_t into_run = c.chunk_frame > 10 ? c.chunk_frame - 10 : 0;
    const size_t first = c.chunk_frame > 10 ? 0 : (10 - c.chunk_frame) * kFrame;
    const uint32_t frames = 16 - uint32_t(first / kFrame);
    std::vector<int64_t> want = direct(head(s), s, frames * kFrame, c.heard_from + into_run, 0,
                                       frames * 256, 0, kUnityGain, kUnityGain);
    EXPECT_EQ(std::vector<int64_t>(chunk.begin() + int64_t(first), chunk.end()), want);
    if (!c.sound_before && first) {
      EXPECT_TRUE(std::all_of(chunk.begin(), chunk.begin() + int64_t(first), [](int64_t v) { return v == 0; }))
          << "the Blanks before the run are silent";
    }
    compositor_free(&context);
    context_live = false;
    recorder = Recorder{};
    ++n;
  }
}

TEST_F(CompositorSound, OverlappingEntriesAddIntoTheSameSamples) {
  ObjectId s = sound("s", {sine(kRate, 80, 9000)}, kRate);
  expose(0, {{20, s}});
  entry(0);
  entry(0);
  begin();
  request(4 * 256);
  std::vector<int64_t> one = direct(head(s), s, 3528, 0, 0, 4 * 256, 0, kUnityGain, kUnityGain);
  ASSERT_EQ(recorder.left.size(), 1u);
  for (size_t i = 0; i < one.size(); ++i) ASSERT_EQ(recorder.left[0][i], 2 * one[i]) << i;
}

TEST_F(CompositorSound, ChannelModeAndVolumeBytesSetTheMix) {
  ObjectId s = sound("s", {sine(kRate, 60, 12000), sine(kRate, 23, 15000)}, kRate);
  expose(0, {{20, s}});
  level(0)->flags |= 4u << 8;  // channel 1 only, on both sides
  level(0)->settings[8] = 128;
  entry(0);
  begin();
  request(4 * 256);
  std::vector<int64_t> right;
  std::vector<int64_t> left = direct(head(s), s, 3528, 0, 0, 4 * 256, kMixMono | kMixOneChannel | kMixSecondChannel,
                                     1029 * 128 >> 8, kUnityGain, &right);
  EXPECT_EQ(recorder.left[0], left);
  EXPECT_EQ(recorder.right[0], right);
}

TEST_F(CompositorSound, CyclicPlayGoesOnAtTheRestartFrame) {
  ObjectId s = sound("s", {sine(kRate, 41)}, kRate);
  expose(0, {{10, s}});
  entry(0);
  begin();
  // The player mixes past the range end (here frame 10) without a cut: cyclic play goes on at
  // the restart frame 0.
  context.sound.sound_mode = 0;
  context.sound.sound_frame = 8;
  context.sound.sound_fraction = 0;
  context.sound.sound_chunk = 4 * 256;
  std::vector<int64_t> chunk(3528), right(3528);
  MixView view{kRate, 3528, chunk.data(), right.data()};
  context.sound.sound_source.words[0] = reinterpret_cast<uintptr_t>(&view);
  entry_sound_mix(&context.sound);
  context.sound.sound_source.words[0] = reinterpret_cast<uintptr_t>(&context.mix_view);
  samples_clamp16(chunk.data(), 3528);
  AttributeRecord* item = head(s);
  std::vector<int64_t> want = direct(item, s, 1764, 8, 0, 512, 0, kUnityGain, kUnityGain);
  std::vector<int64_t> after = direct(item, s, 1764, 0, 0, 512, 0, kUnityGain, kUnityGain);
  want.insert(want.end(), after.begin(), after.end());
  EXPECT_EQ(chunk, want) << "frames 8 and 9, then 0 and 1";
}

TEST_F(CompositorSound, TheLeadInIsLimitedToSixteenBits) {
  ObjectId s = sound("s", {Samples(kRate, 30000)}, kRate);
  expose(0, {{20, s}});
  entry(0);
  entry(0);
  begin();
  ASSERT_EQ(compositor_sound_advance(&context, 5), STATUS_OK);
  ASSERT_EQ(recorder.left.size(), 1u);
  const std::vector<int64_t>& chunk = recorder.left[0];
  ASSERT_EQ(chunk.size(), kRate);
  const size_t silent = kRate / 5;
  EXPECT_TRUE(std::all_of(chunk.begin(), chunk.begin() + silent, [](int64_t v) { return v == 0; }));
  EXPECT_EQ(*std::max_element(chunk.begin(), chunk.end()), 32767);
  EXPECT_EQ(chunk[silent + 100], 32767) << "two loud entries overflow and are limited";
  EXPECT_EQ(context.sound.sound_frame, 20u) << "a second less the five silent frames";
}

TEST_F(CompositorSound, SoundCheckTellsChannelsNeeded) {
  struct Case {
    const char* name;
    int items;  // 0 none, 1 mono, 2 stereo
    uint8_t left_volume;
    Status want;
  } cases[] = {
      {"no sound", 0, 255, STATUS_CONTINUE},
      {"mono item, equal volumes", 1, 255, STATUS_NONE},
      {"stereo item", 2, 255, STATUS_OK},
      {"mono item, unequal volumes", 1, 100, STATUS_OK},
  };
  int n = 0;
  for (const Case& c : cases) {
    entries.clear();
    ColumnEntry* l = level(n);
    for (ColumnEntry* other = xsheet->levels; other; other = other->next) other->groups[0] = other == l;
    if (c.items) {
      std::vector<Samples> channels(c.items, sine(100, 10));
      ObjectId s = sound(("s" + std::to_string(n)).c_str(), channels, kRate);
      expose(n, {{5, s}});
    }
    l->settings[8] = c.left_volume;
    entry(0);
    EXPECT_EQ(entry_list_sound_check(list()), c.want) << c.name;
    ++n;
  }
}

}  // namespace

namespace {

class PlayerFill : public CompositorSound {
 public:
  void SetUp() override {
    CompositorSound::SetUp();
    left.assign(2205, 0);
    right.assign(2205, 0);
    out.rate = kRate;
    out.frames = 2205;  // a tenth of a second: two and a half frames
    out.left = left.data();
    out.right = right.data();
  }
  void hook() {
    state.context = &context;
    state.half_frames = out.frames;
    state.output_rate = out.rate;
    SoundSource* source = &context.sound.sound_source;
    source->owner = &state;
    source->player = &out;
  }
  // The first fill after a start at the frame; answers the chunk it mixed.
  uint32_t first_fill(uint32_t start_frame) {
    hook();
    state.flags = kPlayerFirstFill;
    state.start_frame = start_frame;
    player_sound_fill(&context.sound.sound_source, 0);
    return 2205 * kFps25 / kRate + 1;  // 641: a half and a little
  }
  std::vector<int64_t> left, right;
  SoundPlayer out{};
  PlayerSoundState state{};
};

TEST_F(PlayerFill, TheFirstFillMixesOneHalfIntoThePlayer) {
  ObjectId s = sound("s", {sine(kRate, 70)}, kRate);
  expose(0, {{40, s}});
  entry(0);
  begin();
  const uint32_t chunk = first_fill(3);
  EXPECT_FALSE(state.flags & kPlayerFirstFill);
  EXPECT_EQ(state.last_chunk, chunk);
  EXPECT_EQ(context.sound.sound_frame, 3 + chunk / 256);
  EXPECT_EQ(context.sound.sound_fraction, chunk % 256);
  EXPECT_EQ(left, direct(object_head(object_slot_find(scene, s)), s, 2205, 3, 0, chunk, 0, kUnityGain, kUnityGain));
}

TEST_F(PlayerFill, ARunAfterBlanksIsHeardFromItsFirstFrame) {
  ObjectId s = sound("s", {sine(kRate * 2, 97.3)}, kRate);
  expose(0, {{10, 0}, {30, s}});
  entry(0);
  begin();
  const uint32_t chunk = first_fill(12);
  EXPECT_EQ(left, direct(object_head(object_slot_find(scene, s)), s, 2205, 2, 0, chunk, 0, kUnityGain, kUnityGain))
      << "playing from frame 12 plays the sound from its third frame";
}

TEST_F(PlayerFill, SoundThatFellBehindWaitsForAResync) {
  ObjectId s = sound("s", {sine(kRate, 70)}, kRate);
  expose(0, {{40, s}});
  entry(0);
  begin();
  hook();
  state.last_chunk = 640;
  const uint32_t frame = context.sound.sound_frame;
  player_sound_fill(&context.sound.sound_source, 3);
  EXPECT_TRUE(state.flags & kPlayerResync);
  EXPECT_EQ(context.sound.sound_frame, frame);
  EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](int64_t v) { return v == 0; }));
  // In loop play a start past the range end goes on at the restart frame.
  state.flags = kPlayerLoop;
  state.frames_shown = 2;
  state.drift = 128;
  context.sound.sound_frame = 45;  // the range ends at 40, restart 0
  player_sound_fill(&context.sound.sound_source, 1);
  EXPECT_EQ(context.sound.sound_frame, 5 + state.last_chunk / 256);
}

}  // namespace
