// Picture-level effects on a picture: a morph level moving it along its code map (by its own
// weight, or held by unfocus-map levels that yield no map), a morph without codes, a directional
// focus level with no opacity, layers that do not match, and equal results for any thread count.
#include "tests/renderer/picture_level_fixture.h"  // first: gtest before the X headers

#include "renderer/compositor_step.h"
#include "renderer/render_frame.h"
#include "scene/picture_swap.h"

namespace {

using namespace picture_level;

TEST_F(RenderPicture, AFullWeightMorphTakesEveryPixelFromItsTarget) {
  morph_level(row_below(W, H), W, H, kMorphRows);
  prepare(int32_t(W), int32_t(H));
  auto picture = stripes(W, H);
  const auto grid = in_grid(picture, W, H);
  Placement p = placed(picture, W, H);
  run(&p);
  ASSERT_EQ(p.source_pixels, static_cast<void*>(result.buffer)) << "the result is the placement's source";
  EXPECT_EQ(p.source_width, W);
  EXPECT_EQ(p.source_height, H);
  for (int64_t y = 0; y + 1 < H; ++y)
    for (int64_t x = 0; x < W; ++x) {
      const Pixel16 got = out()[y * W + x], want = grid[size_t((y + 1) * W + x)];
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << x << "," << y;
    }
  for (int64_t x = 0; x < W; ++x) EXPECT_EQ(out()[(H - 1) * W + x].a, 0) << "a target beyond the picture";
  EXPECT_EQ(picture_map.buffer, nullptr) << "the picture map is released";
  EXPECT_EQ(third.buffer, nullptr);
}

TEST_F(RenderPicture, WeightZeroAndUnfocusMapsWithoutAMapKeepPixelsInPlace) {
  for (bool map_level : {false, true}) {
    SCOPED_TRACE(map_level ? "an unfocus map level of no opacity" : "unfocus 0");
    morph_level(row_below(W, H), W, H, kMorphRows, map_level ? 255 : 0);
    if (map_level) {
      level_set_up(2, 3, 20);
      level(2)->settings[0] = 0;
      level(1)->groups[0] |= 1u << 20;
      expose(2, {{4, shown("map", raw_picture(int32_t(W), int32_t(H), kFlag, [](int32_t, int32_t) { return true; }),
                                 int32_t(W), int32_t(H))}});
    }
    prepare(int32_t(W), int32_t(H));
    auto picture = stripes(W, H);
    const auto grid = in_grid(picture, W, H);
    Placement p = placed(picture, W, H);
    run(&p);
    // Every row but the last, whose codes point beyond the picture and so give transparency.
    EXPECT_EQ(std::memcmp(out(), grid.data(), size_t((H - 1) * W) * sizeof(Pixel16)), 0);
    EXPECT_EQ(out()[(H - 1) * W].a, 0);
    compositor_free(&context);
    context_live = false;
    entries.clear();
  }
}

// An unfocus map level of the morph's groups covering the left half: pixels move there and stay
// in place on the right.
TEST_F(RenderPicture, AnUnfocusMapLevelWeighsTheMorphPixelByPixel) {
  morph_level(row_below(W, H), W, H, kMorphRows);
  level_set_up(2, 3, 20);
  level(1)->groups[0] |= 1u << 20;
  expose(2, {{4, shown("map", raw_picture(int32_t(W), int32_t(H), kFlag, [](int32_t x, int32_t) { return x < W / 2; }),
                       int32_t(W), int32_t(H))}});
  prepare(int32_t(W), int32_t(H));
  auto picture = stripes(W, H);
  const auto grid = in_grid(picture, W, H);
  Placement p = placed(picture, W, H);
  run(&p);
  for (int64_t y = 0; y + 1 < H; ++y) {
    for (int64_t x = 0; x < W / 2 - 2; ++x)
      EXPECT_EQ(std::memcmp(&out()[y * W + x], &grid[size_t((y + 1) * W + x)], sizeof(Pixel16)), 0) << x << "," << y;
    for (int64_t x = W / 2 + 2; x < W; ++x)
      EXPECT_EQ(std::memcmp(&out()[y * W + x], &grid[size_t(y * W + x)], sizeof(Pixel16)), 0) << x << "," << y;
  }
}

// Two morph levels of the group: the second works on the first one's result, in its grid.
TEST_F(RenderPicture, ASecondEffectLayerWorksOnTheFirstOnesResult) {
  morph_level(row_below(W, H), W, H, kMorphRows);
  level_set_up(2, 0, 2);
  expose(2, {{4, morph_item("morph2", row_below(W, H), int32_t(W), int32_t(H), kMorphRows) | uint32_t(kTarget)}});
  prepare(int32_t(W), int32_t(H));
  auto picture = stripes(W, H);
  const auto shift = [](const std::vector<Pixel16>& p) {
    std::vector<Pixel16> q(p.size(), Pixel16{});
    std::copy(p.begin() + W, p.end(), q.begin());
    return q;
  };
  const auto once = shift(in_grid(picture, W, H));
  const auto twice = shift(in_grid(once, W, H));
  Placement p = placed(picture, W, H);
  run(&p);
  ASSERT_EQ(p.source_pixels, static_cast<void*>(result.buffer));
  for (int64_t i = 0; i < (H - 3) * W; ++i)
    EXPECT_EQ(std::memcmp(&out()[i], &twice[size_t(i)], sizeof(Pixel16)), 0) << i % W << "," << i / W;
  for (int64_t i = (H - 1) * W; i < H * W; ++i) EXPECT_EQ(out()[i].a, 0) << "from beyond the picture";
  for (int64_t i = (H - 2) * W; i < (H - 1) * W; ++i) EXPECT_LT(out()[i].a, 0xFFFF) << "from the first one's empty row";
}

TEST_F(RenderPicture, ADamagedCodeMapGivesATransparentResult) {
  morph_level(row_below(W, H), W, H, kMorphRows);
  prepare(int32_t(W), int32_t(H));
  AttributeRecord* block = nullptr;
  for (MemHandle h = first()->layers->next->item ? object_head(first()->layers->next->item)->next : 0; h;
       h = attribute_record(h)->next)
    if (attribute_record(h)->tag == 'F') block = attribute_record(h);
  ASSERT_NE(block, nullptr);
  block->size = (block->size / 8) * 4;  // the stored codes end halfway
  auto picture = stripes(W, H);
  Placement p = placed(picture, W, H);
  run(&p);
  for (int64_t i = 0; i < W * H; ++i) EXPECT_EQ(out()[i].a, 0) << i;
  EXPECT_TRUE(block->flags & kPictureDamaged);
}

TEST_F(RenderPicture, AMorphWithoutCodesGivesOpaqueRed) {
  morph_level(row_below(W, H), W, H, kMorphNoCodes);
  prepare(int32_t(W), int32_t(H));
  auto picture = stripes(W, H);
  Placement p = placed(picture, W, H);
  run(&p);
  for (int64_t i = 0; i < W * H; ++i) {
    const Pixel16 q = out()[i];
    EXPECT_TRUE(q.a == 0xFFFF && q.r == 0xFFFF && q.g == 0 && q.b == 0) << i;
  }
}

TEST_F(RenderPicture, NoMatchingEffectLayerLeavesThePlacement) {
  morph_level(row_below(W, H), W, H, kMorphRows);
  prepare(int32_t(W), int32_t(H));
  auto picture = stripes(W, H);
  Placement p = placed(picture, W, H);
  const Placement before = p;
  run(&p, kTarget + 1);
  EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
  EXPECT_EQ(picture_map.buffer, nullptr);
  EXPECT_TRUE(same_pixels(picture, stripes(W, H)));
}

TEST_F(RenderPicture, ADirectionalFocusLevelOfNoOpacityGivesThePictureInItsGrid) {
  level_set_up(1, 23, kTarget);
  level(1)->settings[0] = 0;
  expose(1, {{4, shown("focus", raw_picture(int32_t(W), int32_t(H), kFlag, [](int32_t, int32_t) { return true; }),
                       int32_t(W), int32_t(H))}});
  prepare(int32_t(W), int32_t(H));
  EXPECT_TRUE(stripes_left_as_they_are());
}

// The focus picture softens where it is opaque and leaves the picture where it is transparent.
TEST_F(RenderPicture, ADirectionalFocusLevelSoftensByItsPicture) {
  for (bool opaque : {false, true}) {
    SCOPED_TRACE(opaque ? "opaque focus picture" : "transparent focus picture");
    level_set_up(1, 23, kTarget);
    expose(1, {{4, shown("focus", raw_picture(int32_t(W), int32_t(H), opaque ? kFlag : kTransparentWord,
                                              [](int32_t, int32_t) { return true; }),
                         int32_t(W), int32_t(H))}});
    prepare(int32_t(W), int32_t(H));
    EXPECT_EQ(stripes_left_as_they_are(), !opaque);
    compositor_free(&context);
    context_live = false;
    entries.clear();
  }
}

TEST_F(RenderPicture, ALargeMorphIsTheSameForAnyThreadCount) {
  constexpr int64_t w = 128, h = 160;
  std::vector<uint32_t> codes(size_t(w * h));
  uint32_t seed = 7;
  for (auto& c : codes) {
    seed = seed * 1664525u + 1013904223u;
    c = (seed >> 28) == 0 ? kTransparentWord : kFlag | ((seed >> 8) % 300);
  }
  morph_level(codes, int32_t(w), int32_t(h), kMorphRows, 200);
  prepare(int32_t(w), int32_t(h));
  const auto picture = shapes_picture(w, h, 3);
  std::vector<std::vector<Pixel16>> results;
  for (int threads : {1, 2, 8}) {
    Threads scope(threads);
    auto source = picture;
    Placement p = placed(source, w, h);
    run(&p);
    ASSERT_EQ(p.source_pixels, static_cast<void*>(result.buffer));
    results.emplace_back(out(), out() + w * h);
    for (auto& q : results.back())
      if (q.a == 0) q = Pixel16{};  // words under alpha 0 are left as the map had them
  }
  EXPECT_TRUE(same_pixels(results[0], results[1]));
  EXPECT_TRUE(same_pixels(results[0], results[2]));
}

// Through the frame renderer: a picture layer of the morph's group is drawn moved by the morph
// (its picture resampled into the morph's grid, moved, and placed in the frame), and the morph
// layer itself (a code map, not a picture) draws nothing.
TEST_F(RenderPicture, TheFrameRendererDrawsALayerThroughItsPictureLevelEffects) {
  std::vector<uint32_t> raw(size_t(W * H));
  std::vector<Pixel16> wide(size_t(W * H));
  for (int64_t i = 0; i < W * H; ++i) {
    const uint32_t r = uint32_t(i / W * 20), g = uint32_t(i % W * 16);
    raw[size_t(i)] = 0xFF000000u | r << 16 | g << 8 | 0x34;
    wide[size_t(i)] = {0xFFFF, uint16_t(r * 257), uint16_t(g * 257), 0x34 * 257};
  }
  level_set_up(0, 0, 0);
  level(0)->groups[0] |= 1u << kTarget;
  expose(0, {{4, shown("picture", raw, int32_t(W), int32_t(H))}});
  morph_level(row_below(W, H), W, H, kMorphRows);
  prepare(int32_t(W), int32_t(H));
  std::vector<std::vector<Pixel16>> frames;
  for (int threads : {1, 8}) {
    Threads scope(threads);
    PixelMap target;
    pixmap_init(&target);
    target.requested = 2 * W * H;
    ASSERT_NE(pixmap_reserve(&target), nullptr);
    const uint32_t flags = render_frame_callback(&context, first(), &target, 0, int32_t(W), int32_t(H),
                                                 uint32_t(aspect_fraction(W, H)), 0, -1, 0);
    EXPECT_TRUE(flags & 0x40) << "the frame has content";
    const auto* q = reinterpret_cast<const Pixel16*>(target.buffer);
    frames.emplace_back(q, q + W * H);
    pixmap_release(&target);
  }
  EXPECT_TRUE(same_pixels(frames[0], frames[1])) << "the same frame with 1 and 8 threads";
  // In the morph's grid, every pixel taken from the row below, then placed in the frame.
  std::vector<Pixel16> moved(size_t(W * H), Pixel16{});
  const auto grid = in_grid(wide, W, H);
  std::copy(grid.begin() + W, grid.end(), moved.begin());
  const auto want = in_grid(moved, W, H);
  const std::vector<Pixel16>& got = frames[0];
  for (int64_t i = 0; i < W * H; ++i) {
    const Pixel16 q = got[size_t(i)], w = want[size_t(i)];
    EXPECT_NEAR(q.a, w.a, 2) << i % W << "," << i / W;
    EXPECT_NEAR(q.r, w.r, 2) << i % W << "," << i / W;
    EXPECT_NEAR(q.g, w.g, 2) << i % W << "," << i / W;
    EXPECT_NEAR(q.b, w.b, 2) << i % W << "," << i / W;
  }
  // Unmoved, row 2 would show 40 x 257 in red; moved it shows about 60 x 257.
  EXPECT_GT(got[size_t(2 * W + W / 2)].r, 50 * 257);
}

}  // namespace
