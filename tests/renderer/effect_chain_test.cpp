// The layer and column effect chains and the layer's effect values: neutral values change
// nothing, each step on a small fixture, the Shadow recolouring, context-list mode, the start
// values of the effects, and thread-count independence.
#include <gtest/gtest.h>

#include "renderer/effect_chain.h"

#include <vector>

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "renderer/channel_kernels.h"
#include "renderer/effect_level.h"
#include "renderer/layer_effect_values.h"
#include "renderer/render_slot.h"
#include "tests/renderer/test_pictures.h"

namespace {

// Runs the layer and column effect chains over a few pixels and compares exact results, then
// checks the values that feed those chains. Chain tests start from a neutral job, switch on the
// steps under test and pass it through layer_chain or column_chain, so that other steps cannot
// colour the result. The value tests build an EffectEntry and call the functions in the order they
// depend on each other: ease first, then opacity, which takes the ease, then the remaining values,
// which take both.
std::vector<Pixel16> fixture() {
  return {{0, 100, 200, 300}, {65535, 10000, 30000, 50000}, {20000, 65535, 0, 40000}, {40000, 1, 2, 3}};
}

// Job and pixels come in by value, so a caller can reuse one job and the fixture. The pixel
// pointer and count are filled in here, which is why tests may build their job with a null pointer
// and a count of 0.
std::vector<Pixel16> layer_chain(EffectChainJob job, std::vector<Pixel16> p) {
  job.pixels = p.data();
  job.count = int64_t(p.size());
  layer_effects_run(&job);
  return p;
}

std::vector<Pixel16> column_chain(EffectChainJob job, std::vector<Pixel16> p) {
  job.pixels = p.data();
  job.count = int64_t(p.size());
  column_effect_chain_run(&job);
  return p;
}

TEST(EffectChain, NeutralValuesChangeNothing) {
  const EffectChainJob neutral = effect_chain_neutral(nullptr, 0);
  EXPECT_TRUE(effect_chain_is_neutral(&neutral));
  EXPECT_TRUE(same_pixels(layer_chain(neutral, fixture()), fixture()));
  EXPECT_TRUE(same_pixels(column_chain(neutral, fixture()), fixture()));
}

TEST(EffectChain, SaturationIdentityIsTheNeutralValue) {
  // 0x8080 is the level at which the saturation kernel changes nothing; the value one below it
  // would already pull colour toward grey on every layer without a saturation effect.
  EXPECT_EQ(kSaturationIdentity, 0x8080u);
  std::vector<Pixel16> p = fixture();
  pixel16_saturation(p.data(), kSaturationIdentity, int64_t(p.size()));
  EXPECT_TRUE(same_pixels(p, fixture()));
  pixel16_saturation(p.data(), 0x807F, int64_t(p.size()));
  EXPECT_FALSE(same_pixels(p, fixture()));
}

TEST(EffectChain, AlphaStepsOnAFixture) {
  const std::vector<Pixel16> in = {{0, 0, 0, 0}, {1, 0, 0, 0}, {30000, 0, 0, 0}, {65534, 0, 0, 0}, {65535, 0, 0, 0}};
  // Runs one step through the chosen chain and keeps the alphas alone, so a single expected list
  // serves both chains.
  auto alphas_after = [&](void (*set)(EffectChainJob&), bool column) {
    EffectChainJob job = effect_chain_neutral(nullptr, 0);
    set(job);
    std::vector<uint16_t> out;
    for (const Pixel16& p : column ? column_chain(job, in) : layer_chain(job, in)) out.push_back(p.a);
    return out;
  };
  using A = std::vector<uint16_t>;
  // An alpha must exceed the hard cut to become full, and otherwise drops to 0. Cut 0 therefore
  // keeps 0 and fills 1, 0xFFFF clears even 65535, and 0x10000 is the neutral value. Opacity
  // multiplies and shifts down by 16, so 65535 x 32768 gives 32767 and an alpha of 1 vanishes.
  // Amplifying clamps: 65534 doubled stays at 65535.
  const struct {
    const char* name;
    void (*set)(EffectChainJob&);
    A want;
  } cases[] = {
      {"hard cut 0x10000 leaves alpha", [](EffectChainJob& j) { j.hard_cut = 0x10000; }, {0, 1, 30000, 65534, 65535}},
      {"hard cut 0xFFFF clears every alpha", [](EffectChainJob& j) { j.hard_cut = 0xFFFF; }, {0, 0, 0, 0, 0}},
      {"hard cut 0 makes every visible alpha full", [](EffectChainJob& j) { j.hard_cut = 0; }, {0, 65535, 65535, 65535, 65535}},
      {"opacity halves", [](EffectChainJob& j) { j.opacity = 32768; }, {0, 0, 15000, 32767, 32767}},
      {"alpha amplify 256 doubles", [](EffectChainJob& j) { j.alpha_amplify = 256; }, {0, 2, 60000, 65535, 65535}},
      // k = 32768: gain 0x80000000 / ((32768^2 >> 17) + 1) = 262112, cut 4097, top 16385.
      {"alpha weight", [](EffectChainJob& j) { j.alpha_weight = 32767; }, {0, 0, 65535, 65535, 65535}},
      // P = 40000, Q = 0xFFFF: low 0; above 40000 full, else a x (0xFFFFFFFF / 40001) >> 16.
      {"threshold", [](EffectChainJob& j) { j.threshold = 40000; }, {0, 1, 49150, 65535, 65535}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(alphas_after(c.set, false), c.want) << "layer: " << c.name;
    EXPECT_EQ(alphas_after(c.set, true), c.want) << "column: " << c.name;
  }
}

TEST(EffectChain, AlphaInvertKeepsTransparentPixelsInTheLayerChain) {
  EffectChainJob job = effect_chain_neutral(nullptr, 0);
  job.invert = kInvertAlpha;
  // The opaque pixel goes to 0 and 20000 to 65535 - 20000 = 45535, but alpha 0 stays 0, so empty
  // areas of a layer do not turn solid.
  const std::vector<Pixel16> out = layer_chain(job, fixture());
  EXPECT_EQ(out[0].a, 0);
  EXPECT_EQ(out[1].a, 0);
  EXPECT_EQ(out[2].a, 45535);
  // The column chain without a code inverts every pixel, colour untouched.
  const std::vector<Pixel16> column = column_chain(job, fixture());
  EXPECT_TRUE(column[0].a == 65535 && column[0].r == 100);
  EXPECT_EQ(column[1].a, 0);
}

TEST(EffectChain, ColumnInvertWithACodeMakesTransparentPixelsOpaqueBlack) {
  EffectChainJob job = effect_chain_neutral(nullptr, 0);
  job.invert = kInvertAlpha;
  job.alpha_from = 4;  // red
  job.lift_red = 0;    // lifts red to 65534
  // The pixel's old colour must be dropped before the lift: green and blue end at 0 rather than
  // 200 and 300. Alpha is then read from the lifted red, 32767 x 65535 >> 15 = 65533, so it
  // depends on the lift having run first.
  const std::vector<Pixel16> out = column_chain(job, {{0, 100, 200, 300}});
  EXPECT_EQ(out[0].r, 65534);
  EXPECT_EQ(out[0].g, 0);
  EXPECT_EQ(out[0].b, 0);
  EXPECT_EQ(out[0].a, ((65534 >> 1) * 65535) >> 15);
}

TEST(EffectChain, ColourAmplify) {
  EffectChainJob job = effect_chain_neutral(nullptr, 0);
  // 256 doubles each colour channel of a visible pixel and clamps it: 10000 becomes 20000, 30000
  // becomes 60000, and 50000 stops at 65535.
  job.colour_amplify = 256;
  const std::vector<Pixel16> out = layer_chain(job, fixture());
  EXPECT_TRUE(out[0].r == 100 && out[0].g == 200) << "transparent pixels are left";
  EXPECT_TRUE(out[1].r == 20000 && out[1].g == 60000 && out[1].b == 65535);
}

TEST(EffectChain, ShadowWithAlphaFromColourEndsAsAMatteColouredByItsLifts) {
  EffectChainJob job = effect_chain_neutral(nullptr, 0);
  job.alpha_from = 8;
  job.invert = kInvertShadow;
  // A lift works backwards: kLevelFull leaves black at 0 and 0 raises it to 65534. Red's 32767
  // gives 65535 x (65535 - 32767) >> 16 = 0x7FFF. With three different lifts, a swapped channel
  // would show.
  job.lift_red = 65535 - 0x8000, job.lift_green = kLevelFull, job.lift_blue = 0;
  const std::vector<Pixel16> out = layer_chain(job, fixture());
  for (size_t i = 1; i < out.size(); ++i) {
    // The colour of a pixel that ends fully transparent is not pinned down here.
    if (out[i].a == 0) continue;
    EXPECT_EQ(out[i].r, 0x7FFF) << i;
    EXPECT_EQ(out[i].g, 0) << i;
    EXPECT_EQ(out[i].b, 65534) << i;
  }
  EXPECT_LT(out[1].a, 65535) << "alpha taken from the luma";
}

TEST(EffectChain, ResultsDoNotDependOnTheThreadCount) {
  const std::vector<Pixel16> picture = shapes_picture(300, 260, 17);
  EffectChainJob job = effect_chain_neutral(nullptr, 0);
  // Many steps are switched on together, so a step that read a neighbouring pixel or split the
  // work unevenly would show up as a difference between runs.
  job.hue = 5000, job.saturation = 20000, job.dark_blue = 30000, job.alpha_weight = 50000, job.opacity = 40000;
  job.alpha_from = 2, job.invert = 5;
  for (const bool column : {false, true}) {
    const auto r = results_by_threads(picture, [&](Pixel16* p) {
      // Each run gets its own copy of the job, aimed at the pixel buffer handed in for that thread
      // count.
      EffectChainJob j = job;
      j.pixels = p;
      j.count = 300 * 260;
      column ? column_effect_chain_run(&j) : layer_effects_run(&j);
    });
    for (size_t i = 1; i < r.size(); ++i) EXPECT_TRUE(same_pixels(r[0], r[i])) << column;
  }
}

// An entry whose fade, darkness and saturation cells act on column 3, the layer's group.
struct EffectEntry {
  // The entry and the layers link to each other by address inside this object, so use it where it
  // was built: a copy would still point at the layers of the original.
  ColumnLayer layer{}, fade_cell{}, dark_cell{};
  CompositorEntry entry{};
  EffectEntry() {
    layer.groups[0] = 1u << 3;
    layer.opacity = 128;
    layer.tint[0] = 10, layer.tint[1] = 20, layer.tint[2] = 30;
    layer.alpha_curve = 255;
    // Kind in the top byte, column 3 from bit 16, and 0x40 as both start and end level, so the
    // fade holds 0x4040 whatever the frame.
    fade_cell.cell_code = effect_kind('@') | 3u << 16 | 0x4040;
    dark_cell.cell_code = effect_kind('O') | 3u << 16 | 0x8080;
    layer.next = &fade_cell;
    fade_cell.next = &dark_cell;
    entry.layers = &layer;
    entry.flags = kEntryFade | kEntryDark;
    entry.effects.fade_groups[0] = 1u << 3;
    entry.effects.dark_groups[0] = 1u << 3;
  }
};

TEST(LayerEffectValues, EffectsStartFromTheirOwnLevels) {
  EffectEntry e;
  const uint32_t ease = layer_ease_value(&e.entry, &e.layer, 0);
  EXPECT_EQ(ease, kLevelFull);
  // The byte 128 widens to 128 x 257 = 32896, and the fade scales it to 32896 x 16448 >> 16 =
  // 8256.
  const uint32_t opacity = layer_opacity_value(&e.entry, &e.layer, 0, ease);
  EXPECT_EQ(opacity, (128u * 257 * 0x4040) >> 16) << "fade starts from the opacity byte";
  EffectChainJob job = effect_chain_neutral(nullptr, 0);
  layer_effect_values(&e.entry, &e.layer, 0, ease, opacity, &job);
  // Darkness starts from 255: the family cell alone gives each channel 65535 x 0x8080 >> 16.
  EXPECT_EQ(kEffectStartLevel, 255u);
  // 65535 x 32896 >> 16 = 32895. A start from the layer's tint bytes would give far less, and a
  // different value per channel.
  EXPECT_EQ(job.dark_red, (65535u * 0x8080) >> 16);
  EXPECT_EQ(job.dark_blue, (65535u * 0x8080) >> 16);
  // Without their effects: the lifts are the layer's colour bytes x 257, saturation neutral.
  EXPECT_EQ(job.lift_red, 10u * 257);
  EXPECT_EQ(job.lift_blue, 30u * 257);
  EXPECT_EQ(job.saturation, kSaturationIdentity);
  EXPECT_EQ(job.hard_cut, kHardCutNone);
  EXPECT_EQ(job.alpha_weight, 255u * 257);
  EXPECT_EQ(job.invert, 0);
}

TEST(LayerEffectValues, ContextListModeAppliesNoEffect) {
  EffectEntry e;
  e.layer.layer_flags |= kLayerShadow;
  // The same entry gave 8256 with pass flags 0. With kPassPendingLayer the fade cell is passed
  // over and the widened opacity byte remains.
  const uint32_t opacity = layer_opacity_value(&e.entry, &e.layer, kPassPendingLayer, kLevelFull);
  EXPECT_EQ(opacity, 128u * 257);
  EffectChainJob job = effect_chain_neutral(nullptr, 0);
  layer_effect_values(&e.entry, &e.layer, kPassPendingLayer, kLevelFull, opacity, &job);
  EXPECT_EQ(job.dark_red, kLevelFull);
  // The layer's own flags still count in this mode; only the effect cells are left out, as the
  // full darkness level above shows.
  EXPECT_EQ(job.invert, kInvertShadow);
  // The layer's alpha ends scaled by 32896 / 65536 whatever the cells say.
  job.lift_red = job.lift_green = job.lift_blue = kLevelFull;
  // Only alpha is compared: 65535 becomes 32895 and 30000 becomes 15058, the opacity being the one
  // thing that scales it.
  const std::vector<Pixel16> out = layer_chain(job, {{65535, 1, 2, 3}, {30000, 1, 2, 3}});
  EXPECT_EQ(out[0].a, (32896u * 65535) >> 16);
  EXPECT_EQ(out[1].a, (32896u * 30000) >> 16);
}

}  // namespace
