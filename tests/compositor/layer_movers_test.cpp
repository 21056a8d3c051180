// Layers moved by the special movers: a light-rays mover blurs the pictures of its group along
// lines through its centre in the frame's pixels, a perspective mover maps them (bend and taper)
// at their own size before they are placed; both reach mask levels too. Remap items used as mask
// levels draw their first record alone, hardened for the wide table form.
#include <gtest/gtest.h>

#include <vector>

#include "image/run_coded_image.h"
#include "raster/radial_blur.h"
#include "tests/compositor/render_fixture.h"
#include "tests/support/pixel_words.h"
#include "tests/support/thread_count.h"

namespace {

constexpr uint32_t kMoverGroup = 6, kOtherGroup = 7, kMaskGroup = 5;

// A transparent picture of w x h with an opaque block in its upper left quarter, whose streaks
// run out into the transparent rest.
std::vector<uint32_t> block(int32_t w, int32_t h) {
  std::vector<uint32_t> p(size_t(w * h), kTransparentWord);
  for (int32_t y = h / 8; y < h / 2; ++y)
    for (int32_t x = w / 8; x < w / 2; ++x) p[size_t(y * w + x)] = 0xFF3060C0;
  return p;
}

// Opaque rows of each column of a frame: the frame must be opaque above that height and
// transparent below it.
void expect_column_heights(const std::vector<uint32_t>& frame, int32_t w, int32_t h,
                           const std::vector<int32_t>& heights, const char* what) {
  ASSERT_EQ(frame.size(), size_t(w * h)) << what;
  for (int32_t x = 0; x < w; ++x)
    for (int32_t y = 0; y < h; ++y)
      EXPECT_EQ(alpha(frame[size_t(y * w + x)]), y < heights[size_t(x)] ? 255u : 0u)
          << what << ": column " << x << " row " << y;
}

}  // namespace

class LayerMovers : public RenderFrame {
 public:
  // Level 1 shows a mover of the level kind (11 light rays, 15 perspective) for its own group.
  void special_mover(uint8_t kind, double x, double y, double scale) {
    ObjectId m = mover("specialmover", x, y, 0, scale);
    ASSERT_EQ(object_head(object_slot_find(scene, m))->tag, 'M');
    expose(1, {{4, m}});
    level(1)->settings[6] = kind;
    level(1)->settings[kLevelOwnGroupByte] = kMoverGroup;
  }
  // A new scene and context for the next case of a table.
  void fresh() {
    TearDown();
    entries.clear();
    frames = 0;
    SetUp();
  }
  // The frame composed again with the number of threads.
  std::vector<uint32_t> frame_with(int threads) {
    Threads scope(threads);
    if (frames) context.state = kStateRewind;
    shown.clear();
    next_picture();
    return shown;
  }
};

// The mover stands at (0.25, -0.5) with scale 0.05: in a 32 x 16 frame of square pixels half
// the frame height is 8 pixels, so the centre is pixel (8 x 0.25 + 16, 8 + 0.5 x 8) = (18, 12),
// and the first strength |0.05 x 512| = 25 (no second strength at angle 0; the stored scale is a
// little below 0.05, which changes nothing here). The blur streaks the picture once it has the
// frame's size: the frame is the sharp frame (the picture outside the mover's group) streaked
// around that centre.
TEST_F(LayerMovers, ALightRaysMoverBlursItsGroupAroundItsCentreInFramePixels) {
  constexpr int32_t W = 32, H = 16;
  struct Case {
    const char* what;
    int32_t pw, ph;
    uint16_t aspect;
  } cases[] = {
      {"a picture of the frame's size", W, H, 43690},
      {"a half-size picture, scaled to the frame first", W / 2, H / 2, 43690},
      {"a square picture, resampled into the middle of the frame on the way", H, H, 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> frames_seen[2];
    for (uint32_t group : {kOtherGroup, kMoverGroup}) {
      fresh();
      ObjectId pic = picture("block", uint16_t(c.pw), uint16_t(c.ph), c.aspect);
      picture_data(pic, block(c.pw, c.ph), c.pw, c.ph);
      expose(0, {{4, pic}});
      level(0)->groups[0] |= 1u << group;
      special_mover(11, 0.25, -0.5, 0.05);
      entry(0, 0, 4);
      begin(W, H);
      context.flags |= kContextNoBackground;
      const std::vector<uint32_t> one = frame_with(1);
      EXPECT_EQ(frame_with(8), one) << "the same frame with 8 threads";
      frames_seen[group == kMoverGroup] = one;
      const ColumnLayer* layer = entries[0]->layers;
      ASSERT_EQ(bool(layer->layer_flags & kLayerMarker2), group == kMoverGroup);
      if (group == kMoverGroup) expect_similarity(layer->transform.placement_class2, {0.25, -0.5, 0, 0.05}, 1e-4);
    }
    std::vector<uint32_t> want = frames_seen[0];
    ASSERT_EQ(want.size(), size_t(W * H));
    radial_blur(want.data(), 18, 12, W, H, W, H, 43690, 25, 0);
    ASSERT_NE(want, frames_seen[0]) << "the streak shows";
    EXPECT_EQ(frames_seen[1], want);
  }
}

// A perspective mover at (1, 0) with scale 1 gives the map {1, 0, 0, 1}: a vertical taper to
// half height, column heights falling from the picture's height by one every other column.
// An 8 x 8 picture keeps 8 7 7 6 6 5 5 4 rows; a 4 x 4 picture keeps 4 3 3 2 before it is
// scaled to the 8 x 8 frame, so its columns show in pairs of 8, 6, 6 and 4 rows.
TEST_F(LayerMovers, APerspectiveMoverMapsThePictureAtItsOwnSizeBeforeItIsPlaced) {
  constexpr int32_t W = 8, H = 8;
  struct Case {
    const char* what;
    int32_t size;
    std::vector<int32_t> heights;
  } cases[] = {
      {"a picture of the frame's size", 8, {8, 7, 7, 6, 6, 5, 5, 4}},
      {"a half-size picture", 4, {8, 8, 6, 6, 6, 6, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    ObjectId pic = picture("opaque", uint16_t(c.size), uint16_t(c.size), 32768);
    picture_data(pic, std::vector<uint32_t>(size_t(c.size * c.size), 0xFF3060C0), c.size, c.size);
    expose(0, {{4, pic}});
    level(0)->groups[0] |= 1u << kMoverGroup;
    special_mover(15, 1, 0, 1);
    entry(0, 0, 4);
    begin(W, H);
    context.flags |= kContextNoBackground;
    const std::vector<uint32_t> one = frame_with(1);
    expect_column_heights(one, W, H, c.heights, c.what);
    EXPECT_EQ(frame_with(8), one) << "the same frame with 8 threads";
  }
}

// A positive mask level in the perspective mover's group is mapped like a picture: the masked
// picture (opaque everywhere) keeps only the mapped mask's columns.
TEST_F(LayerMovers, AMaskLevelTakesThePerspectiveMapOfItsMover) {
  constexpr int32_t W = 8, H = 8;
  ObjectId pic = picture("opaque", W, H, 32768), mask = picture("mask", W, H, 32768);
  picture_data(pic, std::vector<uint32_t>(W * H, 0xFF3060C0), W, H);
  picture_data(mask, std::vector<uint32_t>(W * H, 0xFF000000), W, H);
  expose(0, {{4, pic}});
  level(0)->groups[0] |= 1u << kMaskGroup;
  special_mover(15, 1, 0, 1);
  expose(2, {{4, mask}});
  level(2)->settings[6] = 1;  // positive mask
  level(2)->settings[kLevelOwnGroupByte] = kMaskGroup;
  level(2)->groups[0] |= 1u << kMoverGroup;
  entry(0, 0, 4);
  begin(W, H);
  context.flags |= kContextNoBackground;
  const std::vector<uint32_t> one = frame_with(1);
  expect_column_heights(one, W, H, {8, 7, 7, 6, 6, 5, 5, 4}, "masked");
  EXPECT_EQ(frame_with(8), one);
}

// A remap item as a positive mask: only its first record counts (the second, opaque
// everywhere, would keep the whole picture). With the wide table form (blend kind 2) alpha of
// 128 or more becomes opaque: the columns of alpha 0x90 keep the picture whole, those of 0x40
// keep 255 x 65 >> 8 = 64; with kind 0 the 0x90 columns keep 255 x 145 >> 8 = 144.
TEST_F(LayerMovers, ARemapItemMasksByItsFirstRecordHardenedForTheWideForm) {
  constexpr int32_t W = 8, H = 2;
  std::vector<uint32_t> table(W * H, kTransparentWord);
  for (int i = 0; i < W * H; ++i) {
    if (i % W < 2) table[size_t(i)] = 0x90000001;
    else if (i % W < 4) table[size_t(i)] = 0x40000001;
  }
  struct Case {
    uint8_t blend_kind;
    uint32_t first_columns, next_columns;
  } cases[] = {{2, 255, 64}, {0, 144, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.blend_kind));
    fresh();
    ObjectId pic = picture("opaque", W, H, 43690), remap = picture("remapmask", W, H, 43690);
    picture_data(pic, std::vector<uint32_t>(W * H, 0xFF3060C0), W, H);
    object_head(object_slot_find(scene, remap))->tag = 'X';
    store_picture_data(remap, table, W, H, c.blend_kind);
    store_picture_data(remap, std::vector<uint32_t>(W * H, 0xFF000000), W, H, 1 << 3);
    expose(0, {{4, pic}});
    level(0)->groups[0] |= 1u << kMaskGroup;
    expose(1, {{4, remap}});
    level(1)->settings[6] = 1;  // positive mask
    level(1)->settings[kLevelOwnGroupByte] = kMaskGroup;
    entry(0, 0, 4);
    begin(W, H);
    context.flags |= kContextNoBackground;
    const std::vector<uint32_t> frame = frame_with(1);
    ASSERT_EQ(frame.size(), size_t(W * H));
    for (int i = 0; i < W * H; ++i) {
      const int x = i % W;
      const uint32_t want = x < 2 ? c.first_columns : x < 4 ? c.next_columns : 0;
      EXPECT_EQ(alpha(frame[size_t(i)]), want) << "pixel " << i;
    }
  }
}

// A positive mask level in the light-rays mover's group is streaked before it is applied: an
// opaque picture under it keeps the alpha of the streaked mask (255 x (m + 1) >> 8 = m), as a
// picture in a directional focus group keeps the streaks the level carries it through.
TEST_F(LayerMovers, TheLightRaysBlurReachesMaskLevelsAndFocusGroups) {
  constexpr int32_t W = 32, H = 16;
  constexpr uint32_t kFocusGroup = 9;
  std::vector<uint32_t> streaked = block(W, H);
  radial_blur(streaked.data(), 18, 12, W, H, W, H, 43690, 25, 0);
  enum Route { kMasked, kFocused };
  for (Route route : {kMasked, kFocused}) {
    SCOPED_TRACE(route == kMasked ? "a mask level" : "a picture in a directional focus group");
    fresh();
    ObjectId pic = picture("raysunder", W, H, 43690), other = picture("raysover", W, H, 43690);
    ASSERT_NE(pic, other);
    picture_data(pic, route == kMasked ? std::vector<uint32_t>(W * H, 0xFF3060C0) : block(W, H), W, H);
    picture_data(other, route == kMasked ? block(W, H) : std::vector<uint32_t>(W * H, 0xFF000000), W, H);
    expose(0, {{4, pic}});
    special_mover(11, 0.25, -0.5, 0.05);
    expose(2, {{4, other}});
    if (route == kMasked) {
      level(0)->groups[0] |= 1u << kMaskGroup;
      level(2)->settings[6] = 1;  // positive mask
      level(2)->settings[kLevelOwnGroupByte] = kMaskGroup;
      level(2)->groups[0] |= 1u << kMoverGroup;
    } else {
      level(0)->groups[0] |= 1u << kMoverGroup | 1u << kFocusGroup;
      level(2)->settings[6] = 23;  // directional focus, drawn at opacity 0: it only carries
      level(2)->settings[kLevelOwnGroupByte] = kFocusGroup;
    }
    entry(0, 0, 4);
    begin(W, H);
    context.flags |= kContextNoBackground;
    if (route == kFocused) {
      next_picture();  // the frame is prepared: the focus layer exists
      entries[0]->layers->next->next->opacity = 0;
    }
    const std::vector<uint32_t> one = frame_with(1);
    ASSERT_EQ(one.size(), size_t(W * H));
    for (int i = 0; i < W * H; ++i) {
      if (route == kMasked) {
        EXPECT_EQ(alpha(one[size_t(i)]), alpha(streaked[size_t(i)])) << "pixel " << i;
      } else {
        EXPECT_EQ(one[size_t(i)], streaked[size_t(i)]) << "pixel " << i;
      }
    }
    EXPECT_EQ(frame_with(8), one) << "the same frame with 8 threads";
  }
}
