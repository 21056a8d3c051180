// Edges of the picture-level and mask-column passes: an unfocus-map level that shows a morph,
// directional focus levels under each matte byte, an entry without layers, a morph shown by a
// mask column (never blurred), a mask column's darkness, a damaged mask picture, and light-ray
// work pictures too large to render.
#include "tests/renderer/picture_level_fixture.h"  // first: gtest before the X headers

#include "renderer/channel_kernels.h"
#include "renderer/compositor_step.h"
#include "renderer/light_rays.h"
#include "renderer/picture_rays_place.h"

namespace {

using namespace picture_level;

// A morph level moving every pixel one row up, with an unfocus-map level of its groups that
// shows a morph item: that level yields no weight map, so the morph runs at weight 0 and keeps
// every flagged pixel in place.
TEST_F(RenderPicture, AnUnfocusMapLevelShowingAMorphContributesNothing) {
  morph_level(row_below(W, H), W, H, kMorphRows);
  level_set_up(2, 3, 20);
  level(1)->groups[0] |= 1u << 20;
  expose(2, {{4, morph_item("map morph", row_below(W, H), int32_t(W), int32_t(H), kMorphRows)}});
  prepare(int32_t(W), int32_t(H));
  const auto grid = run_on_stripes();
  EXPECT_EQ(std::memcmp(out(), grid.data(), size_t((H - 1) * W) * sizeof(Pixel16)), 0)
      << "pixels stay where they are instead of moving a row";
  for (int64_t x = 0; x < W; ++x) EXPECT_EQ(out()[(H - 1) * W + x].a, 0) << "codes beyond the picture";
}

// A directional focus level whose opaque focus picture (sublayer 0) has a transparent second
// sublayer (1): the matte byte decides whether the focus picture keeps its alpha and so softens
// the picture.
struct FocusMatteCase {
  uint8_t matte_byte;
  bool softened;
  const char* what;
};
const FocusMatteCase kFocusMatteCases[] = {
    {0x88, true, "every block shown, no matte"},
    {0x85, false, "a matte asked of a sublayer the picture lacks"},
    {0x80, false, "the only opaque block set aside as the matte"},
    {0x81, false, "the transparent sublayer as matte"},
    {0x09, true, "the transparent sublayer as inverted matte"},
};

class FocusMatte : public RenderPicture, public testing::WithParamInterface<FocusMatteCase> {};

TEST_P(FocusMatte, DecidesWhetherTheFocusPictureSoftens) {
  const FocusMatteCase c = GetParam();
  SCOPED_TRACE(c.what);
  const auto all = [](int32_t, int32_t) { return true; };
  level_set_up(1, 23, kTarget);
  level(1)->settings[10] = c.matte_byte;
  const ObjectId id = shown("focus", raw_picture(int32_t(W), int32_t(H), kFlag, all), int32_t(W), int32_t(H));
  data_record(id, raw_picture(int32_t(W), int32_t(H), kTransparentWord, all), int32_t(W), int32_t(H), 1 << 3);
  expose(1, {{4, id}});
  prepare(int32_t(W), int32_t(H));
  EXPECT_EQ(stripes_left_as_they_are(), !c.softened);
}

INSTANTIATE_TEST_SUITE_P(Cases, FocusMatte, testing::ValuesIn(kFocusMatteCases));

TEST_F(RenderPicture, AnEntryWithoutLayersReleasesNothing) {
  morph_level(row_below(W, H), W, H, kMorphRows);
  prepare(int32_t(W), int32_t(H));
  first()->layers = nullptr;
  picture_map.requested = 64;
  ASSERT_NE(pixmap_reserve(&picture_map), nullptr);
  auto picture = stripes(W, H);
  Placement p = placed(picture, W, H);
  const Placement before = p;
  run(&p);
  EXPECT_NE(picture_map.buffer, nullptr);
  EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
}

// Positive mask columns of two groups over the left half, one showing a morph item, one a
// picture: the morph acts by its codes' alpha and is never blurred, so its Unfocus byte changes
// nothing, while the same byte softens the picture mask's edge.
TEST_F(RenderPicture, AMorphShownByAMaskColumnIsNeverBlurred) {
  constexpr uint8_t kMorphGroup = 9, kPictureGroup = 10;
  const auto raw = raw_picture(int32_t(W), int32_t(H), kFlag, [](int32_t x, int32_t) { return x < W / 2; });
  level_set_up(0, 1, kMorphGroup);
  expose(0, {{4, morph_item("morph mask", raw, int32_t(W), int32_t(H), kMorphRows)}});
  level_set_up(1, 1, kPictureGroup);
  expose(1, {{4, shown("picture mask", raw, int32_t(W), int32_t(H))}});
  const auto masked = [&](uint8_t group, uint8_t unfocus) {
    level(0)->settings[1] = level(1)->settings[1] = unfocus;
    prepare(int32_t(W), int32_t(H));
    const auto target = masked_grey(group);
    compositor_free(&context);
    context_live = false;
    entries.clear();
    return target;
  };
  const auto sharp = masked(kMorphGroup, 255);
  EXPECT_EQ(sharp[0].a, 0xFFFF);
  EXPECT_EQ(sharp[size_t(W - 1)].a, 0) << "the morph's transparent codes mask";
  EXPECT_TRUE(same_pixels(masked(kMorphGroup, 0), sharp));
  EXPECT_FALSE(same_pixels(masked(kPictureGroup, 0), masked(kPictureGroup, 255)))
      << "a picture mask is blurred by the same byte";
}

// A positive mask column of a white picture over the left half, its alpha taken from red, under
// a red darkness effect: the darkness starts from the column's red byte (half), not from full,
// and the mask keeps that much less of the target's alpha.
TEST_F(RenderPicture, AMaskColumnsDarknessStartsFromItsColourByte) {
  constexpr uint8_t kMaskGroup = 9;
  constexpr uint32_t kRedByte = 128, kDarkLevel = 200;
  level_set_up(0, 1, kMaskGroup);
  level(0)->groups[0] |= 1u << kMaskGroup;
  uint8_t* s = level(0)->settings;
  s[2] = kRedByte, s[3] = s[4] = 255;  // red, green, blue bytes
  expose(0, {{4, shown("mask", raw_picture(int32_t(W), int32_t(H), 0xFFFFFFFF, [](int32_t x, int32_t) {
                         return x < W / 2;
                       }),
                       int32_t(W), int32_t(H))}});
  level_set_up(2, 0, 0);
  expose(2, {{4, 0x5F000000u | uint32_t(kMaskGroup) << 16 | 0x400 | 3}});  // alpha from red
  level_set_up(3, 0, 0);
  expose(3, {{4, effect_cell(0x4C, kDarkLevel, kDarkLevel, kMaskGroup)}});  // red darkness
  prepare(int32_t(W), int32_t(H));
  ASSERT_TRUE(first()->flags2 & kEntry2FromR);
  ASSERT_TRUE(group_set_has(first()->effects.dark_groups, kMaskGroup));
  const auto target = masked_grey(kMaskGroup);
  // The white pixel through the darkness from the red byte, the lift by the same byte and the
  // alpha from red.
  Pixel16 white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  pixel16_channel_gain(&white, (kRedByte * 257 * (kDarkLevel * 257)) >> 16, 0xFFFF, 0xFFFF, 1);
  pixel16_channel_lift(&white, 0xFFFF - kRedByte * 257, 0, 0, 1);
  pixel16_channel_to_alpha(&white, 4, 1);
  EXPECT_NEAR(target[size_t(H / 2 * W + 1)].a, white.a, 3);
  EXPECT_EQ(target[size_t(H / 2 * W + W - 2)].a, 0);
}

// A positive mask column whose stored picture (left half opaque) ends halfway: the block is
// marked damaged and, rather than passing for an empty mask that clears the target or a
// transparent one, shows opaque red where its data is missing, so the mask keeps the target
// there.
TEST_F(RenderPicture, ADamagedMaskPictureMasksByOpaqueRedWhereDataIsMissing) {
  constexpr uint8_t kMaskGroup = 9;
  std::vector<uint32_t> raw(size_t(W * H));
  for (int64_t i = 0; i < W * H; ++i) raw[size_t(i)] = (i % W < W / 2 ? 0xFF000000u : 0) | 0x800000u | uint32_t(i * 977);
  level_set_up(0, 1, kMaskGroup);
  const ObjectId id = shown("mask", raw, int32_t(W), int32_t(H));
  expose(0, {{4, id}});
  prepare(int32_t(W), int32_t(H));
  AttributeRecord* block = nullptr;
  for (MemHandle h = object_head(object_slot_find(scene, id))->next; h; h = attribute_record(h)->next)
    if (attribute_record(h)->tag == 'F') block = attribute_record(h);
  ASSERT_NE(block, nullptr);
  block->size = (block->size / 8) * 4;  // the stored data ends halfway
  const auto target = masked_grey(kMaskGroup);
  EXPECT_TRUE(block->flags & kPictureDamaged);
  EXPECT_EQ(target[size_t(1 * W + 1)].a, 0xFFFF);
  EXPECT_EQ(target[size_t((H - 2) * W + W - 3)].a, 0xFFFF) << "missing: opaque red";
  EXPECT_EQ(target[size_t((H - 2) * W + W - 3)].r, 0x8000) << "the target's colour stays";
}

// Rays from a small picture over a target so large that the ray picture would pass the most
// pixels a work map may hold: the preparation is refused as out of memory and the placement
// stays as it was.
TEST(PictureRaysPlace, AWorkPictureTooLargeToRenderIsRefused) {
  std::vector<Pixel16> source(8 * 8, Pixel16{65535, 100, 100, 100});
  CompositorContext context{};
  for (int i = 0; i < 1024; ++i) context.response_curve[i] = i;
  Placement p{};
  p.source_pixels = source.data();
  p.source_width = p.source_height = 8;
  p.source_aspect = aspect_fraction(8, 8);
  p.target_width = p.target_height = 65535;
  p.target_aspect = aspect_fraction(65535, 65535);
  p.axis_p[1] = p.axis_q[0] = 0.0002;  // a few target pixels
  const Placement before = p;
  PixelMap a{}, b{};
  const double rays[4] = {0.1, 0.1, 0.5, 0.5};
  picture_rays_prepare(&context, &p, &a, &b, rays, kRaysColour);
  EXPECT_TRUE(context.flags & kContextOutOfMemory);
  EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
  EXPECT_EQ(b.buffer, nullptr);
  pixmap_release(&a);
}

}  // namespace
