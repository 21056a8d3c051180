// The volume envelope: worked cases, and a table of random commands checked against the numpy
// model frame by frame.
#include <array>
#include <deque>
#include <random>

#include "compositor/volume_envelope.h"
#include "sound/block_chain.h"
#include "tests/scene/scene_fixture.h"
#include "tests/sound/sound_model_support.h"

namespace {

// The tests put volume commands into column cells, have sound_volume_envelope_build turn a chain
// of layers into gain segments on a sound layer, and compare those. A command holds its letter
// from bit 24, the wide flag in bit 23, the group from bit 16, the end level from bit 8 and the
// start level below, so 'I' from 0 to 255 is 0x4900FF00. Layers must be linked before the build.
// The segments live in blocks hung on the sound layer, which a rebuild reuses and the test has to
// free.
uint32_t volume_code(char letter, uint32_t from, uint32_t to, uint32_t group = 0, bool wide = false) {
  return 0x40000000u | uint32_t(letter) << 24 | (wide ? 0x800000u : 0) | group << 16 | to << 8 | from;
}

// The track's gains at a frame, on the segment's line.
std::pair<double, double> gains_at(const EnvelopeSegment* s, uint32_t frame) {
  while (s && s->end <= frame) s = s->next;
  if (!s) return {-1, -1};
  // Segments are half open, so t stays below 1: between frames 10 and 20 with gains 0 to 1029,
  // frame 15 gives t = 0.5 and 514.5. The endless last segment keeps its start gain.
  const double t = s->end == 0xFFFFFFFFu ? 0 : double(frame - s->start) / (s->end - s->start);
  return {s->left_start + (double(s->left_end) - s->left_start) * t,
          s->right_start + (double(s->right_end) - s->right_start) * t};
}

// A sound layer taking the volume commands of groups 0 and 1.
ColumnLayer sound_layer() {
  ColumnLayer layer{};
  layer.groups[0] = 0x3;
  return layer;
}

// Holds the levels and layers in deques because layer() hands out addresses and points each layer
// at its level; adding at the end of a deque leaves earlier elements in place.
class EnvelopeTest : public SceneTest {
 public:
  void TearDown() override {
    // levels_ is destroyed only after SceneTest::TearDown has run, so its column pointers are
    // cleared beforehand.
    for (ColumnEntry& level : levels_) level.column = nullptr;
    block_chain_free(&sound.envelope_blocks);
    SceneTest::TearDown();
  }

  // A layer whose level shows the runs and has the own group.
  ColumnLayer* layer(const std::vector<ExposureRun>& runs, uint8_t own_group = 1) {
    levels_.emplace_back();
    ColumnEntry& level = levels_.back();
    level.column = new_column(runs);
    level.settings[kLevelOwnGroupByte] = own_group;
    layers_.emplace_back();
    layers_.back().level = &level;
    return &layers_.back();
  }

  ColumnLayer* chain() {
    for (size_t i = 0; i + 1 < layers_.size(); ++i) layers_[i].next = &layers_[i + 1];
    return layers_.empty() ? nullptr : &layers_.front();
  }

  ColumnLayer sound = sound_layer();

 private:
  std::deque<ColumnEntry> levels_;
  std::deque<ColumnLayer> layers_;
};

TEST_F(EnvelopeTest, NoVolumeCellsKeepUnity) {
  layer({{5, id_code(1)}, {3, 0}});
  ASSERT_EQ(sound_volume_envelope_build(&sound, chain()), STATUS_OK);
  EXPECT_TRUE(sound.layer_flags & kLayerEnvelopeBuilt);
  ASSERT_NE(sound.volume_envelope, nullptr);
  const EnvelopeSegment& s = *sound.volume_envelope;
  EXPECT_EQ(s.next, nullptr);
  EXPECT_EQ(s.start, 0u);
  EXPECT_EQ(s.end, 0xFFFFFFFFu);
  EXPECT_EQ((std::vector<int>{s.left_start, s.left_end, s.right_start, s.right_end}),
            (std::vector<int>{1029, 1029, 1029, 1029}));
}

// The run covers frames 10 to 19, with unity before and after it. The end level belongs to frame
// 20, already outside the ramp, so frame 19 reads 0.9 x 1029, about 926.
TEST_F(EnvelopeTest, LeftRampOverItsRun) {
  layer({{10, 0}, {10, volume_code('I', 0, 255)}, {5, 0}});
  ASSERT_EQ(sound_volume_envelope_build(&sound, chain()), STATUS_OK);
  std::vector<std::array<uint32_t, 6>> segments;
  for (const EnvelopeSegment* s = sound.volume_envelope; s; s = s->next) {
    segments.push_back({s->start, s->end, s->left_start, s->left_end, s->right_start, s->right_end});
  }
  EXPECT_EQ(segments, (std::vector<std::array<uint32_t, 6>>{{0, 10, 1029, 1029, 1029, 1029},
                                                             {10, 20, 0, 1029, 1029, 1029},
                                                             {20, 0xFFFFFFFFu, 1029, 1029, 1029, 1029}}));
}

// Overlapping commands add up per side. Before scaling by 1029 / 1024 unity is 1024, so two full
// commands make 2048 and read 2058. 'H' counts on both sides, 'J' on the right only.
TEST_F(EnvelopeTest, OverlapsAddAndSumsStopBelowTheMark) {
  layer({{10, volume_code('H', 128, 128, 0, true)}});
  layer({{5, 0}, {10, volume_code('J', 255, 255)}});
  std::vector<ExposureRun> loud(1, {4, volume_code('H', 255, 255, 0, true)});
  // A wide 255 is worth about 2040, so forty sum to about 81600, past the limit of 65535. They end
  // at frame 4 and leave the later checks to the first two layers.
  for (int i = 0; i < 40; ++i) layer(loud);
  ASSERT_EQ(sound_volume_envelope_build(&sound, chain()), STATUS_OK);
  EXPECT_EQ(gains_at(sound.volume_envelope, 2).first, 0xFFFF);   // 41 commands: held at the top
  EXPECT_EQ(gains_at(sound.volume_envelope, 4).first, 1029);     // unity from the wide scale: 128 x 8
  EXPECT_EQ(gains_at(sound.volume_envelope, 6).second, 2058);    // 1024 + 1024 on the right
  EXPECT_EQ(gains_at(sound.volume_envelope, 12).second, 1029);   // only the J command
  EXPECT_EQ(gains_at(sound.volume_envelope, 12).first, 1029);    // nothing on the left: unity
}

// A side without any applying command stays at unity, so the right side shows that both J commands
// were left out: level 0 alone would give 0, and the skipped 64 would give 256, scaled to 257. On
// the left, level 10 becomes 40, and 40 x 1029 >> 10 is 40 again.
TEST_F(EnvelopeTest, GroupsAndSkippedLayersFilterCommands) {
  layer({{10, volume_code('I', 0, 0, 5)}});        // group 5: not the sound's
  layer({{10, volume_code('J', 0, 0)}}, 7);        // group 0 means the level's own group, 7
  layer({{10, volume_code('I', 10, 10, 1)}});      // group 1 applies
  ColumnLayer* skipped = layer({{10, volume_code('J', 64, 64, 1)}});
  skipped->layer_flags = kLayerSkipVolume;
  layer({{10, 0x80000000u | 'I' << 24}});           // an item, not a command
  ASSERT_EQ(sound_volume_envelope_build(&sound, chain()), STATUS_OK);
  EXPECT_EQ(gains_at(sound.volume_envelope, 3), (std::pair<double, double>{(40 * 1029) >> 10, 1029}));
}

// The command's group 0 stands for the level's 0x81. A right gain of 40 instead of 1029 shows that
// it was applied as group 1 and not dropped.
TEST_F(EnvelopeTest, OwnGroupAboveTheGroupRangeStaysInsideTheSet) {
  // A damaged level setting: group 0x81 is group 1 of the set, never a word past its end.
  layer({{10, volume_code('J', 10, 10)}}, 0x81);
  ASSERT_EQ(sound_volume_envelope_build(&sound, chain()), STATUS_OK);
  EXPECT_EQ(gains_at(sound.volume_envelope, 3), (std::pair<double, double>{1029, (40 * 1029) >> 10}));
}

// Thirty runs of 2 frames give a ramp each, plus the endless segment from frame 60. The second
// build must write into the same two blocks; the first word of a block points to the next.
TEST_F(EnvelopeTest, RebuildsReuseTheirBlocks) {
  std::vector<ExposureRun> runs;
  for (uint32_t i = 0; i < 30; ++i) runs.push_back({2, volume_code('I', i, i + 1)});
  layer(runs);
  ASSERT_EQ(sound_volume_envelope_build(&sound, chain()), STATUS_OK);
  void* first_block = sound.envelope_blocks;
  ASSERT_NE(*static_cast<void**>(first_block), nullptr);  // 31 segments take two blocks
  ASSERT_EQ(sound_volume_envelope_build(&sound, chain()), STATUS_OK);
  EXPECT_EQ(sound.envelope_blocks, first_block);
  EXPECT_EQ(*static_cast<void**>(*static_cast<void**>(first_block)), nullptr);
  // Frame 41 is the second of run 20, which goes from level 20 to 21: halfway is 20.5, which makes
  // 82, or about 82.4 scaled.
  EXPECT_NEAR(gains_at(sound.volume_envelope, 41).first, 20.5 * 4 * 1029 / 1024, 2);
}

TEST_F(EnvelopeTest, MatchesTheNumpyModel) {
  if (!numpy_available()) GTEST_SKIP() << "python3-numpy is not installed (scripts/setup installs it)";
  std::mt19937 rng(2804);
  const char letters[] = {'I', 'J', 'H', 'K'};
  const uint32_t frames = 160;
  std::string json = "{\"envelopes\":[";
  std::vector<ColumnLayer> sounds;
  for (int c = 0; c < 12; ++c) {
    ColumnLayer track = sound_layer();
    if (c % 3 == 2) track.groups[0] = 0x5;  // groups 0 and 2
    std::string commands;
    std::vector<ColumnLayer*> made;
    for (int l = 0; l < 1 + c % 4; ++l) {
      const uint8_t own = uint8_t(1 + rng() % 2);
      std::vector<ExposureRun> runs;
      uint32_t p = 0;
      // The last run ends between frames 140 and 164, so a track can have bare frames at its end
      // or a run reaching past the compared range.
      while (p < frames - 20) {
        const uint32_t n = 1 + rng() % 25;
        uint32_t code = 0;
        if (rng() % 3) {
          code = volume_code(letters[rng() % 4], rng() % 256, rng() % 256, rng() % 4, rng() % 2);
          commands += (commands.empty() ? "" : ",") + std::string("{\"code\":") + std::to_string(code) +
                      ",\"start\":" + std::to_string(p) + ",\"length\":" + std::to_string(n) +
                      ",\"own_group\":" + std::to_string(own) + "}";
        }
        runs.push_back({n, code});
        p += n;
      }
      made.push_back(layer(runs, own));
    }
    // chain() would also link the layers of earlier tracks, which stay in layers_.
    for (size_t i = 0; i + 1 < made.size(); ++i) made[i]->next = made[i + 1];
    ASSERT_EQ(sound_volume_envelope_build(&track, made[0]), STATUS_OK);
    // The copy keeps the pointers to the segments and blocks. They are freed after the comparison,
    // since TearDown frees only the blocks of sound.
    sounds.push_back(track);
    json += (c ? "," : "") + std::string("{\"frames\":") + std::to_string(frames) + ",\"groups\":" +
            json_list(std::vector<uint32_t>(track.groups, track.groups + 4)) + ",\"commands\":[" + commands + "]}";
  }
  json += "]}";
  ModelResults model = run_sound_models(json);
  for (size_t c = 0; c < sounds.size(); ++c) {
    const std::vector<double>& left = model["envelope " + std::to_string(c) + " left"];
    const std::vector<double>& right = model["envelope " + std::to_string(c) + " right"];
    ASSERT_EQ(left.size(), frames);
    for (uint32_t f = 0; f < frames; ++f) {
      auto [l, r] = gains_at(sounds[c].volume_envelope, f);
      // Integer ramps lose under a unit at each cut; a few overlapping commands add that up.
      ASSERT_NEAR(l, left[f], 6) << "case " << c << " frame " << f;
      ASSERT_NEAR(r, right[f], 6) << "case " << c << " frame " << f;
    }
    block_chain_free(&sounds[c].envelope_blocks);
  }
}

}  // namespace
