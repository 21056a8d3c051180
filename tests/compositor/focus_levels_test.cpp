// Directional focus levels: their self-mask rules and the radial blur that rides along when a
// level works on the picture.
#include <gtest/gtest.h>

#include <vector>

#include "compositor/compositor_flags.h"
#include "compositor/focus_remap.h"
#include "compositor/layer_radial_blur.h"
#include "image/run_coded_image.h"
#include "raster/resample.h"
#include "tests/compositor/render_fixture.h"

namespace {

constexpr uint32_t kGroup = 11;
constexpr int32_t W = 32, H = 16;

std::vector<uint32_t> stripes() {
  std::vector<uint32_t> p(W * H);
  for (int i = 0; i < W * H; ++i) p[size_t(i)] = (i % W) % 4 < 2 ? 0xFF000000u : 0xFFFFFFFFu;
  return p;
}

// Columns of the middle row that are neither near black nor near white.
int greys(const std::vector<uint32_t>& frame, int32_t from, int32_t to) {
  int n = 0;
  for (int32_t x = from; x < to; ++x) {
    const uint32_t v = frame[size_t(H / 2 * W + x)] & 0xFF;
    n += v > 40 && v < 215;
  }
  return n;
}

}  // namespace

// A striped picture under a directional focus level whose picture is opaque everywhere; frames
// 2 and 3 show a focus picture that also holds a mask sublayer covering the left half.
class FocusLevels : public RenderFrame {
 public:
  void SetUp() override {
    RenderFrame::SetUp();
    ObjectId pic = picture("stripedpicture", W, H, 43690);
    ObjectId plain = picture("focusplain", W, H, 43690), masked = picture("focuswithmask", W, H, 43690);
    picture_data(pic, stripes(), W, H);
    picture_data(plain, std::vector<uint32_t>(W * H, 0xFF000000), W, H);
    picture_data(masked, std::vector<uint32_t>(W * H, 0xFF000000), W, H);
    std::vector<uint32_t> left(W * H, kTransparentWord);
    for (int i = 0; i < W * H; ++i)
      if (i % W < W / 2) left[size_t(i)] = 0xFF000000;
    picture_data(masked, left, W, H, 1);
    expose(0, {{4, pic}});
    expose(1, {{2, plain}, {2, masked}});
    level(0)->groups[0] |= 1u << kGroup;
    level(1)->settings[6] = 23;  // directional focus
    level(1)->settings[kLevelOwnGroupByte] = kGroup;
  }
  ColumnLayer* focus_layer() { return entries[0]->layers->next; }
};

TEST_F(FocusLevels, SelfMaskModesDecideWhereTheLevelBlurs) {
  entry(0, 0, 4);
  begin(W, H);
  struct Case {
    const char* what;
    uint8_t self_mask;
    bool with_mask_sublayer;
    bool left_blurred, right_blurred;
  } cases[] = {
      {"mode 0x80 without its mask sublayer: the level changes nothing", 0x81, false, false, false},
      {"mode 0x80 keeps the focus picture where the mask covers", 0x81, true, true, false},
      {"mode 0x08 keeps it where the mask does not cover", 0x09, true, false, true},
      {"mode 0x88 applies no self-mask", 0x89, true, true, true},
      {"mode 0 applies no self-mask", 0x01, false, true, true},
  };
  for (const Case& c : cases) {
    focus_layer()->self_mask = c.self_mask;
    if (frames) context.state = kStateRewind;
    shown.clear();
    next_picture();                            // frame 0: the plain focus picture
    if (c.with_mask_sublayer) next_picture();  // frame 2: the one with a mask sublayer
    ASSERT_EQ(shown.size(), size_t(W * H)) << c.what;
    const int left = greys(shown, 2, W / 2 - 4), right = greys(shown, W / 2 + 4, W - 2);
    EXPECT_EQ(left > 6, c.left_blurred) << c.what << " (left " << left << ")";
    EXPECT_EQ(right > 6, c.right_blurred) << c.what << " (right " << right << ")";
  }
}

// The layer's radial blur is carried into the frame with the picture when a level of the set
// works on it, and only then; a level of opacity 0 changes nothing else.
TEST_F(FocusLevels, TheRadialRecordBlursThePictureOnItsWayToTheFirstLevel) {
  entry(0, 0, 4);
  begin(W, H);
  next_picture();  // the frame is prepared: the focus layer has its item and marks
  focus_layer()->opacity = 0;
  const std::vector<uint32_t> source = stripes();
  const RadialBlurSettings radial{0.1, 0.1, 0.5, 1.0};
  const uint32_t in_group[4] = {1u << kGroup, 0, 0, 0}, none[4] = {0, 0, 0, 0};

  PixelMap first, second;
  pixmap_init(&first);
  pixmap_init(&second);
  first.requested = W * H;
  ResampleRequest plain{source.data(), pixmap_reserve(&first), W, H, W, H, 0, 0, W, 0, 0, H};
  ASSERT_EQ(layer_resample_radial_blur(&first, &second, 43690, &radial, &plain, 0x80), STATUS_OK);
  std::vector<uint32_t> blurred(plain.dest, plain.dest + W * H);
  ASSERT_NE(blurred, source);

  const struct {
    const char* what;
    const uint32_t* groups;
    const RadialBlurSettings* radial;
    const std::vector<uint32_t>* want;
  } cases[] = {{"a level of the set: blurred", in_group, &radial, &blurred},
               {"no level of the set: only carried", none, &radial, &source},
               {"no radial record", in_group, nullptr, &source}};
  for (const auto& c : cases) {
    PixelMap picture_map;
    pixmap_init(&picture_map);
    ResampleRequest request{source.data(), nullptr, W, H, W, H, 0, 0, W, 0, 0, H};
    uint32_t flags = 0;
    ASSERT_EQ(entry_focus_remap_apply(entries[0].get(), &context, &picture_map, &context.work_maps[7],
                                      &context.work_maps[8], &request, c.groups, 43690, -1, c.radial, &flags,
                                      0, 0),
              STATUS_OK)
        << c.what;
    EXPECT_TRUE(flags & 0x80) << "the result stays raw for the caller";
    ASSERT_EQ(request.dest, picture_map.buffer);
    std::vector<uint32_t> got(request.dest, request.dest + W * H);
    expand_runs(got.data(), W, H);
    EXPECT_EQ(got, *c.want) << c.what;
    pixmap_release(&picture_map);
  }
  pixmap_release(&first);
  pixmap_release(&second);
}

// The picture goes into a level's picture in one resampling, however the caller placed it: a
// half-size picture under a half-size focus level of opacity 0 reaches the level unchanged and
// comes back into the frame by the level's placement alone, as if it had been resampled into
// the frame once.
TEST_F(RenderFrame, AFocusLevelTakesThePictureStraightFromTheCallersPlacement) {
  constexpr int32_t W = 32, H = 16, w = W / 2, h = H / 2;
  constexpr uint32_t kGroup = 11;
  std::vector<uint32_t> source(w * h);
  for (int i = 0; i < w * h; ++i) source[size_t(i)] = (i % w) % 3 ? 0xFF000000u : 0xFFFFFFFFu;
  ObjectId focus = picture("halffocus", w, h, 43690);
  picture_data(focus, std::vector<uint32_t>(w * h, 0xFF000000), w, h);
  expose(1, {{2, focus}});
  level(1)->settings[6] = 23;  // directional focus
  level(1)->settings[kLevelOwnGroupByte] = kGroup;
  entry(0, 0, 2);
  begin(W, H);
  next_picture();
  entries[0]->layers->next->opacity = 0;

  std::vector<uint32_t> raw = source, want(W * H);
  resample_placed_runs({raw.data(), want.data(), w, h, W, H, 0, 0, W, 0, 0, H});
  expand_runs(want.data(), W, H);

  std::vector<uint32_t> picture = source;
  PixelMap picture_map;
  pixmap_init(&picture_map);
  ResampleRequest request{picture.data(), nullptr, w, h, W, H, 0, 0, W, 0, 0, H};
  const uint32_t groups[4] = {1u << kGroup, 0, 0, 0};
  uint32_t flags = 0;
  ASSERT_EQ(entry_focus_remap_apply(entries[0].get(), &context, &picture_map, &context.work_maps[7],
                                    &context.work_maps[8], &request, groups, 43690, -1, nullptr, &flags, 0, 0),
            STATUS_OK);
  std::vector<uint32_t> got(request.dest, request.dest + W * H);
  expand_runs(got.data(), W, H);
  EXPECT_EQ(got, want);
  pixmap_release(&picture_map);
}
