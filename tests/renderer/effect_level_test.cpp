// Effect levels from effect columns: which layers count, the linear and eased ramps (also over
// runs of 40,000 and 70,000 frames), products of several layers, the blend by linearity and the
// "Ease other effects" weight of a layer.
#include <gtest/gtest.h>

#include "renderer/effect_level.h"

#include <vector>

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"

namespace {

// Checks effect_level, which multiplies a base level by the level of each matching cell in an
// entry's layer list. It works out a linear and an eased product and blends them by the linearity
// argument, 65535 giving the linear one and 0 the eased one. Entry builds the linked list from
// short cell descriptions and fade packs a cell code, so a test states only levels, position and
// run length. Expected values repeat the fixed-point steps, including their rounding down.
struct EffectCell {
  uint32_t code, position, length;
};

constexpr uint32_t kColumn3[4] = {1u << 3, 0, 0, 0};
constexpr uint32_t kFade = 0x40u << 24;

// Owns the layers that entry.layers and the next pointers refer to. Changing a layer in place is
// fine, but resizing the vector or copying the object would leave those pointers aimed at the
// wrong storage.
struct Entry {
  std::vector<ColumnLayer> layers;
  CompositorEntry entry{};
  explicit Entry(const std::vector<EffectCell>& cells) : layers(cells.size()) {
    for (size_t i = 0; i < cells.size(); ++i) {
      layers[i].cell_code = cells[i].code;
      layers[i].run_offset = cells[i].position;
      layers[i].run_length = cells[i].length;
      layers[i].next = i + 1 < cells.size() ? &layers[i + 1] : nullptr;
    }
    entry.layers = layers.empty() ? nullptr : layers.data();
  }
  uint32_t level(uint32_t kind1, uint32_t kind2, uint32_t base, uint32_t linearity, const uint32_t* set = kColumn3) {
    return effect_level(set, &entry, kind1, kind2, base, linearity);
  }
};

// A fade cell on column 3 from `from` to `to`.
uint32_t fade(uint32_t from, uint32_t to) { return kFade | 3u << 16 | to << 8 | from; }

// The base is a byte widened by 257, so 100 gives 25700, and with nothing to multiply the
// linearity makes no difference.
TEST(EffectLevel, NoMatchingLayerGivesTheBaseLevel) {
  Entry none({});
  EXPECT_EQ(none.level(kFade, kFade, 255, 65535), 65535u);
  EXPECT_EQ(none.level(kFade, kFade, 100, 0), 100u * 257);
  // Each cell fails one condition only: its kind, bit 31 set, or its column. A check that went
  // missing would pull the result below full.
  Entry others({{effect_kind('A') | 3u << 16 | 0x80, 0, 0}, {fade(0x80, 0x80) | 1u << 31, 0, 0},
                {kFade | 4u << 16 | 0x80, 0, 0}});
  EXPECT_EQ(others.level(kFade, kFade, 255, 32768), 65535u) << "other kind, switched off, other column";
}

// Easing scales the linear level L by twice the position over the length in the first half, and
// mirrors this from the top in the second. At 30000 of 40000, L is 49151, and 65535 - 16384 x
// 20000 / 40000 = 57343. The half-way blend lies between the products 5241 and 13106, at 9173. A
// run length of 0 must hold the start level, since there is nothing to divide by.
TEST(EffectLevel, RampsLinearAndEased) {
  const struct {
    const char* name;
    EffectCell cell;
    uint32_t linearity, want;
  } cases[] = {
      {"linear at the middle", {fade(0, 255), 5, 10}, 65535, 32766},
      {"eased meets linear at the middle", {fade(0, 255), 5, 10}, 0, 32766},
      // L = 13107; the eased level is L x 4 / 10 = 5242.
      {"eased at two tenths", {fade(0, 255), 2, 10}, 0, (65535u * 5242) >> 16},
      {"linear at two tenths", {fade(0, 255), 2, 10}, 65535, (65535u * 13107) >> 16},
      {"half way between", {fade(0, 255), 2, 10}, 32768, 5241 + ((32768u * (13106 - 5241)) >> 16)},
      {"ramping down", {fade(255, 0), 2, 10}, 65535, (65535u * (65535 - 13107)) >> 16},
      {"on twos position 5 is 4", {fade(0, 255) | 0x800000, 5, 10}, 65535, (65535u * 26214) >> 16},
      {"run length 0 holds the first level", {fade(0x40, 255), 5, 0}, 0, (65535u * 0x4040) >> 16},
      // 40,000 frames: L = 65535 x 19999 / 40000 = 32765, eased 32765 x 39998 / 40000 = 32763.
      {"40000 frames linear", {fade(0, 255), 19999, 40000}, 65535, (65535u * 32765) >> 16},
      {"40000 frames eased", {fade(0, 255), 19999, 40000}, 0, (65535u * 32763) >> 16},
      {"40000 frames eased late", {fade(0, 255), 30000, 40000}, 0, (65535u * 57343) >> 16},
      // 70,000 frames: 65535 x 69000 passes 2^32. L = 64598, eased 65535 - 937 x 2000 / 70000.
      {"70000 frames linear", {fade(0, 255), 69000, 70000}, 65535, (65535u * 64598) >> 16},
      {"70000 frames eased", {fade(0, 255), 69000, 70000}, 0, (65535u * 65509) >> 16},
  };
  for (const auto& c : cases) {
    Entry e({c.cell});
    EXPECT_EQ(e.level(kFade, kFade, 255, c.linearity), c.want) << c.name;
  }
}

TEST(EffectLevel, LayersMultiplyAndBothKindsCount) {
  Entry two({{fade(128, 128), 0, 0}, {fade(128, 128), 0, 0}});
  // The shift is applied after every factor, so rounding adds up: 65535 goes to 32895, then to
  // 16511.
  EXPECT_EQ(two.level(kFade, kFade, 255, 65535), (((65535u * 32896) >> 16) * 32896) >> 16);
  const uint32_t red = effect_kind('B'), bright = effect_kind('E');
  Entry colour({{red | 3u << 16 | 0x8080, 0, 0}, {bright | 3u << 16 | 0x4040, 0, 0}});
  EXPECT_EQ(colour.level(red, bright, 255, 65535), (((65535u * 0x8080) >> 16) * 0x4040) >> 16);
  // Passing one kind twice leaves the other cell out, and the red cell still counts once, not
  // squared.
  EXPECT_EQ(colour.level(red, red, 255, 65535), (65535u * 0x8080) >> 16);
}

TEST(EffectLevel, ACellWithoutAColumnActsOnItsLevelsOwnColumn) {
  ColumnEntry level{};
  level.settings[kLevelOwnGroupByte] = 3;
  // The column bits are 0 here, so the 3 in the level's settings decides the match with the set.
  Entry e({{kFade | 0x8080, 0, 0}});
  e.layers[0].level = &level;
  EXPECT_EQ(e.level(kFade, kFade, 255, 65535), (65535u * 0x8080) >> 16);
}

TEST(EffectLevel, TheEaseWeightMovesTheEasedLevelTowardTheLinearOne) {
  // A fade on column 3 and an ease cell at half level acting on column 5, the fade layer's group.
  Entry e({{fade(0, 255), 2, 10}, {effect_kind('S') | 5u << 16 | 0x8080, 0, 0}});
  // The weight is found through the fade layer's own groups: the ease cell acts on column 5, so
  // the layer must belong to it. The fade itself still matches by column 3.
  e.layers[0].groups[0] = 1u << 5;
  e.entry.flags2 |= kEntry2Ease;
  e.entry.effects.ease_groups[0] = 1u << 5;
  const uint32_t ease = (65535u * 0x8080) >> 16, linear = 13107, eased = 5242;
  // The weight 32895 moves the level from 5242 toward 13107 by 32895 x 7865 >> 16 = 3947, giving
  // 9189.
  const uint32_t own = eased + ((ease * (linear - eased)) >> 16);
  EXPECT_EQ(e.level(kFade, kFade, 255, 65535), (65535u * own) >> 16);
  EXPECT_EQ(e.level(kFade, kFade, 255, 0), (65535u * eased) >> 16) << "the eased product ignores the weight";
  // The ease cell is still in the list and its group bit still set, so clearing the flag alone
  // must switch the weight off.
  e.entry.flags2 = 0;
  EXPECT_EQ(e.level(kFade, kFade, 255, 65535), (65535u * linear) >> 16) << "no ease layers: the linear level";
}

}  // namespace
