// The effect chains, step by step over one slice of pixels. The colour steps are the kernels of
// channel_kernels.h; the alpha steps are small rules on the alpha word.
#include "renderer/effect_chain.h"

#include <algorithm>

#include "renderer/channel_kernels.h"
#include "renderer/parallel_parts.h"

namespace {

using U = uint64_t;

template <typename Rule>
void each_pixel(Pixel16* run, int64_t n, Rule rule) {
  for (int64_t i = 0; i < n; ++i) rule(run[i]);
}

// The rule gets the alpha widened to 64 bits, so its products cannot wrap at 32; its result must
// fit 16 bits, because the store cuts off anything higher.
template <typename Rule>
void alpha_rule(Pixel16* run, int64_t n, Rule rule) {
  each_pixel(run, n, [&](Pixel16& p) { p.a = static_cast<uint16_t>(rule(U{p.a})); });
}

// A word above 0 multiplied by (k + 256) / 256, saturating.
U amplified(U v, U k) {
  if (v == 0) return 0;
  // The limit is tested before multiplying. For k = 256 the factor is 2 and the limit 32767: 32767
  // becomes 65534, and 32768 saturates to 65535.
  return v > 0xFFFFFF / (k + 256) ? 0xFFFF : ((k + 256) * v) >> 8;
}

void colour_amplify(Pixel16* run, int64_t n, U k) {
  each_pixel(run, n, [k](Pixel16& p) {
    if (p.a == 0) return;
    p.r = static_cast<uint16_t>(amplified(p.r, k));
    p.g = static_cast<uint16_t>(amplified(p.g, k));
    p.b = static_cast<uint16_t>(amplified(p.b, k));
  });
}

// The job stores lifts as complements, with 65535 for none, so they are turned round here and a
// neutral lift reaches the kernel as 0.
void lifts(Pixel16* run, int64_t n, const EffectChainJob* job) {
  pixel16_channel_lift(run, 0xFFFF - job->lift_red, 0xFFFF - job->lift_green, 0xFFFF - job->lift_blue, n);
}

bool lifts_act(const EffectChainJob* job) {
  return job->lift_red != kLevelFull || job->lift_green != kLevelFull || job->lift_blue != kLevelFull;
}

// Inversions of the colour channels, hue, saturation, darkness, lifts and colour amplify.
void colour_steps(Pixel16* run, int64_t n, const EffectChainJob* job) {
  // Bits 0 to 2 are the colour channels; the alpha bit is left to the calling chain, because the
  // two chains treat transparent pixels differently.
  if (job->invert & 7) pixel16_channel_invert(run, job->invert & 7, n);
  if (job->hue != kHueNone) pixel16_hue_shift(run, job->hue, job->hue_cut, n);
  if (job->saturation != kSaturationIdentity) pixel16_saturation(run, job->saturation, n);
  if (job->dark_red != kLevelFull || job->dark_green != kLevelFull || job->dark_blue != kLevelFull)
    pixel16_channel_gain(run, job->dark_red, job->dark_green, job->dark_blue, n);
  if (lifts_act(job)) lifts(run, n, job);
  if (job->colour_amplify != kAmplifyNone) colour_amplify(run, n, job->colour_amplify);
}

// Alpha amplify, alpha weight, threshold with padding, hard cut and opacity.
void alpha_steps(Pixel16* run, int64_t n, const EffectChainJob* job) {
  if (job->alpha_amplify != kAmplifyNone) {
    const U k = job->alpha_amplify;
    alpha_rule(run, n, [k](U a) { return amplified(a, k); });
  }
  // The weight is the complement of the curve amount, so a full weight means amount 0.
  if (job->alpha_weight != kLevelFull) pixel16_alpha_curve(run, 0xFFFF - (job->alpha_weight & 0xFFFF), n);
  if (job->threshold_padding != kLevelFull || job->threshold != kLevelFull)
    pixel16_alpha_levels(run, job->threshold_padding & 0xFFFF, job->threshold & 0xFFFF, n);
  if (job->hard_cut != kHardCutNone) {
    const U h = job->hard_cut;
    // The comparison is strict, so a cut of 65535 clears every alpha. That is why the neutral
    // value, 65536, lies outside the 16-bit range.
    alpha_rule(run, n, [h](U a) -> U { return a > h ? 0xFFFF : 0; });
  }
  // Full opacity has to be skipped rather than multiplied: (65535 x 65535) >> 16 is 65534, which
  // would make opaque pixels slightly transparent. Coming after the hard cut, a fade is not turned
  // back into full or zero alpha.
  if (job->opacity != kLevelFull) {
    const U o = job->opacity;
    alpha_rule(run, n, [o](U a) { return (o * a) >> 16; });
  }
}

void layer_chain(Pixel16* run, int64_t n, const EffectChainJob* job) {
  if (job->invert & kInvertAlpha)
    each_pixel(run, n, [](Pixel16& p) {
      // Pixels with alpha 0 stay transparent, so inverting does not fill the empty area around a
      // drawing.
      if (p.a) p.a = static_cast<uint16_t>(0xFFFF - p.a);
    });
  colour_steps(run, n, job);
  // Alpha is taken after the colour steps, so hue, darkness and lifts influence it.
  if (job->alpha_from) {
    pixel16_channel_to_alpha(run, job->alpha_from, n);
    if (job->invert & kInvertShadow) {
      each_pixel(run, n, [](Pixel16& p) {
        if (p.a) p.r = p.g = p.b = 0;
      });
      // The blackening wiped out the first lifts, which by then had already shaped the alpha; this
      // second pass gives the black its shadow colour.
      lifts(run, n, job);
    }
  }
  alpha_steps(run, n, job);
}

void column_chain(Pixel16* run, int64_t n, const EffectChainJob* job) {
  // Without alpha from colour, the colour steps are left out, as they could not affect the mask's
  // alpha.
  if (job->alpha_from) {
    if (job->invert & kInvertAlpha)
      each_pixel(run, n, [](Pixel16& p) {
        // The whole pixel is replaced, so colour left behind in a transparent pixel cannot leak
        // into the alpha derived below.
        if (p.a == 0) p = {0xFFFF, 0, 0, 0};
        else p.a = static_cast<uint16_t>(0xFFFF - p.a);
      });
    colour_steps(run, n, job);
    pixel16_channel_to_alpha(run, job->alpha_from, n);
  } else if (job->invert & kInvertAlpha) {
    each_pixel(run, n, [](Pixel16& p) { p.a = static_cast<uint16_t>(0xFFFF - p.a); });
  }
  alpha_steps(run, n, job);
}

template <void (*Chain)(Pixel16*, int64_t, const EffectChainJob*)>
void chain_part(const EffectChainJob* job, int32_t thread, int32_t threads) {
  // Threads beyond the planned number do nothing, and the slices are cut by the smaller of the two
  // counts. Planned 4 and started 8 gives four shares; planned 8 and started 4 also gives four, so
  // no pixels are missed or done twice. A planned count of 0 accepts the started number.
  if (thread >= static_cast<int32_t>(job->threads) && job->threads > 0) return;
  const int32_t shares = job->threads > 0 ? std::min<int32_t>(threads, static_cast<int32_t>(job->threads)) : threads;
  const Slice s = slice_of(job->count, thread, shares);
  if (s.count > 0) Chain(job->pixels + s.first, s.count, job);
}

template <void (*Chain)(Pixel16*, int64_t, const EffectChainJob*)>
void chain_run(EffectChainJob* job) {
  if (job->count < 1) return;
  const int32_t threads = renderer_threads(job->count >> 12);
  if (threads < 2) {
    job->threads = 1;
    Chain(job->pixels, job->count, job);
    return;
  }
  // Must be set before the parts start, because chain_part reads it to cut the slices.
  job->threads = static_cast<uint32_t>(threads);
  parts_run(threads, chain_part<Chain>, static_cast<const EffectChainJob*>(job));
}

}  // namespace

// Start from this rather than from a zeroed record: most neutral values are not 0, and a zero
// opacity, for instance, would erase the picture.
EffectChainJob effect_chain_neutral(Pixel16* pixels, int64_t count) {
  EffectChainJob job{};
  job.pixels = pixels;
  job.count = count;
  job.hue = kHueNone;
  job.saturation = kSaturationIdentity;
  job.alpha_weight = job.opacity = job.threshold_padding = job.threshold = kLevelFull;
  job.hard_cut = kHardCutNone;
  job.lift_red = job.lift_green = job.lift_blue = kLevelFull;
  job.dark_red = job.dark_green = job.dark_blue = kLevelFull;
  job.colour_amplify = job.alpha_amplify = kAmplifyNone;
  return job;
}

bool effect_chain_is_neutral(const EffectChainJob* job) {
  const bool darkness = job->dark_red != kLevelFull || job->dark_green != kLevelFull || job->dark_blue != kLevelFull;
  const bool alpha = job->alpha_weight != kLevelFull || job->opacity != kLevelFull ||
                     job->threshold_padding != kLevelFull || job->threshold != kLevelFull ||
                     job->hard_cut != kHardCutNone || job->alpha_amplify != kAmplifyNone;
  const bool colour = job->hue != kHueNone || job->saturation != kSaturationIdentity ||
                      job->colour_amplify != kAmplifyNone || darkness || lifts_act(job);
  // The Shadow bit alone still counts as neutral, since layer_chain looks at it only when alpha
  // comes from colour.
  return !alpha && !colour && (job->invert & 0xF) == 0 && job->alpha_from == 0;
}

void layer_effects_part(const LayerEffectsJob* job, int32_t thread, int32_t threads) {
  chain_part<layer_chain>(job, thread, threads);
}

void column_effect_chain_part(const ColumnEffectJob* job, int32_t thread, int32_t threads) {
  chain_part<column_chain>(job, thread, threads);
}

void layer_effects_run(LayerEffectsJob* job) {
  if (effect_chain_is_neutral(job)) return;
  chain_run<layer_chain>(job);
}

void column_effect_chain_run(ColumnEffectJob* job) { chain_run<column_chain>(job); }

void pixel16_alpha_curve(Pixel16* pixels, uint32_t a, int64_t n) {
  const U k = a & 0xFFFF;
  // The gain is in 1/65536 units, and the + 1 keeps the divisor above zero at k = 65535. For k =
  // 32768 the divisor is 8193 and the gain 262112, about 4; the cut is 4097, so alpha 12289
  // becomes 32764 and alphas from 20482 up become 65535.
  const U gain = 0x80000000u / ((((0x10000 - k) * (0x10000 - k)) >> 17) + 1);
  const U top = 0xFFFF0000u / gain, cut = (k >> 3) + 1;
  alpha_rule(pixels, n, [=](U v) -> U {
    if (v <= cut) return 0;
    return v - cut >= top ? 0xFFFF : ((v - cut) * gain) >> 16;
  });
}

void pixel16_alpha_levels(Pixel16* pixels, uint32_t low, uint32_t high, int64_t n) {
  const U p = low & 0xFFFF, q = high & 0xFFFF;
  // Low 32768 and high 49152 give c = 24575, span 24577 and gain 174748, so alpha 36863, midway,
  // becomes 32765. With low 0, c equals high and the stretch turns into a hard step at high; the
  // span + 1 below then avoids a division by zero.
  const U c = ((0xFFFF - p) * q) / 0xFFFF;
  if (c == 0 && q == 0xFFFF) return;
  const U span = q - c, gain = 0xFFFFFFFFu / (span + 1);
  alpha_rule(pixels, n, [=](U v) -> U {
    if (v <= c) return 0;
    return v - c > span ? 0xFFFF : ((v - c) * gain) >> 16;
  });
}

void mask_alpha_chain_part(const MaskChainJob* job, int32_t thread, int32_t threads) {
  const Slice s = slice_of(job->count, thread, threads);
  if (s.count < 1) return;
  EffectChainJob chain = effect_chain_neutral(job->pixels + s.first, s.count);
  chain.alpha_amplify = job->gain;
  // alpha_steps takes the complement again, so the curve runs with the job's own amount and 0
  // leaves it off.
  chain.alpha_weight = 0xFFFF - (job->curve & 0xFFFF);
  chain.threshold_padding = job->levels_low;
  chain.threshold = job->levels_high;
  chain.hard_cut = job->threshold;
  chain.opacity = job->opacity;
  chain.invert = job->invert ? kInvertAlpha : 0;
  // The code for alpha from colour stays 0, so the column chain inverts every alpha, including 0,
  // and leaves the colours alone.
  column_chain(chain.pixels, chain.count, &chain);
}

void picture_effects_part(const EffectsJob* job, int32_t thread, int32_t threads) {
  const Slice s = slice_of(job->count, thread, threads);
  if (s.count < 1) return;
  // Each share changes its own copy, because the job is shared between the threads.
  EffectChainJob chain = *job;
  chain.invert &= 0xF;
  layer_chain(job->pixels + s.first, s.count, &chain);
}
