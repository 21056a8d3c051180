// The layer chains: one ordered list of steps, each chain choosing which of them run.
#include "compositor/layer_effects.h"

#include "compositor/row_bands.h"
#include "image/run_coded_image.h"
#include "raster/level_colour.h"

namespace {

// Runs colour and alpha corrections over a run-coded picture, in one fixed order shared by four
// chains. Each entry point gathers its arguments into LayerColourSettings and has plan_for choose
// the steps for its chain; chain_band then runs those steps, and most of them are also skipped
// when their setting is neutral. The colour, matte and alpha passes split the picture into bands
// through chain_run, while layer_expanding_chain works directly on the rows it is given. Bands
// share only the settings and the plan, which none of them changes.
enum class Chain { kColour, kMatte, kExpanding, kAlpha };

// Together these two masks split channel_flags: 0x0B inverts alpha and passes 3 as the channels to
// invert.
constexpr uint8_t kInvertAlphaBit = 0x08;
constexpr uint8_t kChannelBits = 0x07;

// How one chain runs on a band: which steps it takes beside the settings' own skips.
struct ChainPlan {
  bool invert_alpha;     // step 1 runs
  // Handed on to runs_invert_alpha, so it matters only when invert_alpha is set. plan_for fills
  // this struct by position, and a reordered field would still compile with the steps mixed up.
  uint32_t invert_palette_flag;
  bool channels;         // step 2 may run
  bool colours;          // steps 3-6 may run
  bool to_alpha;         // step 7 may run
  bool set_colour;       // step 8 runs
  bool expand;           // step 14 runs
};

ChainPlan plan_for(Chain chain, const LayerColourSettings& s, bool flag) {
  const bool source = s.alpha_source != 0;
  const bool invert = (s.channel_flags & kInvertAlphaBit) != 0;
  switch (chain) {
    case Chain::kColour:
      // With the flag set and no alpha source, the colour steps are skipped and no colour is set.
      // With both, the colours are still corrected because a channel of them becomes the alpha,
      // and the flat colour replaces them afterwards.
      return {invert, 0, true, !flag || source, source, flag && source, false};
    case Chain::kMatte:
      // A matte needs its colours only as the source of alpha, so without an alpha source the
      // channel and colour steps are left out.
      return {invert, 1, source, source, source, false, flag};
    case Chain::kExpanding:
      return {invert, 0, true, true, source, false, true};
    case Chain::kAlpha:
      break;
  }
  // Reached by the alpha chain alone: everything is off, and layer_alpha_pass switches on what it
  // needs.
  return {false, 0, false, false, false, false, false};
}

void colour_steps(uint32_t* p, int32_t w, int32_t rows, const LayerColourSettings& s) {
  if (s.hue_shift != kNeutralHueShift) runs_hue_shift(p, uint32_t(s.hue_shift), w, rows);
  // Saturation and the steps after it see the hue already shifted; swapping calls here changes the
  // picture.
  if (s.saturation != kNeutralSaturation) runs_saturation(p, s.saturation, w, rows);
  // The tint raises black and the darkness lowers white, as the lifts and gains of the 16-bit
  // renderer do: "Red color" 128 and "Darkness" 128 give the same picture in either quality.
  if (s.range_lift != 0 || s.range_cut != 0) runs_channel_range(p, s.range_lift, s.range_cut, w, rows);
  if (s.gain != 0) runs_gain(p, s.gain, w, rows);
}

void alpha_steps(uint32_t* p, int32_t w, int32_t rows, const LayerColourSettings& s) {
  if (s.alpha_gain != 0) runs_alpha_gain(p, s.alpha_gain, w, rows);
  if (s.alpha_curve != 0) runs_alpha_curve(p, s.alpha_curve, w, rows);
  // Only the low 16 bits count, the high byte being the first level and the low byte the second:
  // 0x20F0 passes 0x20 and 0xF0.
  const uint32_t levels = s.alpha_levels & 0xFFFF;
  if (levels != kNeutralAlphaLevels) runs_alpha_levels(p, levels >> 8, levels & 0xFF, w, rows);
  // The neutral test looks at the whole value, and only then is it cut to a byte for the call.
  if (s.alpha_threshold != kNeutralAlphaThreshold) runs_alpha_threshold(p, uint32_t(s.alpha_threshold) & 0xFF, w, rows);
  // Opacity comes last so that the curve, levels and threshold judge alpha that it has not yet
  // scaled.
  if (s.opacity != kNeutralOpacity) runs_opacity(p, 0, s.opacity, w, rows);
}

void chain_band(uint32_t* p, int32_t w, int32_t rows, const LayerColourSettings& s, const ChainPlan& plan) {
  if (plan.invert_alpha) runs_invert_alpha(p, w, rows, plan.invert_palette_flag);
  if (plan.channels && (s.channel_flags & kChannelBits)) runs_invert_channels(p, s.channel_flags & kChannelBits, w, rows);
  if (plan.colours) colour_steps(p, w, rows, s);
  // Runs after the colour steps, so the new alpha comes from the corrected channel, and before the
  // flat colour overwrites that channel.
  if (plan.to_alpha) runs_channel_to_alpha(p, s.alpha_source, w, rows);
  // The flat colour travels in range_cut, the same field colour_steps uses as its darkening
  // amount.
  if (plan.set_colour) runs_set_colour(p, s.range_cut, w, rows);
  alpha_steps(p, w, rows, s);
  // Expansion is last, so the steps before it work on the rows while they are still run-coded.
  if (plan.expand) expand_runs(p, w, rows);
}

void chain_run(uint32_t* picture, int32_t width, int32_t height, int32_t stored_rows,
               const LayerColourSettings& settings, const ChainPlan& plan) {
  // The settings and the plan are captured by reference and must outlive the work on every band.
  row_bands_launch(picture, width, height, stored_rows, [&](uint32_t* first, int32_t rows) {
    chain_band(first, width, rows, settings, plan);
  });
}

// The first seven parameters are all uint8_t, so swapped arguments compile silently; keep this
// order in step with both callers.
LayerColourSettings settings_of(uint8_t channel_flags, uint8_t saturation, uint8_t alpha_source,
                                uint8_t alpha_curve, uint8_t gain, uint8_t alpha_gain, uint8_t opacity,
                                int32_t hue_shift, uint32_t alpha_levels, int32_t alpha_threshold,
                                uint32_t range_cut, uint32_t range_lift) {
  LayerColourSettings s{};
  s.channel_flags = channel_flags;
  s.saturation = saturation;
  s.alpha_source = alpha_source;
  s.alpha_curve = alpha_curve;
  s.gain = gain;
  s.alpha_gain = alpha_gain;
  s.opacity = opacity;
  s.hue_shift = hue_shift;
  s.alpha_levels = alpha_levels;
  s.alpha_threshold = alpha_threshold;
  s.range_cut = range_cut;
  s.range_lift = range_lift;
  return s;
}

}  // namespace

void layer_colour_pass(uint32_t* picture, uint8_t channel_flags, uint8_t saturation, uint8_t alpha_source,
                       uint8_t alpha_curve, uint8_t gain, uint8_t alpha_gain, uint8_t opacity,
                       uint8_t flat_colour, int32_t hue_shift, uint32_t alpha_levels,
                       int32_t alpha_threshold, uint32_t range_cut, uint32_t range_lift,
                       int32_t width, int32_t height) {
  const LayerColourSettings s = settings_of(channel_flags, saturation, alpha_source, alpha_curve, gain, alpha_gain,
                                            opacity, hue_shift, alpha_levels, alpha_threshold, range_cut, range_lift);
  // This pass takes no stored-row count from its caller and hands 0 to the band launcher.
  chain_run(picture, width, height, 0, s, plan_for(Chain::kColour, s, flat_colour != 0));
}

void layer_matte_pass(uint32_t* picture, uint8_t channel_flags, uint8_t saturation, uint8_t alpha_source,
                      uint8_t alpha_curve, uint8_t gain, uint8_t alpha_gain, uint8_t opacity,
                      uint8_t expand, int32_t hue_shift, uint32_t alpha_levels, int32_t alpha_threshold,
                      uint32_t range_cut, uint32_t range_lift, int32_t width, int32_t height,
                      int32_t stored_rows) {
  const LayerColourSettings s = settings_of(channel_flags, saturation, alpha_source, alpha_curve, gain, alpha_gain,
                                            opacity, hue_shift, alpha_levels, alpha_threshold, range_cut, range_lift);
  chain_run(picture, width, height, stored_rows, s, plan_for(Chain::kMatte, s, expand != 0));
}

void layer_alpha_pass(uint32_t* picture, uint8_t invert, uint8_t alpha_curve, uint8_t alpha_gain,
                      uint8_t opacity, uint8_t invert_mode, uint32_t alpha_levels,
                      int32_t alpha_threshold, int32_t width, int32_t height, int32_t stored_rows) {
  // Starting from the neutral settings keeps the fields this pass has no arguments for at values
  // that ask for no change.
  LayerColourSettings s = kLayerColourNeutral;
  s.alpha_curve = alpha_curve;
  s.alpha_gain = alpha_gain;
  s.opacity = opacity;
  s.alpha_levels = alpha_levels;
  s.alpha_threshold = alpha_threshold;
  ChainPlan plan = plan_for(Chain::kAlpha, s, false);
  plan.invert_alpha = invert != 0;
  plan.invert_palette_flag = invert_mode != 0;
  // invert_mode steers two things, the second even when invert is 0: mode 0 clears the palette
  // flag and expands, 1 sets it and expands, 2 sets it and leaves the runs coded.
  plan.expand = invert_mode != 2;
  chain_run(picture, width, height, stored_rows, s, plan);
}

// Launches no bands, so the caller's own thread does the work on exactly the rows passed in.
void layer_expanding_chain(uint32_t* first_word, int32_t width, int32_t rows, const LayerColourSettings& settings) {
  chain_band(first_word, width, rows, settings, plan_for(Chain::kExpanding, settings, false));
}
