// Frames drawn through the render slot: the callback's answers for entries without layers or
// pictures, the first layer of an empty frame, the golden frame of a scene of five levels (a
// blurred level, a matted level under a positive mask column, a multiply level) and a fade to a
// second entry, rendered through the compositor with the 16-bit renderer installed and compared
// with an independent numpy model, identical with 1 and 8 threads; groups of "Compose levels
// together" layers, a repeat layer, the context's pending layer list, a masked layer after an
// earlier shortage, damaged pictures, Shadow levels, and the 16-bit frame's interlace filter and
// stereo grain, given after the eyes are joined.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compositor/frame_prepare.h"
#include "compositor/pass_flags.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "raster/interlace_filter.h"
#include "renderer/frame_pipeline.h"
#include "renderer/grain_noise.h"
#include "renderer/interlace_filter.h"
#include "renderer/pixel16.h"
#include "renderer/render_frame.h"
#include "renderer/render_slot.h"
#include "scene/movie_record.h"
#include "tests/compositor/render_fixture.h"
#include "tests/renderer/model_scripts.h"
#include "tests/support/numpy_models.h"
#include "tests/support/thread_count.h"

namespace {

using Words = std::vector<uint32_t>;
constexpr uint32_t kClear = 0x0000FFFF;

class SlotFrame : public RenderFrame {
 public:
  // Appends the raw picture to the item as the picture data record of the sublayer.
  void sublayer(ObjectId id, Words raw, int32_t w, int32_t h, uint8_t number = 0) {
    picture_data(id, std::move(raw), w, h, number);
  }
  void render_start(int32_t w, int32_t h) {
    begin(w, h);
    render_callback_install(&context);
  }
  void TearDown() override {
    if (context_live) render_callback_remove(&context, 1);
    CompositorTest::TearDown();
  }
  // A fresh document and context for the next case of a table.
  void next_case() {
    TearDown();
    context_live = false;
    entries.clear();
    SetUp();
  }
  // One call of the slot function for `entry` (the first entry when null) into a transparent
  // w x h target; answers the pass flags and leaves the frame drawn in `frame`.
  uint32_t slot_draw(int32_t w, int32_t h, uint32_t background, uint32_t pass_flags, std::vector<Pixel16>* frame,
                     CompositorEntry* entry = nullptr) {
    const int64_t n = int64_t(w) * h;
    PixelMap target;
    pixmap_init(&target);
    target.requested = 2 * n;
    auto* pixels = reinterpret_cast<Pixel16*>(pixmap_reserve(&target));
    if (!pixels) {
      ADD_FAILURE() << "no target";
      return 0;
    }
    std::fill_n(pixels, n, Pixel16{0, 0, 0, 0});
    const uint32_t flags = render_frame_callback(&context, entry ? entry : entries[0].get(), &target, background, w,
                                                 h, 37449, pass_flags, -1, 0x60);
    // The slot may hand the frame over in another buffer (the base map exchanged with the target).
    const auto* drawn = reinterpret_cast<const Pixel16*>(target.buffer);
    frame->assign(drawn, drawn + n);
    pixmap_release(&target);
    return flags;
  }
};

TEST_F(SlotFrame, AnswersWithoutLayersOrPictures) {
  entry(0, 0, 4);
  render_start(8, 6);
  CompositorEntry* e = entries[0].get();
  ASSERT_NE(e->layers, nullptr) << "the fixture's eight levels are shown";
  std::vector<Pixel16> frame;
  // No layer list at all: the flags come back unchanged.
  CompositorEntry bare{};
  EXPECT_EQ(slot_draw(8, 6, 0, 0x40, &frame, &bare), 0x40u);
  // Layers that show no picture: the frame stays empty, the frame blur is asked for unless an
  // earlier entry's frame is held.
  EXPECT_EQ(slot_draw(8, 6, 0, 0, &frame, e), kPassFrameBlur);
  EXPECT_EQ(slot_draw(8, 6, 0, kPassFrameHolds, &frame, e), kPassFrameHolds | kPassNoFrameBlur);
}

TEST_F(SlotFrame, AMultiplyLayerFirstNeedsABackground) {
  constexpr int32_t W = 8, H = 6;
  const ObjectId id = picture("m", W, H, 37449);
  sublayer(id, Words(W * H, 0xFF808080), W, H);
  expose(0, {{4, id}});
  level(0)->settings[6] = 16;  // multiply
  entry(0, 0, 4);
  render_start(W, H);
  frame_layers_prepare(&context, 1);
  std::vector<Pixel16> pixels;
  // Transparent background: there is nothing to multiply, the layer is not drawn.
  EXPECT_FALSE(slot_draw(W, H, 0, 0, &pixels) & kPassTargetFilled);
  // An opaque background: the layer is copied and the background multiplied in under it.
  EXPECT_TRUE(slot_draw(W, H, 0xFFFF0000, 0, &pixels) & kPassTargetFilled);
  EXPECT_EQ(pixels[0].a, 65535);
  EXPECT_NEAR(pixels[0].r, 0x80 * 257, 300);
  EXPECT_EQ(pixels[0].g, 0);
}

std::string words_json(const Words& words) { return json_list(words); }

TEST_F(SlotFrame, GoldenFrameMatchesTheModelWithAnyThreadCount) {
  constexpr int32_t W = 32, H = 24;
  constexpr uint32_t kShare = 32768;
  Words base(W * H), soft(W * H, kClear), matted(W * H, kClear), matte(W * H, kClear), multiply(W * H, kClear),
      incoming(W * H, kClear), mask(W * H);
  for (int i = 0; i < W * H; ++i) {
    const int x = i % W, y = i / W;
    base[i] = 0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 10) << 8 | 90;
    if (x >= 6 && x < 26 && y >= 3 && y < 15) soft[i] = 0xA0C82828;
    if (y >= 4 && y < 20) matted[i] = 0xFF2040E0;
    if (x < 20) matte[i] = x < 10 ? 0xFF000000 : 0x80000000;
    if (y >= H / 2) multiply[i] = 0xFF808080 | uint32_t(x * 4) << 16;
    if (x >= W / 2) incoming[i] = 0xFF1E1E1E;
    mask[i] = uint32_t(std::min(255, 40 + y * 9)) << 24;
  }
  const ObjectId b = picture("base", W, H, 37449), s = picture("softer", W, H, 37449),
                 m = picture("matted", W, H, 37449), u = picture("multiplied", W, H, 37449),
                 in = picture("incoming", W, H, 37449), k = picture("mask", W, H, 37449);
  sublayer(b, base, W, H);
  sublayer(s, soft, W, H);
  sublayer(m, matted, W, H, 0);
  sublayer(m, matte, W, H, 1);
  sublayer(u, multiply, W, H);
  sublayer(in, incoming, W, H);
  sublayer(k, mask, W, H);
  expose(0, {{10, b}, {10, in}});
  expose(1, {{10, s}});
  expose(2, {{10, m}});
  expose(3, {{10, u}});
  expose(4, {{10, k}});
  level(1)->settings[1] = 40;    // unfocus
  level(2)->settings[10] = 0x81;  // matte by the alpha of sublayer 1
  level(3)->settings[6] = 16;     // multiply
  level(4)->settings[6] = 1;      // a positive mask column of group 9, which the matted level is in
  level(4)->settings[kLevelOwnGroupByte] = 9;
  level(2)->groups[0] |= 1u << 9;
  entry(0, 0, 10);
  entry(0, 10, 10);
  render_start(W, H);
  context.grain_amplitude = 0;
  entries[1]->transition_kind = 0;  // fade

  Words frames[2];
  const int threads[2] = {1, 8};
  for (int run = 0; run < 2; ++run) {
    Threads scope(threads[run]);
    context.frame = 0;
    frame_layers_prepare(&context, 1);
    entries[1]->transition_progress = kShare;
    shown.clear();
    ASSERT_EQ(render_frame(&context), STATUS_OK);
    frames[run] = shown;
  }
  ASSERT_EQ(frames[0].size(), size_t(W * H));
  EXPECT_EQ(frames[0], frames[1]) << "the same frame with 1 and 8 threads";
  if (!numpy_available()) GTEST_SKIP() << "numpy missing";
  const uint64_t strength = (uint64_t(H) << 16) / (40 * 257 + 1);
  const std::string json = "{\"golden\":{\"width\":32,\"height\":24,\"share\":" + std::to_string(kShare) +
                           ",\"strength\":" + std::to_string(strength) + ",\"base\":" + words_json(base) +
                           ",\"soft\":" + words_json(soft) + ",\"matted\":" + words_json(matted) +
                           ",\"matte\":" + words_json(matte) + ",\"multiply\":" + words_json(multiply) +
                           ",\"incoming\":" + words_json(incoming) + ",\"mask\":" + words_json(mask) + "}}";
  const ModelResults expected = run_numpy_models(renderer_model_script("frame_models.py"), json);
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

// "Compose levels together" cells: kind 0x5F, sub kind 4, options 0x200 open a group and 0x300
// close one.
constexpr uint32_t kCompCell = 0x5F000004, kOpenGroup = 0x200, kCloseGroup = 0x300;

// A frame Z, then A, then B over the left half; Comp layers between them gather A and B into a
// group that is blended onto Z by the kind of the layer that opened it.
TEST_F(SlotFrame, ComposeLevelsTogetherBlendsAGroupByItsOpeningKind) {
  constexpr int32_t W = 8, H = 6;
  constexpr uint32_t Z = 0xFF80FFFF, A = 0xFFFF80FF, B = 0xFFFFFF40;
  // Expected 8-bit colours left and right of the middle, per case.
  struct Case {
    const char* name;
    bool comp;
    int open_kind;
    uint8_t open_opacity;
    uint32_t left, right;
    bool close_skipped = false;  // the closing layer's level is passed over by the skip mask
  };
  const Case cases[] = {
      {"no group", false, 0, 255, B, A},
      {"over group", true, 0, 255, B, A},
      {"multiply group", true, 16, 255, 0xFF80FF40, 0xFF8080FF},
      // The opening layer's own picture (A) is faded out, the group still opens and multiplies.
      {"multiply group opened at zero opacity", true, 16, 0, 0xFF80FF40, Z},
      // What the open group holds is closed at the end of the walk, with the layers after it.
      {"closing layer passed over", true, 16, 255, 0xFF80FF40, 0xFF8080FF, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    const ObjectId z = picture("z", W, H, 37449), a = picture("a", W, H, 37449), b = picture("b", W, H, 37449);
    Words half(W * H, kClear);
    for (int i = 0; i < W * H; ++i)
      if (i % W < W / 2) half[size_t(i)] = B;
    sublayer(z, Words(W * H, Z), W, H);
    sublayer(a, Words(W * H, A), W, H);
    sublayer(b, half, W, H);
    expose(0, {{4, z}});
    expose(2, {{4, a}});
    expose(4, {{4, b}});
    if (t.comp) {
      expose(1, {{4, kCompCell}});
      expose(3, {{4, kCompCell | kOpenGroup}});
      expose(5, {{4, kCompCell | kCloseGroup}});
    }
    level(3)->settings[6] = uint8_t(t.open_kind);
    level(3)->settings[0] = t.open_opacity;
    if (t.close_skipped) level(5)->flags |= 0x40;
    entry(0, 0, 4);
    render_start(W, H);
    std::vector<Pixel16> frames[2];
    const int threads[2] = {1, 8};
    for (int run = 0; run < 2; ++run) {
      Threads scope(threads[run]);
      frame_layers_prepare(&context, 1);
      if (t.comp) {
        ASSERT_NE(entries[0]->comp_chain, nullptr);
      }
      const uint32_t flags = slot_draw(W, H, 0xFF102030, 0, &frames[run]);
      EXPECT_TRUE(flags & kPassTargetFilled);
      EXPECT_FALSE(flags & kPassRendererMemory);
      EXPECT_EQ(context.blend_depth, 0) << "every group is closed";
    }
    EXPECT_EQ(std::memcmp(frames[0].data(), frames[1].data(), frames[0].size() * sizeof(Pixel16)), 0)
        << "the same frame with 1 and 8 threads";
    for (int i = 0; i < W * H; ++i) {
      const uint32_t want = i % W < W / 2 ? t.left : t.right;
      const Pixel16 q = frames[0][size_t(i)];
      EXPECT_EQ(q.a, 65535) << i;
      EXPECT_NEAR(q.r, ((want >> 16) & 255) * 257, 260) << i;
      EXPECT_NEAR(q.g, ((want >> 8) & 255) * 257, 260) << i;
      EXPECT_NEAR(q.b, (want & 255) * 257, 260) << i;
    }
    if (&t == &cases[std::size(cases) - 1]) break;
    next_case();
  }
}

// With view values every layer is drawn through them, a "Repeat the field content" layer too:
// its picture is the frame sampled back through the view, so an Add repeat doubles the shifted
// picture and leaves the background beside it alone.
TEST_F(SlotFrame, ARepeatLayerIsDrawnThroughTheViewValues) {
  constexpr int32_t W = 16, H = 12;
  const ObjectId id = picture("p", W, H, 37449);
  sublayer(id, Words(W * H, 0xFF202020), W, H);
  expose(0, {{4, id}});
  expose(1, {{4, 0x5F000008}});  // "Repeat the field content"
  level(1)->settings[6] = 7;     // add
  entry(0, 0, 4);
  render_start(W, H);
  const Similarity view{0.5, 0, 0, 1};  // a quarter of the frame height to the right
  for (ColumnLayer* layer = entries[0]->layers; layer; layer = layer->next) {
    layer->view_values = view;
    layer->layer_flags |= kLayerCamera;
  }
  std::vector<Pixel16> frames[2];
  const int threads[2] = {1, 8};
  for (int run = 0; run < 2; ++run) {
    Threads scope(threads[run]);
    frame_layers_prepare(&context, 1);
    slot_draw(W, H, 0xFF101010, 0, &frames[run]);
  }
  EXPECT_EQ(std::memcmp(frames[0].data(), frames[1].data(), frames[0].size() * sizeof(Pixel16)), 0)
      << "the same frame with 1 and 8 threads";
  for (int y = 1; y + 1 < H; ++y) {
    for (int x = 0; x < 2; ++x) EXPECT_NEAR(frames[0][size_t(y * W + x)].g, 0x10 * 257, 260) << x << "," << y;
    for (int x = 5; x < W; ++x) EXPECT_NEAR(frames[0][size_t(y * W + x)].g, 0x40 * 257, 260) << x << "," << y;
  }
}

// The context's pending list: its layers are placed by their own view values alone, at their own
// opacity bytes whatever the entry's effect flags say, and the list ends at its first layer that
// shows no picture. The answer keeps the list bit, so the caller drops the list.
TEST_F(SlotFrame, APendingListIsDrawnByItsOwnValuesAndEndsAtAnEmptyLayer) {
  constexpr int32_t W = 16, H = 12;
  const ObjectId id = picture("p", W, H, 37449);
  sublayer(id, Words(W * H, 0xFF2040E0), W, H);
  expose(1, {{4, id}});
  level(1)->settings[0] = 128;  // opacity byte
  entry(0, 0, 4);
  render_start(W, H);
  frame_layers_prepare(&context, 1);
  CompositorEntry* e = entries[0].get();
  ColumnLayer* empty = e->layers;  // level 0 shows nothing; level 1's picture follows it
  ColumnLayer* shown = empty->next;
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(mover_state_head(empty), nullptr);
  ASSERT_NE(mover_state_head(shown), nullptr);
  shown->view_values = Similarity{0, 0, 0, 0.5};  // half size, centred
  // A fade effect on the layer's groups would act on an entry's own walk, not on the list.
  e->flags |= kEntryFade;
  std::memcpy(e->effects.fade_groups, shown->groups, sizeof shown->groups);
  struct Case {
    const char* name;
    ColumnLayer* list;
    bool drawn;
  };
  const Case cases[] = {{"picture first", shown, true}, {"empty layer first", empty, false}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    std::vector<Pixel16> frames[2];
    const int threads[2] = {1, 8};
    for (int run = 0; run < 2; ++run) {
      Threads scope(threads[run]);
      context.pending_layer = t.list;
      const uint32_t flags = slot_draw(W, H, 0, kPassPendingLayer, &frames[run], e);
      EXPECT_TRUE(flags & kPassPendingLayer) << "the caller drops the list";
      EXPECT_EQ(bool(flags & kPassTargetFilled), t.drawn);
    }
    EXPECT_EQ(std::memcmp(frames[0].data(), frames[1].data(), frames[0].size() * sizeof(Pixel16)), 0)
        << "the same frame with 1 and 8 threads";
    const std::vector<Pixel16>& f = frames[0];
    EXPECT_EQ(f[0].a, 0) << "outside the half-size picture";
    EXPECT_EQ(f[size_t(W + 8)].a, 0) << "above it";
    EXPECT_EQ(f[size_t(6 * W + 2)].a, 0) << "beside it";
    const Pixel16 centre = f[size_t(6 * W + 8)];
    if (!t.drawn) {
      EXPECT_EQ(centre.a, 0);
      continue;
    }
    // Resampled at half size: within a few steps of the picture's own values.
    EXPECT_NEAR(centre.a, (32896u * 65535) >> 16, 16) << "opacity byte 128";
    EXPECT_NEAR(centre.r, 0x20 * 257, 64);
    EXPECT_NEAR(centre.b, 0xE0 * 257, 64);
  }
}

// A frame of the 16-bit renderer keeps its depth until its eyes are joined; grain comes last,
// shared between the halves of the layouts that put the eyes side by side or one above the
// other. Both eyes show the same grey picture, so the joined frame is that grey and the grain of
// the frame's own layout is all that shows.
TEST_F(SlotFrame, StereoHalvesShareTheirGrain) {
  constexpr int32_t W = 16, H = 12;
  struct Case {
    const char* name;
    int32_t mode;
    int32_t pairing;
    bool beside, above;
  };
  const Case cases[] = {{"left and right", 11, kGrainSideBySide, true, false},
                        {"left mirrored and right", 12, kGrainSideBySide, true, false},
                        {"left above right", 13, kGrainOverUnder, false, true},
                        {"mixed eyes", 3, kGrainUnpaired, false, false}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    const ObjectId id = picture("p", W, H, 37449);
    sublayer(id, Words(W * H, 0xFF808080), W, H);
    expose(0, {{4, id}});
    entry(0, 0, 4);
    render_start(W, H);
    context.stereo_mode = t.mode;
    context.grain_amplitude = 3000;
    context.frame = 0;
    frame_layers_prepare(&context, 1);
    shown.clear();
    ASSERT_EQ(render_frame(&context), STATUS_OK);
    const int32_t w = context.output->head.width, h = context.output->head.height;
    ASSERT_EQ(shown.size(), size_t(w) * size_t(h));
    bool grained = false, beside_equal = true, above_equal = true;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t p = shown[size_t(y * w + x)];
        EXPECT_EQ(p >> 24, 255u);
        grained |= p != shown[0];
        if (x < w / 2) beside_equal &= p == shown[size_t(y * w + x + (w - w / 2))];
        if (y < h / 2) above_equal &= p == shown[size_t((y + h / 2) * w + x)];
      }
    }
    EXPECT_TRUE(grained);
    EXPECT_EQ(beside_equal, t.beside);
    EXPECT_EQ(above_equal, t.above);
    // Grain after the joining, not grained eyes joined: the exact grain of the whole frame.
    std::vector<Pixel16> grey(size_t(w) * size_t(h), Pixel16{65535, 0x8080, 0x8080, 0x8080});
    grain_add(grey.data(), w, h, 3000, 0, t.pairing);
    pixel16_pack(grey.data(), int64_t(w) * h);
    const auto* want = reinterpret_cast<const uint32_t*>(grey.data());
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), want));
    if (&t == &cases[std::size(cases) - 1]) break;
    next_case();
  }
}

// Interlaced output is smoothed by the interlace filter on the 16-bit frame, before grain and
// packing: what is shown is the composed frame filtered in 16 bits, then packed.
TEST_F(SlotFrame, InterlacedOutputIsFilteredInSixteenBits) {
  constexpr int32_t W = 16, H = 12;
  constexpr int32_t kStrength = 200;
  Words stripes(W * H);
  for (int i = 0; i < W * H; ++i) stripes[size_t(i)] = (i / W) % 2 ? 0xFFC8B4A1u : 0xFF2A3D4Fu;
  const ObjectId id = picture("p", W, H, 37449);
  sublayer(id, stripes, W, H);
  expose(0, {{4, id}});
  entry(0, 0, 4);
  render_start(W, H);
  context.grain_amplitude = 0;
  context.display_type = 8;  // no monitor curve
  MovieRecord movie{};
  movie.version[3] = kStrength;
  context.movie = &movie;
  context.frame = 0;
  frame_layers_prepare(&context, 1);
  context.flags |= kContextKeep16;
  ASSERT_EQ(render_frame(&context), STATUS_OK);
  ASSERT_EQ(shown16.size(), size_t(W * H)) << "the composed frame, kept in 16 bits";
  std::vector<Pixel16> want = shown16;
  context.flags &= ~kContextKeep16;
  context.flags2 |= kContext2Interlaced;
  ASSERT_EQ(render_frame(&context), STATUS_OK);
  context.movie = nullptr;
  std::vector<Pixel16> history(size_t(W) * (H + 1));
  render_interlace_filter(want.data(), history.data(), W, H, kStrength, kInterlaceAfresh);
  pixel16_pack(want.data(), int64_t(W) * H);
  const auto* packed = reinterpret_cast<const uint32_t*>(want.data());
  ASSERT_EQ(shown.size(), size_t(W * H));
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), packed));
  EXPECT_NE(shown[size_t(5 * W + 3)], stripes[size_t(5 * W + 3)]) << "the filter acts on fine stripes";
}

// A shortage the frame went on from (a layer left unrayed marks the context out of memory) is not
// taken for a shortage of a later masked layer: that layer is still masked and drawn, the answer
// does not ask the caller to give up, and the mark stays for the caller.
TEST_F(SlotFrame, AnEarlierShortageDoesNotStopAMaskedLayer) {
  constexpr int32_t W = 8, H = 6;
  const ObjectId id = picture("p", W, H, 37449), k = picture("k", W, H, 37449);
  sublayer(id, Words(W * H, 0xFF2040E0), W, H);
  Words mask(W * H, kClear);
  for (int i = 0; i < W * H; ++i)
    if (i % W < W / 2) mask[size_t(i)] = 0xFF000000;
  sublayer(k, mask, W, H);
  expose(0, {{4, id}});
  expose(1, {{4, k}});
  level(0)->groups[0] |= 1u << 9;
  level(1)->settings[6] = 1;  // a positive mask column of group 9
  level(1)->settings[kLevelOwnGroupByte] = 9;
  entry(0, 0, 4);
  render_start(W, H);
  frame_layers_prepare(&context, 1);
  context.flags |= kContextOutOfMemory;
  std::vector<Pixel16> q;
  EXPECT_FALSE(slot_draw(W, H, 0, 0, &q) & kPassRendererMemory);
  EXPECT_TRUE(context.flags & kContextOutOfMemory) << "kept for the caller";
  EXPECT_EQ(q[W + 1].a, 65535) << "under the mask";
  EXPECT_EQ(q[W + W - 2].a, 0) << "outside the mask";
}

// A picture whose stored data ends early is drawn through the slot on opaque red where it cannot
// be read, what could be read lying over the red.
TEST_F(SlotFrame, ADamagedPictureShowsRedWhereItCannotBeRead) {
  constexpr int32_t W = 8, H = 4;
  const ObjectId id = picture("d", W, H, 37449);
  Words raw(W * H);
  for (int i = 0; i < W * H; ++i) raw[size_t(i)] = 0xFF000000u | uint32_t(3 * i) << 8;
  sublayer(id, raw, W, H);
  AttributeRecord* record = data_record(id);
  ASSERT_NE(record, nullptr);
  record->size = (record->size / 8) * 4;  // the stored data ends halfway
  expose(0, {{4, id}});
  entry(0, 0, 4);
  render_start(W, H);
  frame_layers_prepare(&context, 1);
  std::vector<Pixel16> q;
  EXPECT_TRUE(slot_draw(W, H, 0, 0, &q) & kPassTargetFilled);
  const Pixel16 last = q[W * H - 1], first = q[0];
  EXPECT_TRUE(last.a == 65535 && last.r == 65535 && last.g == 0 && last.b == 0) << "red where nothing was read";
  EXPECT_TRUE(first.a == 65535 && first.r == 0 && first.g == 0 && q[1].g == 3 * 257) << "what was read";
  EXPECT_TRUE(record->flags & kPictureDamaged);
}

// A Shadow level draws its picture as a silhouette coloured by its lift bytes, not in its own
// colours; with an opacity of 0 a layer is passed over entirely.
TEST_F(SlotFrame, AShadowLevelIsASilhouetteInItsLiftColour) {
  constexpr int32_t W = 8, H = 6;
  struct Case {
    const char* name;
    uint8_t opacity;
    bool drawn;
  };
  const Case cases[] = {{"shown", 255, true}, {"faded out", 0, false}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    const ObjectId id = picture("s", W, H, 37449);
    sublayer(id, Words(W * H, 0xFF2040E0), W, H);
    expose(0, {{4, id}});
    uint8_t* settings = level(0)->settings;
    settings[0] = t.opacity;
    settings[2] = 0x40, settings[3] = 0x80, settings[4] = 0xC0;  // lifts
    settings[6] = 4;                                              // Shadow
    entry(0, 0, 4);
    render_start(W, H);
    frame_layers_prepare(&context, 1);
    std::vector<Pixel16> frame;
    EXPECT_EQ(bool(slot_draw(W, H, 0, 0, &frame) & kPassTargetFilled), t.drawn);
    if (t.drawn) {
      const Pixel16 q = frame[W + 3];
      EXPECT_EQ(q.a, 65535);
      // A lift byte b lifts black to the complement of b.
      EXPECT_NEAR(q.r, (255 - 0x40) * 257, 2);
      EXPECT_NEAR(q.g, (255 - 0x80) * 257, 2);
      EXPECT_NEAR(q.b, (255 - 0xC0) * 257, 2);
    }
    if (&t == &cases[std::size(cases) - 1]) break;
    next_case();
  }
}

}  // namespace
