// The effect chains that colour and alpha effects run on a rendered Pixel16 picture: the layer
// chain (inversions, hue, saturation, darkness, lifts, colour amplify, alpha from colour with
// the Shadow recolouring, then the alpha steps and the opacity) and the column chain of mask
// columns, whose colour steps matter only when alpha is taken from colour. Each step runs only
// where its value differs from its neutral value.
#pragma once
#include <cstdint>

#include "renderer/pixel16.h"

// Neutral values of the chain's steps.
constexpr uint32_t kHueNone = 0;
constexpr uint32_t kAmplifyNone = 0;
// The saturation level that leaves colours as they are (pixel16_saturation's identity).
constexpr uint32_t kSaturationIdentity = 0x8080;
constexpr uint32_t kLevelFull = 0xFFFF;      // opacity, alpha weight, thresholds, lifts, darkness
constexpr uint32_t kHardCutNone = 0x10000;

// Invert bits: alpha, red, green, blue; and the Shadow recolouring of the layer chain.
constexpr uint32_t kInvertAlpha = 8;
constexpr uint32_t kInvertShadow = 0x10;

// The record of both chains: the values, the thread count the job was planned for, the invert
// bits and the alpha-from-colour code (8 luma, 4 red, 2 green, 1 blue).
struct EffectChainJob {
  Pixel16* pixels;
  int64_t count;
  uint32_t hue, hue_cut, saturation, alpha_weight, colour_amplify, alpha_amplify, opacity, threshold_padding,
      threshold, hard_cut, lift_red, lift_green, lift_blue, dark_red, dark_green, dark_blue, threads;
  uint8_t invert, alpha_from;
};
using LayerEffectsJob = EffectChainJob;
using ColumnEffectJob = EffectChainJob;

// A job with every value neutral over the given pixels.
EffectChainJob effect_chain_neutral(Pixel16* pixels, int64_t count);
// True when every value is neutral and there is no invert bit or code: the chain changes nothing.
bool effect_chain_is_neutral(const EffectChainJob* job);

// Parallel bodies: share t of T runs its chain on pixels [count t / T, count (t + 1) / T).
void layer_effects_part(const LayerEffectsJob* job, int32_t thread, int32_t threads);
void column_effect_chain_part(const ColumnEffectJob* job, int32_t thread, int32_t threads);

// The chains on the job's pixels, split over threads by the pixel count (one unit per 4,096
// pixels) when two or more are granted. The layer chain is left out when it is neutral.
void layer_effects_run(LayerEffectsJob* job);
void column_effect_chain_run(ColumnEffectJob* job);

// Alpha curve with amount a: cuts alphas up to (a >> 3) + 1 and steepens the rest by
// 2^31 / ((((65536 - a)^2) >> 17) + 1) / 65536. n >= 1.
void pixel16_alpha_curve(Pixel16* pixels, uint32_t a, int64_t n);
// Alpha levels between c = ((65535 - low) x high) / 65535 and high: alphas up to c become 0,
// alphas above high 65535, the rest are stretched; low and high both 65535 change nothing.
void pixel16_alpha_levels(Pixel16* pixels, uint32_t low, uint32_t high, int64_t n);

// The alpha chain of an unfocus map picture, each step only off its neutral value: invert
// (every alpha, zero included), gain, curve with amount `curve`, levels, hard threshold,
// opacity. Share t of T takes pixels [count t / T, count (t + 1) / T).
struct MaskChainJob {
  Pixel16* pixels;
  int64_t count;
  uint32_t curve;       // 0 off
  uint32_t gain;        // 0 off
  uint32_t opacity;     // 65535 off
  uint32_t levels_low;  // 65535 off
  uint32_t levels_high;  // 65535 off
  uint32_t threshold;   // 65536 off
  uint8_t invert;       // 0 off
};
void mask_alpha_chain_part(const MaskChainJob* job, int32_t thread, int32_t threads);

// The whole chain of a directional focus picture: the layer chain without the Shadow
// recolouring (transparent pixels stay transparent). Share t of T takes its slice of the
// job's pixels; the job's thread count is not consulted.
using EffectsJob = EffectChainJob;
void picture_effects_part(const EffectsJob* job, int32_t thread, int32_t threads);
