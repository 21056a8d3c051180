// The layer chains: which steps each chain runs, in which order, and the same result for 1, 2,
// 3 and 8 threads. The reference is the chain's steps called one by one on the whole picture.
#include "compositor/layer_effects.h"

#include <gtest/gtest.h>

#include <functional>

#include "compositor/row_bands.h"
#include "image/pixel_word.h"
#include "raster/level_colour.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/thread_count.h"

namespace {

// Compares the layer chains, which work in place on a run-coded picture, with reference steps run
// on a copy of the same picture. A test builds its settings, gets the reference from steps_result
// and the chain's own result from pass_result, and expects equal words. Both helpers expand the
// picture first, so the comparison is of pixels and not of how the runs were cut. Where a chain
// must itself leave the picture expanded, the tests look at its words directly instead.
constexpr int kSampleWidth = 211, kSampleHeight = 900;

// Built once and shared by the tests; since the passes overwrite their input, callers that run one
// take a copy.
const Words& sample_picture() {
  static const Words picture =
      compressed(blocky_picture(kSampleWidth, kSampleHeight, 41), kSampleWidth, kSampleHeight);
  return picture;
}

using Pass = std::function<void(uint32_t*)>;

// Runs the pass on the sample picture for every thread count; all results must be equal and
// valid run-coded pictures. Answers the one result, expanded.
Words pass_result(const Pass& pass) {
  // Stays empty until the first thread count has run; that result is then the one the other counts
  // are held against.
  Words first;
  for (int n : kThreadCounts) {
    Threads threads(n);
    Words p = sample_picture();
    pass(p.data());
    // The form is checked while the picture is still coded, because after expansion a badly formed
    // run could no longer be seen.
    EXPECT_EQ(runs_form_error(p, kSampleWidth, kSampleHeight), "") << n << " threads";
    Words expanded = runs_expanded(p, kSampleWidth, kSampleHeight);
    if (first.empty()) {
      first = expanded;
    } else {
      EXPECT_EQ(expanded, first) << n << " threads";
    }
  }
  return first;
}

Words steps_result(const std::function<void(uint32_t*, int32_t, int32_t)>& steps) {
  Words p = sample_picture();
  steps(p.data(), kSampleWidth, kSampleHeight);
  return runs_expanded(p, kSampleWidth, kSampleHeight);
}

void colour_pass(uint32_t* p, const LayerColourSettings& s, uint8_t flat) {
  layer_colour_pass(p, s.channel_flags, s.saturation, s.alpha_source, s.alpha_curve, s.gain, s.alpha_gain,
                    s.opacity, flat, s.hue_shift, s.alpha_levels, s.alpha_threshold, s.range_cut, s.range_lift,
                    kSampleWidth, kSampleHeight);
}

void matte_pass(uint32_t* p, const LayerColourSettings& s, uint8_t expand) {
  layer_matte_pass(p, s.channel_flags, s.saturation, s.alpha_source, s.alpha_curve, s.gain, s.alpha_gain,
                   s.opacity, expand, s.hue_shift, s.alpha_levels, s.alpha_threshold, s.range_cut, s.range_lift,
                   kSampleWidth, kSampleHeight, 0);
}

// Every setting off neutral.
LayerColourSettings busy_settings(uint8_t alpha_source) {
  LayerColourSettings s;
  // The chains take 0x08 as the alpha inversion and the low bits, here 5, as the channels to
  // invert; the reference steps pass that 5 by hand.
  s.channel_flags = 0x08 | 0x05;
  s.hue_shift = 0x0020;
  s.saturation = 200;
  s.range_lift = 0x00102030;
  s.range_cut = 0x00203010;
  s.gain = 40;
  s.alpha_source = alpha_source;
  s.alpha_gain = 3;
  s.alpha_curve = 60;
  s.alpha_levels = 0xF020;
  s.alpha_threshold = 0x30;
  s.opacity = 180;
  return s;
}

// The tail shared by the references of all the chains. The order matters, since each step works on
// the alpha the one before it left: the threshold, for instance, sees alpha already put through
// the levels.
void alpha_steps(uint32_t* p, int32_t w, int32_t h, const LayerColourSettings& s) {
  runs_alpha_gain(p, s.alpha_gain, w, h);
  runs_alpha_curve(p, s.alpha_curve, w, h);
  // The two levels are packed in one value, high byte first: 0xF020 gives 0xF0 and then 0x20.
  runs_alpha_levels(p, s.alpha_levels >> 8 & 0xFF, s.alpha_levels & 0xFF, w, h);
  runs_alpha_threshold(p, uint32_t(s.alpha_threshold) & 0xFF, w, h);
  runs_opacity(p, 0, s.opacity, w, h);
}

// These steps come before a channel is copied to alpha, so the alpha is taken from the shaped
// colours and not from the picture's own.
void colour_steps(uint32_t* p, int32_t w, int32_t h, const LayerColourSettings& s) {
  runs_hue_shift(p, uint32_t(s.hue_shift), w, h);
  runs_saturation(p, s.saturation, w, h);
  runs_channel_range(p, s.range_lift, s.range_cut, w, h);
  runs_gain(p, s.gain, w, h);
}

}  // namespace

TEST(LayerEffects, NeutralSettingsLeaveThePicture) {
  const Words original = runs_expanded(sample_picture(), kSampleWidth, kSampleHeight);
  EXPECT_EQ(pass_result([](uint32_t* p) { colour_pass(p, kLayerColourNeutral, 0); }), original);
  EXPECT_EQ(pass_result([](uint32_t* p) { colour_pass(p, kLayerColourNeutral, 1); }), original);
  // The matte chain with only its expand flag expands the picture, nothing else.
  for (int n : kThreadCounts) {
    Threads threads(n);
    Words p = sample_picture();
    matte_pass(p.data(), kLayerColourNeutral, 1);
    // Compared without expanding p, so this fails if the chain leaves a run in the picture.
    EXPECT_EQ(p, original) << n << " threads";
  }
  EXPECT_EQ(kLayerColourNeutral.saturation, 128);
  EXPECT_EQ(kLayerColourNeutral.hue_shift, 0);
}

TEST(LayerEffects, TheColourChainRunsItsStepsInOrder) {
  // Source 0 means that no channel is copied to alpha, so that step drops out of the reference; 8
  // puts it between the colour steps and the alpha steps.
  for (uint8_t source : {uint8_t(0), uint8_t(8)}) {
    SCOPED_TRACE(int(source));
    const LayerColourSettings s = busy_settings(source);
    const Words expected = steps_result([&](uint32_t* p, int32_t w, int32_t h) {
      runs_invert_alpha(p, w, h, 0);
      runs_invert_channels(p, 5, w, h);
      colour_steps(p, w, h, s);
      if (source) runs_channel_to_alpha(p, source, w, h);
      alpha_steps(p, w, h, s);
    });
    EXPECT_EQ(pass_result([&](uint32_t* p) { colour_pass(p, s, 0); }), expected);
  }
}

TEST(LayerEffects, TheFlatColourChainTakesTheCutColourOnlyWithAnAlphaSource) {
  const LayerColourSettings with_source = busy_settings(4);
  const Words expected = steps_result([&](uint32_t* p, int32_t w, int32_t h) {
    runs_invert_alpha(p, w, h, 0);
    runs_invert_channels(p, 5, w, h);
    colour_steps(p, w, h, with_source);
    runs_channel_to_alpha(p, 4, w, h);
    // The flat colour must come after the copy to alpha: set earlier, it would replace the channel
    // values that the alpha is made from.
    runs_set_colour(p, with_source.range_cut, w, h);
    alpha_steps(p, w, h, with_source);
  });
  EXPECT_EQ(pass_result([&](uint32_t* p) { colour_pass(p, with_source, 1); }), expected);
  // Without a source the colour steps are left out, the channel inversion stays.
  const LayerColourSettings no_source = busy_settings(0);
  const Words plain = steps_result([&](uint32_t* p, int32_t w, int32_t h) {
    runs_invert_alpha(p, w, h, 0);
    runs_invert_channels(p, 5, w, h);
    alpha_steps(p, w, h, no_source);
  });
  EXPECT_EQ(pass_result([&](uint32_t* p) { colour_pass(p, no_source, 1); }), plain);
}

TEST(LayerEffects, TheMatteChainShapesColoursOnlyForTheAlphaSource) {
  // Without a source: hue, saturation, range, gain and the channels are ignored, and the
  // inversion turns transparent pixels and references into opaque black.
  const LayerColourSettings no_source = busy_settings(0);
  const Words expected = steps_result([&](uint32_t* p, int32_t w, int32_t h) {
    // The last argument is 1 here and 0 in the colour chain; it selects the inversion that also
    // fills transparent pixels.
    runs_invert_alpha(p, w, h, 1);
    alpha_steps(p, w, h, no_source);
  });
  EXPECT_EQ(pass_result([&](uint32_t* p) { matte_pass(p, no_source, 0); }), expected);
  const LayerColourSettings with_source = busy_settings(2);
  const Words shaped = steps_result([&](uint32_t* p, int32_t w, int32_t h) {
    runs_invert_alpha(p, w, h, 1);
    runs_invert_channels(p, 5, w, h);
    colour_steps(p, w, h, with_source);
    runs_channel_to_alpha(p, 2, w, h);
    alpha_steps(p, w, h, with_source);
  });
  // The expand flag is set here and clear in the case above; pass_result expands either way, so it
  // must not alter the pixels.
  EXPECT_EQ(pass_result([&](uint32_t* p) { matte_pass(p, with_source, 1); }), shaped);
}

TEST(LayerEffects, TheAlphaChainExpandsUnlessItsModeIsTwo) {
  const LayerColourSettings s = busy_settings(0);
  struct Case {
    uint8_t invert, mode;
    bool expanded;
  } cases[] = {{1, 0, true}, {1, 1, true}, {1, 2, false}, {0, 2, false}};
  // Mode 0 inverts with a last argument of 0, modes 1 and 2 with 1. The last case has no
  // inversion, so only the alpha steps run.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.invert) << " mode " << int(c.mode));
    const Words expected = steps_result([&](uint32_t* p, int32_t w, int32_t h) {
      if (c.invert) runs_invert_alpha(p, w, h, c.mode != 0);
      alpha_steps(p, w, h, s);
    });
    auto pass = [&](uint32_t* p) {
      layer_alpha_pass(p, c.invert, s.alpha_curve, s.alpha_gain, s.opacity, c.mode, s.alpha_levels,
                       s.alpha_threshold, kSampleWidth, kSampleHeight, 0);
    };
    EXPECT_EQ(pass_result(pass), expected);
    // The pass runs again on a fresh copy because pass_result returns expanded pixels, which would
    // hide whether the chain expanded them itself.
    Words p = sample_picture();
    pass(p.data());
    // Words below 0xFFFF are taken as run codes, so the picture counts as raw only if it holds
    // none.
    const bool raw = std::all_of(p.begin(), p.end(), [](uint32_t w) { return w >= 0xFFFF; });
    EXPECT_EQ(raw, c.expanded);
  }
}

TEST(LayerEffects, TheExpandingChainRunsEveryStepPerBandAndEndsRaw) {
  const LayerColourSettings s = busy_settings(1);
  Words expected = sample_picture();
  {
    uint32_t* p = expected.data();
    runs_invert_alpha(p, kSampleWidth, kSampleHeight, 0);
    runs_invert_channels(p, 5, kSampleWidth, kSampleHeight);
    colour_steps(p, kSampleWidth, kSampleHeight, s);
    runs_channel_to_alpha(p, 1, kSampleWidth, kSampleHeight);
    alpha_steps(p, kSampleWidth, kSampleHeight, s);
    // The reference is expanded last, after the steps have worked on the coded picture, to match a
    // chain that ends raw.
    expand_runs(p, kSampleWidth, kSampleHeight);
  }
  for (int n : kThreadCounts) {
    Threads threads(n);
    Words p = sample_picture();
    // The chain is called once per band with the band's first word and its number of rows, and
    // handles it as a picture of its own; the bands together must equal the steps run on the whole
    // picture.
    row_bands_launch(p.data(), kSampleWidth, kSampleHeight, 0, [&](uint32_t* first, int32_t rows) {
      layer_expanding_chain(first, kSampleWidth, rows, s);
    });
    // Words are compared as they stand, so a band left coded would fail even if its pixels were
    // right.
    EXPECT_EQ(p, expected) << n << " threads";
  }
}
