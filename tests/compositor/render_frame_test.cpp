// Frame rendering: blend modes against a numpy model, the blend stack, transitions, the timecode
// of the info text, and whole frames composed from stored pictures through compositor_step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "compositor/blend_modes.h"
#include "compositor/entry_transitions.h"
#include "compositor/focus_remap.h"
#include "compositor/frame_prepare.h"
#include "compositor/layer_decode.h"
#include "foundation/charmap.h"
#include "foundation/text_sets.h"
#include "foundation/text_tables.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "raster/packed_runs.h"
#include "renderer/compositor_step.h"
#include "renderer/frame_overlays.h"
#include "renderer/frame_pipeline.h"
#include "scene/picture_swap.h"
#include "tests/compositor/compositor_fixture.h"
#include "tests/compositor/render_fixture.h"
#include "tests/support/image_tools.h"
#include "tests/support/numpy_models.h"
#include "tests/support/pixel_words.h"
#include "tests/support/source_paths.h"
#include "tests/support/thread_count.h"

namespace {

std::string blend_models() { return test_folder("compositor") + "/blend_models.py"; }

uint32_t grey(uint32_t alpha, uint32_t v) { return alpha << 24 | v << 16 | v << 8 | v; }
uint32_t channel(uint32_t word) { return word & 0xFF; }
std::vector<uint32_t> raw_of(std::vector<uint32_t> runs, int32_t w, int32_t h) {
  expand_runs(runs.data(), w, h);
  return runs;
}

}  // namespace

TEST(BlendModes, OpaquePairsFollowTheNumpyModel) {
  if (!numpy_available()) GTEST_SKIP() << "numpy missing";
  std::vector<uint32_t> lower_bytes, upper_bytes;
  for (uint32_t a : {0u, 1u, 37u, 100u, 127u, 128u, 200u, 254u, 255u})
    for (uint32_t b : {0u, 5u, 64u, 128u, 190u, 255u}) lower_bytes.push_back(a), upper_bytes.push_back(b);
  std::string pairs = "[";
  for (size_t i = 0; i < lower_bytes.size(); ++i)
    pairs += (i ? ",[" : "[") + std::to_string(lower_bytes[i]) + "," + std::to_string(upper_bytes[i]) + "]";
  pairs += "]";
  const ModelResults expected =
      run_numpy_models(blend_models(), "{\"pairs\":" + pairs + ",\"fades\":[],\"timecodes\":[]}");
  const struct {
    const char* name;
    uint32_t mode;
  } modes[] = {{"add", 7}, {"subtract", 8}, {"multiply", 16}, {"multiply", 16 | 0x80}, {"difference", 20},
               {"screen", 21}, {"overlay", 22}};
  const int32_t n = int32_t(lower_bytes.size());
  for (const auto& m : modes) {
    std::vector<uint32_t> lower(n), upper(n);
    for (int32_t i = 0; i < n; ++i) lower[i] = grey(255, lower_bytes[i]), upper[i] = grey(255, upper_bytes[i]);
    blend_mode_compose(lower.data(), upper.data(), n, 1, 0, m.mode);
    lower = raw_of(lower, n, 1);
    const std::vector<double>& want = expected.at(std::string("blend 0 ") + m.name);
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_NEAR(double(channel(lower[i])), want[i], 2.0)
          << m.name << " mode " << m.mode << " a=" << lower_bytes[i] << " b=" << upper_bytes[i];
      EXPECT_EQ(alpha(lower[i]), 255u);
    }
  }
}

TEST(BlendModes, FirstLayerOnAColour) {
  const uint32_t layer = grey(255, 40);
  struct Case {
    uint32_t mode, colour, want;
  } cases[] = {
      {7, 0, kTransparentWord},          // add needs something below
      {7, 0xFF000000, grey(255, 40)},    // added to black
      {24, 0xFF102030, grey(255, 40)},   // recolour on a colour flattens like normal
      {0, 0, grey(255, 40)},             // normal on no background stays
  };
  for (const Case& c : cases) {
    uint32_t p[4] = {layer, layer, layer, layer};
    blend_mode_colour(p, c.colour, 4, 1, c.mode);
    expand_runs(p, 4, 1);
    EXPECT_EQ(p[3], c.want) << c.mode;
  }
}

class BlendStack : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(&context), 0, sizeof context);
    for (PixelMap& map : context.work_maps) pixmap_init(&map);
    context.work_maps[kBlendBaseMap].requested = kW;
    pixmap_reserve(&context.work_maps[kBlendBaseMap]);
  }
  void TearDown() override {
    for (PixelMap& map : context.work_maps) pixmap_release(&map);
  }
  std::vector<uint32_t> base() {
    std::vector<uint32_t> b(context.work_maps[kBlendBaseMap].buffer,
                            context.work_maps[kBlendBaseMap].buffer + kW);
    return raw_of(b, kW, 1);
  }
  static constexpr int32_t kW = 4;
  CompositorContext context;
};

TEST_F(BlendStack, AFifthLevelIsIgnoredAndLayersKeepBlendingIntoTheFourth) {
  uint32_t flags = 0;
  for (int i = 0; i < 5; ++i) flags = blend_stack_open(&context, uint32_t(i), kW, 1, flags);
  EXPECT_EQ(context.blend_depth, 4);
  EXPECT_EQ(context.blend_saved_modes[3], 3u);
  uint32_t layer[kW] = {grey(255, 10), grey(255, 10), grey(255, 10), grey(255, 10)};
  context.blend_mode = 0;
  flags = blend_stack_compose(&context, layer, kW, 1, flags, 0xFF000000);
  EXPECT_EQ(runs_pixel_at(context.work_maps[kBlendLevelMaps + 3].buffer, 1, 0, kW), grey(255, 10));
}

TEST_F(BlendStack, ClosingTheOnlyLevelOverAnEmptyBaseTakesItAndAppliesTheBackground) {
  uint32_t flags = blend_stack_open(&context, 7, kW, 1, 0);  // an "Add" group
  uint32_t* level_buffer = context.work_maps[kBlendLevelMaps].buffer;
  uint32_t layer[kW] = {grey(255, 30), grey(255, 30), grey(255, 30), grey(255, 30)};
  context.blend_mode = 0;
  flags = blend_stack_compose(&context, layer, kW, 1, flags | kPassCloseAll, 0xFF141414);
  EXPECT_EQ(context.blend_depth, 0);
  EXPECT_EQ(context.work_maps[kBlendBaseMap].buffer, level_buffer) << "exchanged, not copied";
  EXPECT_TRUE(flags & kPassBaseFilled);
  EXPECT_EQ(base()[2], grey(255, 50)) << "added to the background by the group's mode";
}

TEST(Transitions, EasedStrengths) {
  EXPECT_EQ(transition_ease(64), 32u);
  EXPECT_EQ(transition_ease(192), 224u);
  EXPECT_EQ(transition_ease(128), 128u);
  EXPECT_EQ(transition_ease(255), 255u);
}

TEST(Transitions, FadesFollowTheNumpyModel) {
  if (!numpy_available()) GTEST_SKIP() << "numpy missing";
  struct Case {
    uint32_t frame_alpha, incoming_alpha, strength;
  } cases[] = {{255, 255, 0}, {255, 255, 255}, {255, 200, 128}, {180, 255, 64}, {255, 128, 200}};
  std::string fades = "[";
  for (const Case& c : cases)
    fades += std::string(&c == cases ? "[" : ",[") + std::to_string(c.frame_alpha) + "," +
             std::to_string(c.incoming_alpha) + "," + std::to_string(c.strength) + "]";
  const ModelResults expected =
      run_numpy_models(blend_models(), "{\"pairs\":[[0,0]],\"fades\":" + fades + "],\"timecodes\":[]}");
  CompositorContext context{};
  int i = 0;
  for (const Case& c : cases) {
    uint32_t frame[2] = {grey(c.frame_alpha, 200), grey(c.frame_alpha, 200)};
    uint32_t incoming[2] = {grey(c.incoming_alpha, 20), grey(c.incoming_alpha, 20)};
    entry_transition_compose(&context, incoming, frame, nullptr, nullptr, 2, 1, 37449, c.strength,
                             kTransitionFade, 0, nullptr, 0x60);
    expand_runs(frame, 2, 1);
    const double want = expected.at("fade " + std::to_string(i++) + " alpha")[0];
    EXPECT_NEAR(double(frame[1] == kTransparentWord ? 0 : alpha(frame[1])), want, 2.0) << c.strength;
  }
}

TEST(Transitions, StrengthZeroLeavesTheFrameAndKindFifteenNeverFadesIt) {
  CompositorContext context{};
  for (uint32_t kind : {kTransitionFade, kTransitionOver}) {
    uint32_t frame[2] = {grey(255, 90), grey(255, 90)};
    uint32_t incoming[2] = {grey(255, 10), grey(255, 10)};
    entry_transition_compose(&context, incoming, frame, nullptr, nullptr, 2, 1, 37449, 0, kind, 0,
                             nullptr, 0x60);
    expand_runs(frame, 2, 1);
    EXPECT_EQ(frame[0], grey(255, 90)) << kind;
  }
}

TEST(Overlays, TimecodeFollowsTheNonDropModel) {
  if (!numpy_available()) GTEST_SKIP() << "numpy missing";
  const std::vector<std::pair<uint32_t, uint32_t>> cases = {
      {1, 6400}, {25, 6400}, {90000, 6400}, {107892, 7672}, {1799, 7680}, {360000 * 24 + 7, 6144}};
  std::string list = "[";
  for (size_t i = 0; i < cases.size(); ++i)
    list += (i ? ",[" : "[") + std::to_string(cases[i].first) + "," + std::to_string(cases[i].second) + "]";
  const ModelResults expected =
      run_numpy_models(blend_models(), "{\"pairs\":[[0,0]],\"fades\":[],\"timecodes\":" + list + "]}");
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::vector<double>& d = expected.at("timecode " + std::to_string(i) + " digits");
    char want[64];
    std::snprintf(want, sizeof want, "%02d:%02d:%02d:%02d", int(d[0]), int(d[1]), int(d[2]), int(d[3]));
    EXPECT_EQ(info_timecode_text(cases[i].first, cases[i].second), want);
  }
  EXPECT_EQ(info_timecode_text(5, 0), "") << "no timecode line at rate 0";
}

// The timecode against ffmpeg's: an MPEG-2 stream of one picture a group, started at a
// timecode just before a carry, read back by ffprobe frame by frame.
TEST(Overlays, TimecodeMatchesFfmpegsNonDropTimecodes) {
  if (!tool_present("ffmpeg") || !tool_present("ffprobe")) GTEST_SKIP() << "ffmpeg missing";
  const struct {
    uint32_t rate;  // x 256
    const char* stream_rate;
    int fps;
    int start[4];  // hours, minutes, seconds, frames
  } cases[] = {{6400, "25", 25, {0, 59, 59, 20}},
               {7672, "30000/1001", 30, {0, 59, 59, 28}},
               {6144, "24", 24, {9, 59, 59, 21}}};
  const std::string path = testing::TempDir() + "tamlo_timecode_" + std::to_string(getpid()) + ".m2v";
  for (const auto& c : cases) {
    char start[32];
    std::snprintf(start, sizeof start, "%02d:%02d:%02d:%02d", c.start[0], c.start[1], c.start[2], c.start[3]);
    ASSERT_EQ(shell(std::string("ffmpeg -v error -y -f lavfi -i color=c=black:s=16x16:r=") + c.stream_rate +
                    " -frames:v 6 -c:v mpeg2video -g 1 -timecode " + start + " -f mpeg2video '" + path + "'"),
              0);
    const std::string probed =
        command_output("ffprobe -v error -show_frames -show_entries frame_side_data -of csv=p=0 '" + path + "'");
    std::vector<std::string> timecodes;
    const std::string key = "GOP timecode,";
    for (size_t at = probed.find(key); at != std::string::npos; at = probed.find(key, at + 1))
      timecodes.push_back(probed.substr(at + key.size(), 11));
    ASSERT_GE(timecodes.size(), 4u) << probed;
    const uint32_t first =
        uint32_t(((c.start[0] * 60 + c.start[1]) * 60 + c.start[2]) * c.fps + c.start[3]);
    // The decoder hands each picture the timecode of the group header after it: the i-th one
    // read is that of frame first + i + 1.
    for (size_t i = 0; i < timecodes.size(); ++i)
      EXPECT_EQ(info_timecode_text(first + uint32_t(i) + 1, c.rate), timecodes[i]) << c.stream_rate << " " << i;
  }
  std::remove(path.c_str());
}

TEST(Overlays, EnvelopeValueBetweenKeys) {
  EXPECT_EQ(envelope_value_at(0, 10, 5, 0, 0, 1000), 500);
  EXPECT_EQ(envelope_value_at(0, 10, 10, 0, 0, 1000), 1000);
  EXPECT_EQ(envelope_value_at(0, 1000, 500, 128, 0, 256000), 128128);
}

TEST(LayerDecode, ProbeTestAndSelfMaskRule) {
  uint32_t p[4] = {kTransparentWord, grey(1, 5), grey(255, 9), kTransparentWord};
  EXPECT_EQ(runs_pixel_visible(p, 1, 0, 4, 1), 0u);
  EXPECT_EQ(runs_pixel_visible(p, 0, 0, 4, 1), kPixelNotVisible);
  EXPECT_EQ(runs_pixel_visible(p, 4, 0, 4, 1), kPixelNotVisible);
  EXPECT_EQ(runs_pixel_visible(p, -1, 0, 4, 1), kPixelNotVisible);
}

// Passes alone; fails after suites that start the fx module (order dependence under study).
TEST_F(RenderFrame, TwoPlainLayersAndAnAddLayerOverTheBackground) {
  constexpr int32_t W = 8, H = 6;
  std::vector<uint32_t> a(W * H, kTransparentWord), b(W * H, kTransparentWord), c(W * H, kTransparentWord);
  for (int i = 0; i < W * H; ++i) {
    if (i % W < 4) a[i] = grey(255, 100);
    if (i / W < 3) b[i] = grey(128, 0);
    c[i] = grey(255, 20);
  }
  // Names of different lengths: single-letter names are not told apart once other suites of
  // this program have changed the name collation.
  ObjectId pa = picture("a", W, H, 37449), pb = picture("bb", W, H, 37449), pc = picture("ccc", W, H, 37449);
  picture_data(pa, a, W, H);
  picture_data(pb, b, W, H);
  picture_data(pc, c, W, H);
  expose(0, {{4, pa}});
  expose(1, {{4, pb}});
  expose(2, {{4, pc}});
  level(2)->settings[6] = 7;  // Add
  entry(0, 0, 4);
  begin(W, H);
  EXPECT_EQ(run_pictures(), STATUS_OK);
  ASSERT_EQ(shown.size(), size_t(W * H));
  // Independent per-pixel expectation: white, the grey half, black at alpha 128 over the top,
  // then 20 added to every channel.
  for (int i = 0; i < W * H; ++i) {
    int v = i % W < 4 ? 100 : 255;
    if (i / W < 3) v = v * 127 / 255;
    v = std::min(255, v + 20);
    EXPECT_NEAR(int(channel(shown[i])), v, 2) << i;
    EXPECT_EQ(alpha(shown[i]), 255u) << i;
  }
  EXPECT_TRUE(data_record(pa)->flags & kPictureChecked) << "checked once, fast afterwards";
}

TEST_F(RenderFrame, DamagedDataIsDrawnOnRedAndMarkedOnce) {
  constexpr int32_t W = 8, H = 4;
  std::vector<uint32_t> a(W * H);
  for (int i = 0; i < W * H; ++i) a[i] = grey(255, uint32_t(3 * i));
  ObjectId pa = picture("a", W, H, 37449);
  picture_data(pa, a, W, H);
  AttributeRecord* record = data_record(pa);
  record->size = (record->size / 8) * 4;  // the stored data ends halfway
  expose(0, {{2, pa}});
  entry(0, 0, 2);
  begin(W, H);
  run_pictures();
  ASSERT_EQ(shown.size(), size_t(W * H));
  EXPECT_EQ(shown[W * H - 1], 0xFFFF0000u) << "red where nothing could be read";
  EXPECT_EQ(shown[1], grey(255, 3)) << "what could be read lies over the red";
  EXPECT_TRUE(record->flags & kPictureDamaged);
  EXPECT_FALSE(record->flags & kPictureChecked);
}

// An entry that its owner skips is still composed when asked; a disabled one is passed over and
// leaves the background.
TEST_F(RenderFrame, ASkippedEntryIsComposedAndADisabledOneIsNot) {
  constexpr int32_t W = 4, H = 4;
  ObjectId pa = picture("a", W, H, 37449);
  picture_data(pa, std::vector<uint32_t>(W * H, grey(255, 40)), W, H);
  expose(0, {{2, pa}});
  entry(0, 0, 2);
  begin(W, H);
  const struct {
    uint64_t flags;
    uint32_t want;
  } cases[] = {{0, grey(255, 40)}, {kEntrySkipped, grey(255, 40)}, {kEntryDisabled, 0xFFFFFFFFu}};
  bool first = true;
  for (const auto& c : cases) {
    entries[0]->flags = (entries[0]->flags & ~(kEntrySkipped | kEntryDisabled)) | c.flags;
    if (!first) context.state = kStateRewind;
    first = false;
    shown.clear();
    run_pictures();
    ASSERT_EQ(shown.size(), size_t(W * H));
    EXPECT_EQ(shown[5], c.want) << std::hex << c.flags;
  }
}

TEST_F(RenderFrame, NoActiveEntryGivesAWhiteFrame) {
  entry(0, 0, 2);
  begin(4, 4);
  for (auto& e : entries) e->flags |= kEntryDisabled;
  context.frame = 0;
  EXPECT_EQ(render_frame(&context), STATUS_OK);
  ASSERT_EQ(shown.size(), 16u);
  EXPECT_EQ(shown[5], 0xFFFFFFFFu);
}

// The golden frame: two entries, five levels with a positive mask and a multiply level, a fade
// and frame bars, against an independent numpy computation, and identical with 1 and 8 threads.
class GoldenFrame : public RenderFrame {
 public:
  static Status render_with_fade(CompositorContext* c) {
    GoldenFrame* self = running;
    self->entries[1]->transition_progress = kStrength << 8;
    self->entries[1]->transition_kind = kTransitionFade;
    return render_frame(c);
  }
  static std::string words_json(const std::vector<uint32_t>& words) {
    std::string out = "[";
    for (size_t i = 0; i < words.size(); ++i) out += (i ? "," : "") + std::to_string(words[i]);
    return out + "]";
  }
  static constexpr uint32_t kStrength = 128;
  static inline GoldenFrame* running = nullptr;
};

TEST_F(GoldenFrame, FiveLevelsWithAMaskABlendModeAFadeAndBars) {
  constexpr int32_t W = 32, H = 24;
  constexpr uint32_t kGroup = 20;
  std::vector<uint32_t> base(W * H), soft(W * H, kTransparentWord), mask(W * H, kTransparentWord),
      masked(W * H, kTransparentWord), multiply(W * H, kTransparentWord),
      incoming(W * H, kTransparentWord);
  for (int i = 0; i < W * H; ++i) {
    const int x = i % W, y = i / W;
    base[i] = 0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 10) << 8 | 90;
    if (x >= 6 && x < 26 && y >= 3 && y < 15) soft[i] = 0xA0C82828;
    if (x < 20) mask[i] = 0xFF000000;
    if (y >= 4 && y < 20) masked[i] = 0xFF2040E0;
    if (y >= H / 2) multiply[i] = 0xFF808080 | uint32_t(x * 4) << 16;
    if (x >= W / 2) incoming[i] = 0xFF1E1E1E;
  }
  const std::vector<std::pair<const char*, std::vector<uint32_t>*>> items = {
      {"base", &base}, {"softer", &soft}, {"maskpic", &mask}, {"maskedpic", &masked},
      {"multiplied", &multiply}, {"incomingpic", &incoming}};
  std::vector<ObjectId> ids;
  for (const auto& item : items) {
    ids.push_back(picture(item.first, W, H, 37449));
    picture_data(ids.back(), *item.second, W, H);
  }
  for (int l = 0; l < 5; ++l) expose(l, {{10, ids[size_t(l)]}});
  expose(0, {{10, ids[5]}});
  level(2)->settings[6] = 1;  // positive mask
  level(2)->settings[kLevelOwnGroupByte] = kGroup;
  level(3)->groups[0] |= 1u << kGroup;
  level(4)->settings[6] = 16;  // multiply
  entry(0, 0, 10);
  entry(0, 10, 10);
  begin(W, H);
  running = this;
  context.render_callback = render_with_fade;
  context.flags |= kContextBarsAbove;
  context.bar_size = 4;

  std::vector<uint32_t> frames[2];
  const int threads[2] = {1, 8};
  for (int run = 0; run < 2; ++run) {
    Threads scope(threads[run]);
    if (run) context.state = kStateRewind;
    shown.clear();
    run_pictures();
    frames[run] = shown;
  }
  ASSERT_EQ(frames[0].size(), size_t(W * H));
  EXPECT_EQ(frames[0], frames[1]) << "the same frame with 1 and 8 threads";
  if (!numpy_available()) GTEST_SKIP() << "numpy missing";
  const std::string json = "{\"golden\":{\"width\":32,\"height\":24,\"bar\":4,\"strength\":" +
                           std::to_string(kStrength) + ",\"plain\":[" + words_json(base) + "," +
                           words_json(soft) + "],\"mask\":" + words_json(mask) +
                           ",\"masked\":" + words_json(masked) + ",\"multiply\":" +
                           words_json(multiply) + ",\"incoming\":" + words_json(incoming) + "}}";
  const ModelResults expected = run_numpy_models(blend_models(), json);
  const std::vector<double>& want = expected.at("golden 0 frame");
  ASSERT_EQ(want.size(), size_t(W * H * 3));
  for (int i = 0; i < W * H; ++i) {
    const uint32_t p = frames[0][size_t(i)];
    const double got[3] = {double((p >> 16) & 255), double((p >> 8) & 255), double(p & 255)};
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(got[k], want[size_t(i * 3 + k)], 3.0) << "pixel " << i % W << "," << i / W << " channel " << k;
    EXPECT_EQ(p >> 24, 255u) << i;
  }
}

TEST(Remap, TableFormsAndStrengths) {
  // A 4 x 2 picture whose words name their own position.
  const std::vector<uint32_t> picture = {0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003,
                                         0xFF000004, 0xFF000005, 0xFF000006, 0xFF000007};
  const uint32_t m = 0xFF000000;  // a marked step of 0
  struct Case {
    const char* what;
    uint32_t form, strength;
    std::vector<uint32_t> table, want;
  } cases[] = {
      {"one running index; unmarked words stay", 0, 255,
       {m | 3, kTransparentWord, m | 2, 0x00123456, m, m | 1, kTransparentWord, m | 0xFFFFFF},
       {0xFF000003, kTransparentWord, 0xFF000005, 0x00123456, 0xFF000005, 0xFF000006,
        kTransparentWord, 0xFF000005}},
      {"strength 0 takes the picture's own word at marked positions", 0, 0,
       {m | 3, kTransparentWord, m | 2, m, m, m, m, m},
       {0xFF000000, kTransparentWord, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005,
        0xFF000006, 0xFF000007}},
      {"rows with a running start", 1, 255,
       {m | 1, m | 1, m, m, m | 4, m | 2, m, m},
       {0xFF000001, 0xFF000002, 0xFF000002, 0xFF000002, 0xFF000005, 0xFF000007, 0xFF000007,
        0xFF000007}},
      {"31-bit steps marked by the top bit", 2, 255,
       {0x80000002, 0x00FFFFFF, 0x80000001, 0x80000000, 0x80000004, 0x7F000000, 0x80000000,
        0x80000001},
       {0xFF000002, 0x00FFFFFF, 0xFF000003, 0xFF000003, 0xFF000006, 0x7F000000, 0xFF000006,
        0xFF000007}},
      {"form 3 is opaque red", 3, 255, {m, m, m, m, m, m, m, m},
       std::vector<uint32_t>(8, 0xFFFF0000)},
  };
  for (Case& c : cases) {
    remap_words(picture.data(), c.table.data(), 4, 2, c.form, c.strength);
    EXPECT_EQ(c.table, c.want) << c.what;
  }
}

TEST_F(RenderFrame, LevelsMarkedForOneEyeShowOnlyInThatEyesPass) {
  constexpr int32_t W = 4, H = 2;
  const uint32_t left_colour = 0xFF00FF00, right_colour = 0xFF0000FF;
  ObjectId left = picture("lefteye", W, H, 43690), right = picture("righteyes", W, H, 43690);
  picture_data(left, std::vector<uint32_t>(W * H, left_colour), W, H);
  picture_data(right, std::vector<uint32_t>(W * H, right_colour), W, H);
  expose(0, {{2, left}});
  expose(1, {{2, right}});
  level(0)->flags |= 0x20;  // left out of the right eye's pass
  level(1)->flags |= 0x40;  // left out of the left eye's pass
  entry(0, 0, 2);
  begin(W, H);
  const struct {
    int32_t stereo_mode;
    uint32_t want;
  } cases[] = {{0, kBackgroundWhite}, {1, left_colour}, {2, right_colour}};
  for (const auto& c : cases) {
    context.stereo_mode = c.stereo_mode;
    if (&c != cases) context.state = kStateRewind;
    run_pictures();
    ASSERT_EQ(shown.size(), size_t(W * H));
    EXPECT_EQ(shown[5], c.want) << "stereo mode " << c.stereo_mode;
  }
}

TEST_F(RenderFrame, SupersampledFramesAreHalvedBackToTheOutputSize) {
  constexpr int32_t W = 8, H = 4;
  std::vector<uint32_t> p(W * H, kTransparentWord);
  for (int i = 0; i < W * H; ++i)
    if (i % W < 3) p[i] = 0xFFC81E1E;
  ObjectId id = picture("super", W, H, 43690);
  picture_data(id, p, W, H);
  expose(0, {{2, id}});
  entry(0, 0, 2);
  begin(W, H);
  context.flags |= kContextNoBackground;
  for (uint32_t super : {kContext2SuperWidth, kContext2SuperWidth | kContext2SuperHeight}) {
    context.flags2 = (context.flags2 & ~(kContext2SuperWidth | kContext2SuperHeight)) | super;
    if (frames) context.state = kStateRewind;
    run_pictures();
    ASSERT_EQ(shown.size(), size_t(W * H)) << super;
    const int64_t factor = (super & kContext2SuperHeight) ? 4 : 2;
    EXPECT_GE(context.work_maps[3].requested, factor * W * H) << "composed at the larger size";
    EXPECT_EQ(shown, raw_of(p, W, H)) << "transparent pixels do not darken the edge, " << super;
  }
}

TEST_F(RenderFrame, ThePickNamesTheTopLayerUnderTheProbePoint) {
  constexpr int32_t W = 8, H = 6;
  std::vector<uint32_t> low(W * H, 0xFF336699), high(W * H, kTransparentWord);
  for (int i = 0; i < W * H; ++i)
    if (i % W >= 4) high[i] = 0xFF000000;
  ObjectId a = picture("lower", W, H, 37449), b = picture("upperone", W, H, 37449);
  picture_data(a, low, W, H);
  picture_data(b, high, W, H);
  expose(0, {{2, a}});
  expose(1, {{2, b}});
  entry(0, 0, 2);
  begin(W, H);
  context.flags2 |= kContext2Pick;
  context.selected_item = 77;
  const struct {
    int32_t x, y, want;
  } cases[] = {{6, 2, 2}, {1, 2, 1}, {-5, 2, 1}};  // the upper layer, the lower one, outside: kept
  for (const auto& c : cases) {
    context.probe_x = c.x;
    context.probe_y = c.y;
    if (frames) context.state = kStateRewind;
    run_pictures();
    EXPECT_EQ(context.selected_item, c.want) << c.x;
  }
}

TEST_F(RenderFrame, FrameBarsAndTheSafeAreaFrame) {
  entry(0, 0, 2);
  for (auto& e : entries) e->flags |= kEntryDisabled;
  const int32_t W = 32, H = 18;
  begin(W, H);
  struct Case {
    uint32_t flags, bar_size;
    int32_t aspect;
    int black_rows, black_columns;  // at each edge
  } cases[] = {
      {kContextBarsAbove, 0, 41943, 0, 0},     // size 0 leaves the frame as it was
      {kContextBarsAbove, 6, 41943, 3, 0},     // half at the top, half at the bottom
      {kContextBarsBeside, 100, 41943, 0, 16}, // larger than the frame: cut to it
  };
  for (const Case& c : cases) {
    context.flags = (context.flags & ~(kContextBarsAbove | kContextBarsBeside)) | c.flags;
    context.bar_size = c.bar_size;
    context.output->aspect = c.aspect;
    ASSERT_EQ(render_frame(&context), STATUS_OK);
    ASSERT_EQ(shown.size(), size_t(W * H));
    EXPECT_EQ(shown[size_t(c.black_rows) * W + W / 2] == 0xFF000000u, c.black_columns >= 16);
    if (c.black_rows) EXPECT_EQ(shown[size_t(c.black_rows - 1) * W + W / 2], 0xFF000000u);
    if (c.black_rows) EXPECT_EQ(shown[size_t(H - c.black_rows) * W + W / 2], 0xFF000000u);
    EXPECT_EQ(shown[size_t(H / 2) * W + W / 2], c.black_columns >= 16 ? 0xFF000000u : kBackgroundWhite);
  }
  // The safe area darkens the margins and keeps the middle clear; nothing on 13 pixels.
  context.flags = (context.flags & ~(kContextBarsAbove | kContextBarsBeside)) | kContextSafeArea;
  context.output->aspect = 41943;
  ASSERT_EQ(render_frame(&context), STATUS_OK);
  const uint32_t wide_edge = shown[size_t(H / 2) * W];
  EXPECT_NE(wide_edge, kBackgroundWhite);
  EXPECT_EQ(shown[size_t(H / 2) * W + W / 2], kBackgroundWhite) << "the middle stays clear";
  EXPECT_NE(shown[size_t(H / 2) * W + 3], kBackgroundWhite) << "16:9 gets 4:3 side margins";
  context.output->head.width = 24;
  context.output->aspect = 37449;
  ASSERT_EQ(render_frame(&context), STATUS_OK);
  EXPECT_NE(shown[size_t(H / 2) * 24], kBackgroundWhite);
  EXPECT_EQ(shown[size_t(H / 2) * 24 + 3], kBackgroundWhite) << "4:3 gets no 4:3 side margins";
  context.output->head.width = 13;
  context.output->head.height = 13;
  ASSERT_EQ(render_frame(&context), STATUS_OK);
  ASSERT_EQ(shown.size(), 169u);
  EXPECT_EQ(shown[0], kBackgroundWhite) << "no safe-area frame on 13 pixels";
}

TEST_F(RenderFrame, NoActiveEntryGivesATransparentFrameWithoutBackground) {
  entry(0, 0, 2);
  begin(4, 4);
  for (auto& e : entries) e->flags |= kEntryDisabled;
  context.flags |= kContextNoBackground;
  EXPECT_EQ(render_frame(&context), STATUS_OK);
  ASSERT_EQ(shown.size(), 16u);
  EXPECT_EQ(shown[5], kTransparentWord);
}

TEST_F(RenderFrame, InfoTextLinesStandAtTheBottomAndTheClapFrameIsBlack) {
  entry(0, 0, 2);
  for (auto& e : entries) e->flags |= kEntryDisabled;
  const int32_t W = 256, H = 192;
  begin(W, H);
  context.output->aspect = 37449;
  context.frame_rate_copy = 6400;
  context.flags |= kContextInfoText;
  const struct {
    uint32_t layout;
    int lines;  // timecode and frame number, or the number alone
  } cases[] = {{1, 2}, {0, 1}};
  for (const auto& c : cases) {
    context.flags2 = (context.flags2 & ~kContext2InfoLayout) | c.layout << 12;
    ASSERT_EQ(render_frame(&context), STATUS_OK);
    ASSERT_EQ(shown.size(), size_t(W * H));
    const int32_t top = H - 9 - 11 * c.lines;
    EXPECT_NE(shown[size_t(top) * W + W / 2], kBackgroundWhite) << c.layout;
    EXPECT_EQ(shown[size_t(top - 1) * W + W / 2], kBackgroundWhite) << c.layout;
    EXPECT_EQ(shown[size_t(H - 8) * W + W / 2], kBackgroundWhite) << c.layout;
  }
  context.flags |= kContextClapFrame | 0x800;
  ASSERT_EQ(render_frame(&context), STATUS_OK);
  EXPECT_EQ(shown[size_t(H / 2) * W + 7], 0xFF000000u);
}

// One picture layer of alpha 192 under a single mask level whose alpha steps 255, 128, 0, 64
// along the row: each mask kind's alpha rule, on transparent pixels so the alpha shows.
TEST_F(RenderFrame, SingleMaskKindsCutThePictureByTheirRules) {
  constexpr int32_t W = 8, H = 2;
  constexpr uint32_t kGroup = 9;
  const uint32_t mask_alpha[4] = {255, 128, 0, 64};
  std::vector<uint32_t> picture_words(W * H, grey(192, 60)), mask_words(W * H);
  for (int i = 0; i < W * H; ++i) {
    const uint32_t m = mask_alpha[(i % W) / 2];
    mask_words[i] = m ? grey(m, 0) : kTransparentWord;
  }
  ObjectId pic = picture("maskedlayer", W, H, 43690), msk = picture("themask", W, H, 43690);
  picture_data(pic, picture_words, W, H);
  picture_data(msk, mask_words, W, H);
  expose(0, {{2, pic}});
  expose(1, {{2, msk}});
  level(0)->groups[0] |= 1u << kGroup;
  level(1)->settings[kLevelOwnGroupByte] = kGroup;
  entry(0, 0, 2);
  begin(W, H);
  context.flags |= kContextNoBackground;
  const struct {
    uint8_t kind;
    uint32_t want[4];  // output alpha under each mask alpha; 0 transparent
  } cases[] = {
      {1, {192, 96, 0, 48}},     // positive: a (m + 1) / 256
      {2, {0, 96, 192, 144}},    // negative: a - (m + 1) a / 256
      {25, {0, 129, 192, 171}},  // separation: (a - m) 256 / (256 - m), nothing where m >= a
  };
  for (const auto& c : cases) {
    level(1)->settings[6] = c.kind;
    if (frames) context.state = kStateRewind;
    run_pictures();
    ASSERT_EQ(shown.size(), size_t(W * H));
    for (int x = 0; x < W; x += 2) {
      const uint32_t got = shown[size_t(W + x)];
      const uint32_t want = c.want[x / 2];
      if (want == 0) {
        EXPECT_EQ(got, kTransparentWord) << "kind " << int(c.kind) << " x " << x;
      } else {
        EXPECT_NEAR(double(alpha(got)), double(want), 1.0) << "kind " << int(c.kind) << " x " << x;
        EXPECT_EQ(channel(got), 60u) << "the colour stays";
      }
    }
  }
}

// An unfocus map (a mask level) and a directional focus level both blur their group's pictures
// where their own picture is opaque and leave them sharp elsewhere.
TEST_F(RenderFrame, UnfocusMapsAndDirectionalFocusBlurWhereTheirPictureIsOpaque) {
  constexpr int32_t W = 32, H = 16;
  constexpr uint32_t kGroup = 11;
  std::vector<uint32_t> stripes(W * H), map(W * H, kTransparentWord);
  for (int i = 0; i < W * H; ++i) {
    stripes[i] = (i % W) % 4 < 2 ? 0xFF000000u : 0xFFFFFFFFu;  // two black, two white columns
    if (i % W < W / 2) map[i] = 0xFF000000;                     // the left half blurs
  }
  ObjectId pic = picture("stripes", W, H, 43690), mp = picture("longerblurmap", W, H, 43690);
  picture_data(pic, stripes, W, H);
  picture_data(mp, map, W, H);
  expose(0, {{2, pic}});
  expose(1, {{2, mp}});
  level(0)->groups[0] |= 1u << kGroup;
  level(1)->settings[kLevelOwnGroupByte] = kGroup;
  entry(0, 0, 2);
  begin(W, H);
  for (uint8_t kind : {3, 23}) {
    level(1)->settings[6] = kind;
    if (frames) context.state = kStateRewind;
    run_pictures();
    ASSERT_EQ(shown.size(), size_t(W * H));
    const int32_t row = H / 2;
    int grey_left = 0;
    for (int x = 2; x < W / 2 - 4; ++x) {
      const uint32_t v = channel(shown[size_t(row * W + x)]);
      if (v > 40 && v < 215) grey_left += 1;
    }
    EXPECT_GT(grey_left, 6) << "kind " << int(kind) << ": the stripes under the map are blurred toward grey";
    for (int x = W / 2 + 4; x < W; ++x)
      EXPECT_NEAR(double(channel(shown[size_t(row * W + x)])), double(channel(stripes[size_t(row * W + x)])), 4.0)
          << "kind " << int(kind) << ": sharp outside the map, x " << x;
    if (kind == 3) EXPECT_TRUE(context.flags & 0x20000) << "the last mask operation recorded as the map blur";
  }
}

// Effect cells of a layer's group reach its colour chain: an Amplify of 1 doubles the channels
// of the left layer, and an Invert cell for alpha makes the right layer's opaque pixels
// see-through.
TEST_F(RenderFrame, GroupEffectsRunTheLayersColourChain) {
  constexpr int32_t W = 4, H = 2;
  constexpr uint32_t kAmplified = 5, kInverted = 6;
  std::vector<uint32_t> left(W * H, kTransparentWord), right(W * H, kTransparentWord);
  for (int i = 0; i < W * H; ++i) (i % W < 2 ? left : right)[i] = 0xFF302010;
  ObjectId a = picture("leftlayer", W, H, 43690), b = picture("rightlayers", W, H, 43690);
  picture_data(a, left, W, H);
  picture_data(b, right, W, H);
  expose(0, {{2, a}});
  expose(1, {{2, b}});
  expose(2, {{2, effect_cell(0x56, 1, 1, kAmplified)}});
  expose(3, {{2, effect_cell(0x5F, 2, 0x08, kInverted)}});
  level(0)->groups[0] |= 1u << kAmplified;
  level(1)->groups[0] |= 1u << kInverted;
  entry(0, 0, 2);
  begin(W, H);
  run_pictures();
  ASSERT_EQ(shown.size(), size_t(W * H));
  EXPECT_EQ(shown[4], 0xFF604020u) << "amplify multiplies by level + 1";
  EXPECT_EQ(shown[7], kBackgroundWhite) << "inverted alpha: the opaque layer is gone";
}

// Grey conversion of the finished frame: one channel kept whole and the other two at half of it,
// or the luma in all three.
TEST_F(RenderFrame, GreyConversionOfTheFrame) {
  constexpr int32_t W = 4, H = 2;
  uniform_layer("colourful", W, H, 0xFFC82850, 2);
  const struct {
    uint32_t channel;
    uint32_t want;  // 0: grey of any value
  } cases[] = {{0, 0xFFC82850}, {2, 0xFFC86464}, {3, 0xFF142814}, {4, 0xFF282850}, {1, 0}};
  for (const auto& c : cases) {
    context.flags2 = (context.flags2 & ~kContext2GreyChannel) | c.channel << 25;
    if (frames) context.state = kStateRewind;
    run_pictures();
    ASSERT_EQ(shown.size(), size_t(W * H));
    const uint32_t p = shown[5];
    if (c.want) {
      EXPECT_EQ(p, c.want) << "channel " << c.channel;
    } else {
      EXPECT_EQ((p >> 16) & 255, p & 255) << "luma";
      EXPECT_EQ((p >> 8) & 255, p & 255) << "luma";
      EXPECT_GT(p & 255, 0x28u);
      EXPECT_LT(p & 255, 0xC8u);
    }
  }
}

// A pixel map that cannot be had stops the frame with 1000 and the context marked; the device
// is not handed a half-drawn frame, and the next frame of a size that fits is composed whole.
TEST_F(RenderFrame, AMapThatCannotBeReservedStopsTheFrame) {
  constexpr int32_t W = 8, H = 4;
  uniform_layer("memorylayer", W, H, 0xFF203040, 2);
  run_pictures();
  ASSERT_EQ(frames, 1);
  shown.clear();
  // 2^40 pixels: no heap gives that.
  context.output->head.width = 1 << 20;
  context.output->head.height = 1 << 20;
  EXPECT_EQ(render_frame(&context), STATUS_NO_MEMORY);
  EXPECT_TRUE(context.flags & kContextOutOfMemory);
  EXPECT_EQ(frames, 1) << "nothing handed to the device";
  EXPECT_TRUE(shown.empty());
  context.output->head.width = W;
  context.output->head.height = H;
  context.flags &= ~kContextOutOfMemory;
  EXPECT_EQ(render_frame(&context), STATUS_OK);
  ASSERT_EQ(shown.size(), size_t(W * H));
  EXPECT_EQ(shown[5], 0xFF203040u);
}

// The waveform strip: a loud frame fills the bar to both edges of the strip, silence
// leaves one dark column in the middle.
TEST_F(RenderFrame, TheWaveformStripShowsTheFramesSound) {
  constexpr uint32_t kRate = 22050;
  Samples loud(kRate), quiet(kRate, 0);
  for (uint32_t i = 0; i < kRate; ++i) loud[i] = (i / 20) % 2 ? 30000 : -30000;
  ObjectId noisy = sound("noisy", {loud}, kRate), silent = sound("silence", {quiet}, kRate);
  expose(0, {{2, noisy}, {2, silent}});
  entry(0, 0, 4);
  begin(64, 48);
  context.flags |= kContextWaveform;
  constexpr int32_t W = 64, hw = 4, row = 24;
  auto dark = [&](int32_t x) { return channel(shown[size_t(row * W + x)]) < 128; };
  run_pictures(1);
  ASSERT_EQ(shown.size(), size_t(W * 48));
  EXPECT_TRUE(dark(0)) << "loud: the bar reaches the strip's left edge";
  EXPECT_TRUE(dark(2 * hw));
  EXPECT_FALSE(dark(2 * hw + 2)) << "nothing right of the strip";
  shown.clear();
  ASSERT_EQ(run_pictures(1), STATUS_CONTINUE);  // the silent exposure
  ASSERT_EQ(shown.size(), size_t(W * 48));
  EXPECT_FALSE(dark(0));
  EXPECT_TRUE(dark(hw)) << "silence: one dark column";
  EXPECT_FALSE(dark(hw + 1));
}

// A remap item placed over the frame: its table (a running index starting at 1) moves every
// pixel of its group's picture one place to the left. An Unfocus map of the item's groups
// weights the remap per pixel: where the map is empty, or where no map could be drawn (opacity
// 0), each pixel keeps its own word.
TEST_F(RenderFrame, ARemapItemMovesPixelsThroughItsTable) {
  constexpr int32_t W = 8, H = 2;
  constexpr uint32_t kGroup = 3, kMapGroup = 4;
  std::vector<uint32_t> ramp(W * H), half(W * H, kTransparentWord);
  for (int i = 0; i < W * H; ++i) ramp[i] = 0xFF000000u | uint32_t(i * 10) << 8;
  for (int i = 0; i < W * H; ++i)
    if (i % W < W / 2) half[i] = 0xFF000000;
  ObjectId pic = picture("ramp", W, H, 43690), remap = remap_item("remaptable", W, H);
  ObjectId map = picture("unfocusedhalf", W, H, 43690);
  picture_data(pic, ramp, W, H);
  picture_data(map, half, W, H);
  expose(0, {{2, pic}});
  expose(1, {{2, remap | uint32_t(kGroup)}});
  level(0)->groups[0] |= 1u << kGroup;
  level(1)->groups[0] |= 1u << kMapGroup;
  level(2)->settings[kLevelOwnGroupByte] = kMapGroup;
  expose(2, {{2, map}});
  entry(0, 0, 2);
  begin(W, H);
  enum { kNoMap, kHalfMap, kEmptyMap };
  for (int with : {kNoMap, kHalfMap, kEmptyMap}) {
    level(2)->settings[6] = with == kNoMap ? 0 : 3;  // an invisible plain level, or the map
    for (ColumnLayer* layer = entries[0]->layers; layer; layer = layer->next)
      if (layer->level == level(2)) layer->opacity = with == kHalfMap ? 255 : 0;
    if (with != kNoMap) context.state = kStateRewind;
    run_pictures();
    ASSERT_EQ(shown.size(), size_t(W * H));
    for (int i = 0; i < W * H - 1; ++i) {
      const bool moved = with == kNoMap || (with == kHalfMap && i % W < W / 2);
      EXPECT_EQ(shown[size_t(i)], ramp[size_t(moved ? i + 1 : i)]) << "case " << with << " pixel " << i;
    }
  }
}

// A picture of two sublayers, white under black at half alpha, put together as a layer (the
// black laid over the white: grey) and as a mask or strength picture (the alphas only added:
// the first sublayer's white kept); a blend kind 1 sublayer is laid over in linear light.
TEST_F(RenderFrame, SublayersAreLaidOverOrOnlyAddTheirAlphas) {
  constexpr int32_t W = 4, H = 2;
  ObjectId pic = picture("twosublayers", W, H, 43690);
  picture_data(pic, std::vector<uint32_t>(W * H, 0xFFFFFFFF), W, H, 0);
  store_picture_data(pic, std::vector<uint32_t>(W * H, 0x80000000), W, H, uint8_t(1 << 3 | 1));
  expose(0, {{2, pic}});
  level(0)->settings[10] = 0x88;  // no self-mask
  entry(0, 0, 2);
  begin(W, H);
  run_pictures();
  ColumnLayer* layer = entries[0]->layers;
  AttributeRecord* item = object_head(layer->item);
  const struct Case {
    const char* what;
    uint32_t flags;
    uint32_t want;
  } cases[] = {{"laid over in linear light", 0, 0xFFB4B4B4}, {"alphas added", kDecodeAccumulate, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> out(W * H);
    PixelMap scratch;
    pixmap_init(&scratch);
    bool drawn = false;
    ASSERT_EQ(layer_picture_decode(&context, entries[0].get(), layer, item, item->next, out.data(), &scratch, W,
                                   H, nullptr, c.flags, &drawn),
              STATUS_OK);
    pixmap_release(&scratch);
    ASSERT_TRUE(drawn);
    expand_runs(out.data(), W, H);
    for (int i = 0; i < W * H; ++i) {
      EXPECT_EQ(alpha(out[size_t(i)]), 255u) << i;
      EXPECT_NEAR(double(channel(out[size_t(i)])), double(channel(c.want)), 3.0) << std::hex << out[size_t(i)];
    }
  }
}

// A remap table takes the alpha values of its groups before it is read: with Invert A (frames
// 2-3) its opaque steps become transparent words that are no steps and are kept, so the picture
// is gone where the table lies; without it (frames 0-1) every pixel moves one place left.
TEST_F(RenderFrame, ARemapTableTakesTheAlphaValuesOfItsGroups) {
  constexpr int32_t W = 8, H = 2;
  constexpr uint32_t kGroup = 3, kInvertGroup = 5;
  std::vector<uint32_t> ramp(W * H);
  for (int i = 0; i < W * H; ++i) ramp[i] = 0xFF000000u | uint32_t(i * 10) << 8;
  ObjectId pic = picture("ramp", W, H, 43690), remap = remap_item("remaptable", W, H);
  picture_data(pic, ramp, W, H);
  expose(0, {{4, pic}});
  expose(1, {{4, remap | uint32_t(kGroup)}});
  expose(2, {{2, 0}, {2, effect_cell(0x5F, 2, 0x08, kInvertGroup)}});  // Invert A
  level(0)->groups[0] |= 1u << kGroup;
  level(1)->groups[0] |= 1u << kInvertGroup;
  entry(0, 0, 4);
  begin(W, H);
  context.flags |= kContextNoBackground;
  const std::vector<std::vector<uint32_t>> seen = every_picture();
  ASSERT_EQ(seen.size(), 2u);
  for (int i = 0; i < W * H - 1; ++i) {
    EXPECT_EQ(seen[0][size_t(i)], ramp[size_t(i + 1)]) << "moved, pixel " << i;
    EXPECT_EQ(alpha(seen[1][size_t(i)]), 0u) << "inverted table, pixel " << i;
  }
}

// A positive mask in a remap item's group is carried into the frame through the remap: its
// table moves every pixel one place to the left, so the mask's edge and the visible part of the
// masked picture end one column earlier (frames 0-1); a mask outside the group keeps its edge
// (frames 2-3).
TEST_F(RenderFrame, AMaskLevelOfARemapGroupIsRemapped) {
  constexpr int32_t W = 8, H = 2;
  constexpr uint32_t kMaskGroup = 3, kPathGroup = 4;
  std::vector<uint32_t> left(W * H, kTransparentWord);
  for (int i = 0; i < W * H; ++i)
    if (i % W < W / 2) left[i] = 0xFF000000;
  ObjectId pic = picture("opaquepicture", W, H, 43690), mask = picture("lefthalfmask", W, H, 43690);
  ObjectId remap = remap_item("remaptable", W, H);
  picture_data(pic, std::vector<uint32_t>(W * H, 0xFF20A040), W, H);
  picture_data(mask, left, W, H);
  expose(0, {{4, pic}});
  expose(1, {{4, mask}});
  expose(2, {{2, remap | uint32_t(kPathGroup)}, {2, remap | uint32_t(kPathGroup + 1)}});
  level(0)->groups[0] |= 1u << kMaskGroup;
  level(1)->settings[6] = 1;  // positive mask
  level(1)->settings[kLevelOwnGroupByte] = kMaskGroup;
  level(1)->groups[0] |= 1u << kPathGroup;
  entry(0, 0, 4);
  begin(W, H);
  context.flags |= kContextNoBackground;
  const std::vector<std::vector<uint32_t>> seen = every_picture();
  ASSERT_EQ(seen.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    const int edge = k == 0 ? W / 2 - 1 : W / 2;  // the first hidden column
    for (int x = 0; x < W; ++x)
      EXPECT_EQ(alpha(seen[k][size_t(W + x)]), x < edge ? 255u : 0u) << "frames " << 2 * k << " column " << x;
  }
}

// The clap frame's slate: "Scene:" with one name for one entry, "Scenes:" with the first and
// the last names for several; the range as the step stores it (from 1); drawn with its borders
// and ramps.
TEST_F(RenderFrame, TheClapFrameSlateNamesTheScenesAndTheRange) {
  const bool load = !base_text_by_id(12450);
  if (load) {
    charmap_init(charmap_main());
    charmap_finish_order(charmap_main());
    ASSERT_EQ(texts_load(text_set_base(), kBaseKeyTable, kBaseTextTable, 0), STATUS_OK);
  }
  entry(0, 0, 2);
  begin(256, 192);
  context.range_first = 10;
  context.range_end = 20;
  const std::string scene_name = xsheet->scene->name ? xsheet->scene->name : "?";
  std::string lines[4];
  clap_frame_texts(&context, 40, lines);
  EXPECT_EQ(lines[0].rfind("Movie:  ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], ("Scene:  " + scene_name).substr(0, 40));
  EXPECT_EQ(lines[2].rfind("X-sheet: ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "Range:  10 - 20");
  entry(2, 0, 2);
  entry(4, 0, 2);
  clap_frame_texts(&context, 200, lines);
  EXPECT_EQ(lines[1], "Scenes: '" + scene_name + "' - '" + scene_name + "'");
  clap_frame_texts(&context, 6, lines);
  EXPECT_EQ(lines[3], "Range:") << "cut to the characters that fit";

  context.flags |= kContextClapFrame;
  context.output->aspect = 37449;
  ASSERT_EQ(render_frame(&context), STATUS_OK);
  ASSERT_EQ(shown.size(), size_t(256 * 192));
  EXPECT_EQ(shown[0], 0xFF000000u) << "black outer border";
  EXPECT_EQ(shown[3 * 256 + 128], 0xFFFFFFFFu) << "white inner line";
  int coloured = 0;
  for (uint32_t p : shown) coloured += ((p >> 16) & 255) != (p & 255);
  EXPECT_GT(coloured, 100) << "the hue ramp";
  if (load) text_set_release(text_set_base());
}

// Frames of the frame cache are shown instead of being composed: a key frame kept unpacked,
// then a delta frame against it, each held until the frame its record names. The entries are
// still walked for the frame-contents lists, and the walk draws nothing into the shown frame.
TEST_F(RenderFrame, PreRenderedFramesComeFromTheFrameCache) {
  constexpr int32_t W = 8, H = 4;
  uniform_layer("composedlayer", W, H, 0xFFFF0000, 4);
  auto record = [&](const std::vector<uint32_t>& words, int64_t n, uint32_t flags, uint32_t key, uint32_t end,
                    MemHandle* handle) {
    auto* r = static_cast<uint32_t*>(mem4_alloc(uint64_t(4 * (5 + n)), handle));
    r[0] = 0, r[1] = key, r[2] = uint32_t(n) | flags, r[3] = end, r[4] = uint32_t(W) << 16 | H;
    std::memcpy(r + 5, words.data(), size_t(n) * 4);
    return r;
  };
  std::vector<uint32_t> key(W * H, 0xFF0000FF), reference(W * H), delta(W * H, 0xFF0000FF);
  for (int i = 0; i < W; ++i) delta[size_t(W + i)] = 0xFF00FF00;  // the second row changes
  compress_runs(key.data(), W, H);
  runs_copy(key.data(), reference.data(), W, H);
  const int64_t key_words = runs_pack(key.data(), W, H);
  compress_runs(delta.data(), W, H);
  runs_diff_mark(delta.data(), reference.data(), W, H);
  const int64_t delta_words = runs_pack(delta.data(), W, H);
  MemHandle key_handle = 0, delta_handle = 0;
  uint32_t* first = record(key, key_words, 0x40000000, 0, 2, &key_handle);
  record(delta, delta_words, 0x10000000, key_handle, 4, &delta_handle);
  first[0] = delta_handle;
  context.frame_cache = key_handle;
  const char* names[4] = {};
  context.layer_names = names;
  context.layer_list_capacity = 4;
  std::vector<std::vector<uint32_t>> seen;
  auto frame_seen = [&] {
    seen.push_back(shown);
    shown.clear();
    EXPECT_STREQ(names[1], "composedlayer") << "frame " << seen.size();
    std::vector<uint32_t> frame(W * H);
    runs_copy(context.work_maps[3].buffer, frame.data(), W, H);
    expand_runs(frame.data(), W, H);
    EXPECT_EQ(frame, seen.back()) << "the frame map still holds the shown frame";
    names[1] = nullptr;
  };
  Status status;
  while ((status = compositor_step(&context)) == STATUS_CONTINUE) {
    if (!shown.empty()) frame_seen();
  }
  if (!shown.empty()) frame_seen();
  ASSERT_EQ(seen.size(), 2u) << "one picture a record, held over its frames";
  EXPECT_EQ(seen[0], std::vector<uint32_t>(W * H, 0xFF0000FF)) << "the key frame";
  EXPECT_EQ(seen[1][size_t(W + 3)], 0xFF00FF00u) << "the delta frame's changed row";
  EXPECT_EQ(seen[1][size_t(2 * W + 3)], 0xFF0000FFu) << "rows taken from the key frame";
  mem4_chain_free(&context.frame_cache);
}

// A Repeat layer takes the frame composed so far as its picture and goes on like a picture
// layer: its Add blend doubles the frame (frames 0-1), and a Fade of its group halves what it
// adds (frames 2-3). Over an empty frame it draws nothing (frames 4-5).
TEST_F(RenderFrame, ARepeatLayerIsTheFrameSoFarWithItsOwnEffects) {
  constexpr int32_t W = 8, H = 4;
  constexpr uint32_t kGroup = 6;
  ObjectId pic = picture("repeatedbase", W, H, 43690);
  picture_data(pic, std::vector<uint32_t>(W * H, 0xFF404040), W, H);
  expose(0, {{4, pic}, {2, 0}});
  expose(1, {{6, effect_cell(0x5F, 8, 0, kGroup)}});  // Repeat
  expose(2, {{2, effect_cell(0x40, 255, 255, kGroup)}, {4, effect_cell(0x40, 128, 128, kGroup)}});
  level(1)->settings[6] = 7;  // Add
  level(1)->groups[0] |= 1u << kGroup;
  entry(0, 0, 6);
  begin(W, H);
  context.flags |= kContextNoBackground;
  const std::vector<std::vector<uint32_t>> seen = every_picture();
  ASSERT_EQ(seen.size(), 3u);
  const uint32_t want[3] = {0xFF808080, 0xFF606060, kTransparentWord};
  for (size_t k = 0; k < 3; ++k) {
    ASSERT_EQ(seen[k].size(), size_t(W * H));
    for (int i = 0; i < W * H; i += 5) {
      const uint32_t p = seen[k][size_t(i)];
      EXPECT_EQ(alpha(p), alpha(want[k])) << "frames " << 2 * k << " pixel " << i;
      EXPECT_NEAR(double(channel(p)), double(channel(want[k])), 2.0) << "frames " << 2 * k << std::hex << " " << p;
    }
  }
}

// With the view at half size every layer is placed by it, the Repeat layer too: the frame so
// far (the base at half size in the middle) is shrunk once more into the middle and added there.
TEST_F(RenderFrame, AViewedRepeatLayerIsPlacedByTheView) {
  constexpr int32_t W = 16, H = 8;
  ObjectId pic = picture("viewedbase", W, H, 43690);
  picture_data(pic, std::vector<uint32_t>(W * H, 0xFF404040), W, H);
  expose(0, {{2, pic}});
  expose(1, {{2, effect_cell(0x5F, 8, 0, 6)}});  // Repeat
  level(1)->settings[6] = 7;                      // Add
  entry(0, 0, 2);
  begin(W, H);
  context.view_values = {0, 0, 0, 0.5};
  context.flags |= kContextViewValues | kContextNoBackground;
  column_layers_geometry_setup(&context, entries[0].get());
  run_pictures();
  ASSERT_EQ(shown.size(), size_t(W * H));
  auto at = [&](int x, int y) { return shown[size_t(y * W + x)]; };
  EXPECT_NEAR(double(channel(at(8, 4))), 128.0, 4.0) << "the base doubled in the middle";
  EXPECT_NEAR(double(channel(at(4, 4))), 64.0, 8.0) << "the base alone at its edge";
  EXPECT_EQ(alpha(at(8, 4)), 255u);
  EXPECT_EQ(alpha(at(1, 1)), 0u) << "outside the base";
}

// A picture much larger than the frame is decoded already at the frame's size: no work map holds
// it at its own size, and its halves land where they belong.
TEST_F(RenderFrame, APictureMuchLargerThanTheFrameIsDecodedReduced) {
  constexpr int32_t PW = 1000, PH = 500, W = 180, H = 90;
  std::vector<uint32_t> halves(size_t(PW) * PH);
  for (size_t i = 0; i < halves.size(); ++i) halves[i] = int32_t(i % PW) < PW / 2 ? 0xFFFF0000u : 0xFF0000FFu;
  ObjectId pic = picture("largepicture", PW, PH, 43690);
  picture_data(pic, halves, PW, PH);
  expose(0, {{2, pic}});
  level(0)->settings[6] = 16;  // multiply: composed through the work maps
  entry(0, 0, 2);
  begin(W, H);
  run_pictures();
  ASSERT_EQ(shown.size(), size_t(W * H));
  EXPECT_EQ(context.work_maps[1].requested, int64_t(W) * H) << "decoded at the frame's size";
  EXPECT_EQ(shown[size_t(H / 2 * W + 10)], 0xFFFF0000u);
  EXPECT_EQ(shown[size_t(H / 2 * W + W - 10)], 0xFF0000FFu);
}

// A square picture fitted into a frame of square pixels twice as wide as high covers the middle
// half of it; much larger than that, it is decoded at twice the columns it covers and the
// frame's height, then resampled into place.
TEST_F(RenderFrame, AFittedPictureOfAnotherAspectIsDecodedReduced) {
  constexpr int32_t PW = 1000, PH = 1000, W = 180, H = 90;
  std::vector<uint32_t> halves(size_t(PW) * PH);
  for (size_t i = 0; i < halves.size(); ++i) halves[i] = int32_t(i % PW) < PW / 2 ? 0xFFFF0000u : 0xFF0000FFu;
  ObjectId pic = picture("squarepicture", PW, PH, 32768);
  picture_data(pic, halves, PW, PH);
  expose(0, {{2, pic}});
  format(W, H, 43690, 25 * 256);
  entry(0, 0, 2);
  begin(W, H);
  context.flags |= kContextNoBackground;
  run_pictures();
  ASSERT_EQ(shown.size(), size_t(W * H));
  EXPECT_EQ(context.work_maps[1].requested, int64_t(2 * W / 2) * H) << "twice the 90 columns it covers";
  const size_t row = size_t(H / 2 * W);
  EXPECT_EQ(alpha(shown[row + 10]), 0u) << "left of the picture";
  EXPECT_EQ(shown[row + W / 4 + 10], 0xFFFF0000u);
  EXPECT_EQ(shown[row + 3 * W / 4 - 10], 0xFF0000FFu);
  EXPECT_EQ(alpha(shown[row + W - 10]), 0u) << "right of the picture";
}

// A mask picture much larger than the frame is decoded already reduced too, straight into the
// mask map: the mask's work map never holds it at its own size, and its opaque left half keeps
// the left half of the masked picture.
TEST_F(RenderFrame, AMaskPictureMuchLargerThanTheFrameIsDecodedReduced) {
  constexpr int32_t PW = 1000, PH = 500, W = 180, H = 90;
  constexpr uint32_t kMaskGroup = 3;
  std::vector<uint32_t> left(size_t(PW) * PH, kTransparentWord);
  for (size_t i = 0; i < left.size(); ++i)
    if (int32_t(i % PW) < PW / 2) left[i] = 0xFF000000u;
  ObjectId pic = picture("maskedpicture", W, H, 43690), mask = picture("largemask", PW, PH, 43690);
  picture_data(pic, std::vector<uint32_t>(size_t(W) * H, 0xFF20A040), W, H);
  picture_data(mask, left, PW, PH);
  expose(0, {{2, pic}});
  expose(1, {{2, mask}});
  level(0)->groups[0] |= 1u << kMaskGroup;
  level(1)->settings[6] = 1;  // positive mask
  level(1)->settings[kLevelOwnGroupByte] = kMaskGroup;
  entry(0, 0, 2);
  begin(W, H);
  context.flags |= kContextNoBackground;
  run_pictures();
  ASSERT_EQ(shown.size(), size_t(W * H));
  EXPECT_LT(context.work_maps[5].requested, int64_t(PW) * PH) << "never decoded at its own size";
  EXPECT_EQ(shown[size_t(H / 2 * W + 10)], 0xFF20A040u);
  EXPECT_EQ(alpha(shown[size_t(H / 2 * W + W - 10)]), 0u);
}

// Self-mask mode 0 multiplies the layer by its mask sublayer, for a layer that takes its alpha
// from a colour channel: the red halved by a grey mask then gives half the alpha.
TEST_F(RenderFrame, SelfMaskModeZeroMultipliesALayerWhoseAlphaComesFromAChannel) {
  constexpr int32_t W = 4, H = 2;
  constexpr uint32_t kGroup = 7;
  ObjectId pic = picture("twosublayers", W, H, 43690);
  picture_data(pic, std::vector<uint32_t>(W * H, 0xFFFF0000), W, H, 0);
  picture_data(pic, std::vector<uint32_t>(W * H, 0xFF808080), W, H, 1);
  expose(0, {{2, pic}});
  expose(1, {{2, effect_cell(0x5F, 3, 0x04, kGroup)}});  // alpha from red
  level(0)->groups[0] |= 1u << kGroup;
  level(0)->settings[10] = 0x01;  // self-mask mode 0 with sublayer 1 as the mask
  entry(0, 0, 2);
  begin(W, H);
  run_pictures();
  ASSERT_EQ(shown.size(), size_t(W * H));
  const uint32_t p = shown[5];
  EXPECT_NEAR(double((p >> 16) & 255), 191.0, 3.0) << std::hex << p;
  EXPECT_NEAR(double((p >> 8) & 255), 127.0, 3.0) << std::hex << p;
}

// A plain first layer of the frame's size is decoded straight into the frame: no work map holds
// its picture.
TEST_F(RenderFrame, APlainFirstLayerIsDecodedStraightIntoTheFrame) {
  uniform_layer("plainlayer", 8, 4, 0xFF405060, 2);
  run_pictures();
  ASSERT_EQ(shown.size(), 32u);
  EXPECT_EQ(shown[9], 0xFF405060u);
  EXPECT_EQ(context.work_maps[0].buffer, nullptr);
  EXPECT_EQ(context.work_maps[1].buffer, nullptr);
}

// A mask level holds a use of its full picture by the same rule as a layer: when exactly one
// of its keep bit and the full-picture flag of the context is set; with both set it draws from
// the proxy chain and drops the use it held of this picture. The first frame (flag set, bit
// clear) took a use; the cases follow one another.
TEST_F(RenderFrame, AMaskLevelHoldsItsFullPictureByTheLayersRule) {
  constexpr int32_t W = 4, H = 2;
  constexpr uint32_t kGroup = 3;
  ObjectId pic = picture("maskedpicture", W, H, 43690), mask = picture("heldmask", W, H, 43690);
  picture_data(pic, std::vector<uint32_t>(W * H, 0xFF102030), W, H);
  picture_data(mask, std::vector<uint32_t>(W * H, 0xFF000000), W, H);
  expose(0, {{4, pic}});
  expose(1, {{4, mask}});
  level(0)->groups[0] |= 1u << kGroup;
  level(1)->settings[6] = 1;  // positive mask
  level(1)->settings[kLevelOwnGroupByte] = kGroup;
  entry(0, 0, 4);
  begin(W, H);
  next_picture();
  ColumnLayer* mask_layer = entries[0]->layers->next;
  struct Case {
    uint32_t keep;
    bool full_pictures;
    bool held;
  } cases[] = {{1, true, false}, {0, false, false}, {1, false, true}, {0, true, true}, {1, true, false}};
  for (const Case& c : cases) {
    mask_layer->keep_picture = c.keep;
    context.flags = c.full_pictures ? context.flags | kContextSwapProxies : context.flags & ~kContextSwapProxies;
    context.state = kStateRewind;
    shown.clear();
    next_picture();
    ASSERT_EQ(shown.size(), size_t(W * H));
    EXPECT_EQ(shown[0], 0xFF102030u);
    EXPECT_EQ(mask_layer->held_picture, c.held ? mask : 0u) << c.keep << " " << c.full_pictures;
  }
}

// Plain layers laid onto the frame in bands of rows, each band decoding its own rows from
// points kept from an earlier decode (the first layer straight into the frame and onto the
// background), give the frame one thread gives: on the render that
// records the points and on later ones, with rows repeated in both pictures around the cuts,
// and after a picture's data was rewritten in place at the same address and size with its
// shapes moved (points of the old data would put the new rows in the wrong places).
TEST_F(RenderFrame, PlainLayersComposedInBandsGiveTheFrameOfOneThread) {
  constexpr int32_t W = 160, H = 120;
  auto drawing = [&](uint32_t seed, int32_t shift) {
    std::vector<uint32_t> p(size_t(W * H), kTransparentWord);
    std::mt19937 rng(seed);
    for (int s = 0; s < 4; ++s) {
      const int32_t cx = 20 + int32_t(rng() % 120), cy = 20 + int32_t(rng() % 50);
      const int32_t rx = 8 + int32_t(rng() % 30), ry = 6 + int32_t(rng() % 20);
      const uint32_t fill = (s % 2 ? 0x90000000u : 0xFF000000u) | (rng() & 0xFFFFFF);
      for (int32_t y = std::max(0, cy - ry); y < std::min(H - shift, cy + ry); ++y) {
        // Rows in threes share their width, so both pictures hold repeated rows.
        const double dy = double(y - y % 3 - cy) / ry;
        const int32_t half = int32_t(rx * std::sqrt(std::max(0.0, 1 - dy * dy)));
        for (int32_t x = std::max(0, cx - half); x < std::min(W, cx + half); ++x)
          p[size_t((y + shift) * W + x)] = x < cx - half + 2 ? 0xFF101010u : fill;
      }
    }
    return p;
  };
  std::vector<ObjectId> ids;
  const char* names[] = {"base", "second", "third", "fourth"};
  for (int l = 0; l < 4; ++l) {
    ids.push_back(picture(names[l], W, H, 37449));
    picture_data(ids.back(), drawing(uint32_t(40 + l), 0), W, H);
    expose(l, {{4, ids.back()}});
  }
  entry(0, 0, 4);
  begin(W, H);
  auto render = [&](int threads) {
    Threads scope(threads);
    shown.clear();
    EXPECT_EQ(render_frame(&context), STATUS_OK);
    return shown;
  };
  {
    Threads scope(1);
    ASSERT_EQ(next_picture(), STATUS_CONTINUE);
  }
  const std::vector<uint32_t> serial = render(1);
  ASSERT_EQ(serial.size(), size_t(W * H));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(render(8), serial) << "render " << i << " on 8 threads";

  const std::vector<uint32_t> moved = stored_picture(drawing(42, 9), W, H);
  AttributeRecord* record = data_record(ids[2]);
  ASSERT_EQ(moved.size() * 4, record->size) << "the moved shapes store in as many words";
  std::memcpy(attribute_data(record), moved.data(), record->size);
  const std::vector<uint32_t> changed = render(1);
  EXPECT_NE(changed, serial);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(render(8), changed) << "render " << i << " after the change";
}
