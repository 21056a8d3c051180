// The passes of an entry and the frame's finishing: Cross group passes, Multi exposures, the edge
// smoothing of interlaced output and the clap frame's size query to the device (the passes with
// the 16-bit renderer are tested with the renderer, in tests/renderer/entry_passes16_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "compositor/compositor_flags.h"
#include "compositor/pass_flags.h"
#include "image/run_coded_image.h"
#include "raster/interlace_filter.h"
#include "renderer/frame_pipeline.h"
#include "scene/movie_record.h"
#include "tests/compositor/render_fixture.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// A picture of w x h that shows colour in columns [from, to) and is transparent elsewhere.
std::vector<uint32_t> columns(int32_t w, int32_t h, int32_t from, int32_t to, uint32_t colour) {
  std::vector<uint32_t> p(size_t(w * h), kTransparentWord);
  for (int32_t i = 0; i < w * h; ++i)
    if (i % w >= from && i % w < to) p[size_t(i)] = colour;
  return p;
}

uint16_t wide(uint32_t byte) { return uint16_t(byte * 257); }

}  // namespace

// Three picture levels: one outside the Cross groups, one in each of two Cross groups.
class CrossGroups : public RenderFrame {
 public:
  static constexpr int32_t W = 8, H = 2;
  static constexpr uint32_t kFirst = 5, kSecond = 6;
  void SetUp() override {
    RenderFrame::SetUp();
    ObjectId under = picture("underall", W, H, 43690), a = picture("firstgroup", W, H, 43690),
             b = picture("secondgroups", W, H, 43690);
    picture_data(under, columns(W, H, 0, 2, kRed), W, H);
    picture_data(a, columns(W, H, 2, 4, kGreen), W, H);
    picture_data(b, columns(W, H, 4, 6, kBlue), W, H);
    expose(0, {{4, under}});
    expose(1, {{4, a}});
    expose(2, {{4, b}});
    level(1)->groups[0] |= 1u << kFirst;
    level(2)->groups[0] |= 1u << kSecond;
  }
};

// Frames 0 and 1 name both groups at full value; frames 2 and 3 give the second group a value
// that is not full, so its pass has no group.
TEST_F(CrossGroups, EachGroupIsDrawnInItsOwnPassWithTheLayersOutsideTheGroups) {
  expose(3, {{4, effect_cell(kCross, 255, 255, kFirst)}});
  expose(4, {{2, effect_cell(kCross, 255, 255, kSecond)}, {2, effect_cell(kCross, 128, 128, kSecond)}});
  entry(0, 0, 4);
  begin(W, H);
  struct Case {
    const char* what;
    bool background, rewind;
    uint32_t want[4];  // at x = 0, 2, 4, 6
  } cases[] = {
      {"transparent: the passes lie over one another", false, false, {kRed, kGreen, kBlue, kTransparentWord}},
      {"a group whose Cross value is not full draws none of its layers", false, false,
       {kRed, kGreen, kTransparentWord, kTransparentWord}},
      {"on a background the later pass covers the first", true, true,
       {kRed, kBackgroundWhite, kBlue, kBackgroundWhite}},
  };
  for (const Case& c : cases) {
    context.flags = c.background ? context.flags & ~kContextNoBackground : context.flags | kContextNoBackground;
    if (c.rewind) context.state = kStateRewind;
    shown.clear();
    next_picture();
    ASSERT_EQ(shown.size(), size_t(W * H)) << c.what;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(shown[size_t(W + 2 * k)], c.want[k]) << c.what << ", x " << 2 * k;
  }
}

TEST_F(CrossGroups, AnEntryWithoutCrossCellsDrawsEveryLayerOnce) {
  entry(0, 0, 2);
  begin(W, H);
  context.flags |= kContextNoBackground;
  run_pictures();
  ASSERT_EQ(shown.size(), size_t(W * H));
  EXPECT_EQ(shown[0], kRed);
  EXPECT_EQ(shown[2], kGreen);
  EXPECT_EQ(shown[4], kBlue);
}

// Multi exposures without the renderer: one further walk with the group's layers at shift 0,
// mixed in at half strength.
TEST_F(RenderFrame, MultiExposuresWithoutTheRendererWalkOnceMoreAtShiftZero) {
  constexpr int32_t W = 4, H = 2;
  constexpr uint32_t kGroup = 12;
  ObjectId a = picture("multiplied", W, H, 43690);
  picture_data(a, std::vector<uint32_t>(W * H, 0xFF406080), W, H);
  expose(0, {{2, a}});
  level(0)->groups[0] |= 1u << kGroup;
  level(0)->settings[6] = 16;  // multiply: composed through the work maps, which poll
  expose(1, {{2, effect_cell(kCross, 255, 255, kGroup)}});
  expose(2, {{2, effect_cell(kFraction, 200, 200, kGroup)}});
  expose(3, {{2, effect_cell(kMulti, 5, 5, kGroup)}});
  entry(0, 0, 2);
  begin(W, H);
  static std::vector<uint16_t> shifts;
  shifts.clear();
  context.poll_callback = [](CompositorContext* c) {
    if (c->entries && c->entries->layers) shifts.push_back(c->entries->layers->field_shift);
  };
  next_picture();
  ASSERT_GE(shifts.size(), 2u);
  EXPECT_EQ(shifts.front(), wide(200)) << "the first walk at the layer's own shift";
  EXPECT_NE(std::find(shifts.begin(), shifts.end(), uint16_t(0)), shifts.end()) << "a walk at shift 0";
  for (uint16_t s : shifts) EXPECT_TRUE(s == 0 || s == wide(200)) << "no other shift without the renderer: " << s;
  EXPECT_EQ(entries[0]->layers->field_shift, wide(200));
  ASSERT_EQ(shown.size(), size_t(W * H));
  EXPECT_EQ(shown[5], 0xFF406080u) << "the same picture twice mixes to itself";
}

// Edge smoothing of interlaced output by the movie's interlace filter strength: rows that stand
// out from both neighbours are softened; strength 0 or progressive output leaves them.
TEST_F(RenderFrame, InterlacedOutputIsSmoothedByTheMoviesStrength) {
  constexpr int32_t W = 6, H = 8;
  std::vector<uint32_t> stripes(W * H);
  for (int32_t i = 0; i < W * H; ++i) stripes[size_t(i)] = (i / W) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
  ObjectId id = picture("finestripes", W, H, 43690);
  picture_data(id, stripes, W, H);
  expose(0, {{4, id}});
  MovieRecord movie{};
  scene->movie = &movie;
  entry(0, 0, 4);
  begin(W, H);
  context.movie = &movie;
  struct Case {
    uint8_t strength;
    bool interlaced, softened;
  } cases[] = {{0, true, false}, {255, false, false}, {255, true, true}};
  for (const Case& c : cases) {
    movie.version[3] = c.strength;
    context.flags2 = c.interlaced ? context.flags2 | kContext2Interlaced : context.flags2 & ~kContext2Interlaced;
    if (frames) context.state = kStateRewind;
    next_picture();
    ASSERT_EQ(shown.size(), size_t(W * H));
    std::vector<uint32_t> want = stripes;
    if (c.softened) {
      std::vector<uint32_t> history(size_t(W * (H + 1)));
      compress_runs(want.data(), W, H);
      interlace_filter(want.data(), history.data(), W, H, c.strength, kInterlaceAfresh);
      expand_runs(want.data(), W, H);
      ASSERT_NE(want, stripes) << "the filter softens such stripes";
    }
    EXPECT_EQ(shown, want) << "strength " << int(c.strength) << (c.interlaced ? " interlaced" : "");
  }
  EXPECT_TRUE(context.flags2 & kContext2SmoothCache);
  EXPECT_EQ(context.smooth_width, W);
  EXPECT_EQ(context.smooth_height, H);
  EXPECT_EQ(context.work_maps[18].requested, int64_t(W) * (H + 1));
}

// The clap frame asks the device how many words its buffer needs: the frame map is made at
// least that large, and the size word the device was told is width << 16 | height.
TEST_F(RenderFrame, TheClapFrameAsksTheDeviceForItsBufferSize) {
  entry(0, 0, 2);
  begin(64, 48);
  context.flags |= kContextClapFrame | 0x800;
  struct Case {
    Status answer;
    int32_t words;
    int64_t want;
  } cases[] = {{10, 5000, 5000}, {0, 5000, 64 * 48}, {10, 100, 64 * 48}};
  for (const Case& c : cases) {
    size_answer = c.answer;
    size_words = c.words;
    size_queries.clear();
    pixmap_release(&context.work_maps[3]);
    ASSERT_EQ(render_frame(&context), STATUS_OK);
    ASSERT_EQ(size_queries.size(), 1u);
    EXPECT_EQ(size_queries[0], 64 << 16 | 48);
    EXPECT_EQ(context.work_maps[3].requested, c.want) << c.answer << " " << c.words;
    ASSERT_EQ(shown.size(), size_t(64 * 48));
    EXPECT_EQ(shown[100], 0xFF000000u);
  }
}

// A composed frame asks the device for its buffer size too: the frame map holds at least what
// the device asked for (that much more for a supersampled frame) and never less than the
// composing size, and the first layer still lands whole in it.
TEST_F(RenderFrame, ComposedFramesAskTheDeviceForTheirBufferSize) {
  constexpr int32_t W = 64, H = 48;
  constexpr uint32_t kColour = 0xFF3060C0;
  uniform_layer("plainlayer", W, H, kColour, 8);
  const struct Case {
    Status answer;
    int32_t words;
    uint32_t supersampling;
    int64_t want;
  } cases[] = {{10, 5000, 0, 5000},
               {0, 5000, 0, W * H},
               {10, 100, 0, W * H},
               {10, 5000, kContext2SuperWidth | kContext2SuperHeight, 4 * 5000},
               {10, 100, kContext2SuperWidth, 2 * W * H}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.answer << " " << c.words << " " << c.supersampling);
    size_answer = c.answer;
    size_words = c.words;
    size_queries.clear();
    context.flags2 = (context.flags2 & ~(kContext2SuperWidth | kContext2SuperHeight)) | c.supersampling;
    if (&c != cases) context.state = kStateRewind;
    shown.clear();
    next_picture();
    ASSERT_FALSE(size_queries.empty());
    EXPECT_EQ(size_queries[0], W << 16 | H);
    EXPECT_EQ(context.work_maps[3].requested, c.want);
    ASSERT_EQ(shown.size(), size_t(W * H));
    EXPECT_EQ(shown[0], kColour);
    EXPECT_EQ(shown[W * H - 1], kColour);
  }
}

// The checkerboard behind an entry keeps its cell size on a supersampled frame: its cells are
// drawn twice as large before the frame is halved.
TEST_F(RenderFrame, CheckerCellsKeepTheirSizeOnSupersampledFrames) {
  constexpr int32_t W = 16, H = 8;
  uniform_layer("seethrough", W, H, kTransparentWord, 8);
  context.flags |= kContextChecker;
  for (uint32_t supersampling : {0u, kContext2SuperWidth, kContext2SuperWidth | kContext2SuperHeight}) {
    SCOPED_TRACE(supersampling);
    context.flags2 = (context.flags2 & ~(kContext2SuperWidth | kContext2SuperHeight)) | supersampling;
    if (supersampling) context.state = kStateRewind;
    shown.clear();
    next_picture();
    ASSERT_EQ(shown.size(), size_t(W * H));
    const int32_t cx = context.checker_cell_x, cy = context.checker_cell_y;
    EXPECT_EQ(shown[0], shown[size_t(cx - 1)]) << "one cell across";
    EXPECT_NE(shown[size_t(cx - 1)], shown[size_t(cx)]) << "the next cell";
    EXPECT_EQ(shown[0], shown[size_t((cy - 1) * W)]) << "one cell down";
    EXPECT_NE(shown[size_t((cy - 1) * W)], shown[size_t(cy * W)]) << "the cell below";
  }
}
