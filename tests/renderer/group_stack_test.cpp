// The group stack of "Compose levels together" layers: at most four groups open, a fifth open
// request dropped so that its layer goes into the fourth group by its own kind, and groups
// closed from the innermost, each by the blend kind of the layer that opened it, the outermost
// into the base map or becoming it with the background put under it.
#include <gtest/gtest.h>  // first: gtest before the X headers

#include "renderer/group_stack.h"

#include <cstring>
#include <vector>

#include "compositor/pass_flags.h"
#include "renderer/affine_resampler.h"
#include "renderer/layer_blend.h"
#include "renderer/uniform_blend.h"

namespace {

constexpr int64_t kN = 4;
using Picture = std::vector<Pixel16>;

class GroupStack : public testing::Test {
 protected:
  void TearDown() override {
    for (int i = kGroupBaseMap; i < kGroupFirstMap + kGroupLevels; ++i) pixmap_release(&context.work_maps[i]);
  }
  Picture map(int index) {
    const Pixel16* p = work_map_pixels(&context.work_maps[index]);
    return Picture(p, p + kN);
  }
  CompositorContext context{};
};

bool same(const Picture& a, const Picture& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Pixel16)) == 0;
}

const Picture kHalfRed(kN, Pixel16{0x8000, 0xFFFF, 0, 0});
const Picture kGreyish{{0xFFFF, 0x9000, 0x7000, 0x5000}, {0xFFFF, 0x1000, 0xF000, 0x8000},
                       {0x4000, 0x2000, 0x3000, 0x4000}, {0, 0, 0, 0}};

TEST_F(GroupStack, AFifthGroupIsNotOpenedAndItsLayerGoesIntoTheFourth) {
  uint32_t flags = 0;
  bool ok = false;
  for (int g = 0; g < kGroupLevels; ++g) {
    flags = group_open(&context, kN, kBlendMultiply, flags, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(flags & kPassTopEmpty) << "group " << g << " opens empty";
    flags = group_put(&context, kGreyish.data(), kN, kResampleOver, 0, 0, flags);
    EXPECT_FALSE(flags & kPassTopEmpty);
  }
  ASSERT_EQ(context.blend_depth, kGroupLevels);
  const Pixel16* fourth = group_innermost(&context);
  EXPECT_EQ(fourth, work_map_pixels(&context.work_maps[kGroupFirstMap + kGroupLevels - 1]));
  EXPECT_EQ(group_open(&context, kN, kBlendAdd, flags, &ok), flags) << "no fifth group";
  EXPECT_TRUE(ok);
  EXPECT_EQ(context.blend_depth, kGroupLevels);
  EXPECT_EQ(group_innermost(&context), fourth);
  // The layer of the dropped request goes over the fourth group's content by its own kind.
  Picture want = kGreyish;
  layer_blend(want.data(), kHalfRed.data(), kN, kBlendAdd);
  group_put(&context, kHalfRed.data(), kN, kResampleAdd, kBlendAdd, 0, flags);
  EXPECT_TRUE(same(map(kGroupFirstMap + kGroupLevels - 1), want));
}

TEST_F(GroupStack, GroupsCloseFromTheInnermostByTheirOpeningKinds) {
  constexpr uint32_t kBackground = 0xFF204060;
  struct Case {
    const char* name;
    bool base_filled;  // the base map holds the background already
    bool all;
  };
  const Case cases[] = {{"into a filled base map", true, true},
                        {"the outermost becomes the base map", false, true},
                        {"only the innermost", true, false}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    TearDown();
    context = CompositorContext{};
    const Picture base(kN, Pixel16{0xFFFF, 0x8000, 0x8000, 0x8000});
    uint32_t flags = 0;
    if (t.base_filled) {
      ASSERT_NE(work_map_reserve16(&context.work_maps[kGroupBaseMap], kN), nullptr);
      std::memcpy(work_map_pixels(&context.work_maps[kGroupBaseMap]), base.data(), sizeof(Pixel16) * kN);
      flags |= kPassBaseFilled;
    }
    bool ok = false;
    flags = group_open(&context, kN, kBlendMultiply, flags, &ok);
    flags = group_put(&context, kGreyish.data(), kN, kResampleOver, 0, kBackground, flags);
    flags = group_open(&context, kN, kBlendScreen, flags, &ok);
    flags = group_put(&context, kHalfRed.data(), kN, kResampleOver, 0, kBackground, flags);
    ASSERT_TRUE(ok);
    ASSERT_EQ(context.blend_depth, 2);
    flags = group_close(&context, kN, kBackground, flags | kPassCloseAll, t.all);
    EXPECT_FALSE(flags & (kPassCloseAll | kPassCloseOne));
    Picture outer = kGreyish;
    layer_blend(outer.data(), kHalfRed.data(), kN, kBlendScreen);
    if (!t.all) {
      EXPECT_EQ(context.blend_depth, 1);
      EXPECT_TRUE(same(map(kGroupFirstMap), outer)) << "the inner group screened into the outer";
      continue;
    }
    EXPECT_EQ(context.blend_depth, 0);
    EXPECT_TRUE(flags & kPassBaseFilled);
    Picture want = base;
    if (t.base_filled) {
      layer_blend(want.data(), outer.data(), kN, kBlendMultiply);
    } else {
      want = outer;
      uniform_blend_apply(want.data(), kBackground, kN, kBlendMultiply);
    }
    EXPECT_TRUE(same(map(kGroupBaseMap), want));
  }
}

}  // namespace
