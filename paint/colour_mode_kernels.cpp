// Row kernels of the colour-changing pen modes and of SMUDGE: each runs one rule of
// colour_mode_rules.h with its colour source over a block of rows through the shared row walk.
#include "paint/colour_mode_rules.h"
#include "paint/pen_row_kernels.h"
#include "raster/square_root_table.h"

namespace {

using namespace colour_rules;

bool remap_kernel(const PenRowJob& job) {
  const uint32_t c = job.colour, y = job.second;
  return pen_row_walk<PenSource::kPlain>(job, [c, y](uint32_t& p, int32_t, uint32_t) { return remap(p, c, y); });
}

bool chroma_key_kernel(const PenRowJob& job) {
  const uint32_t c = job.colour, y = job.second;
  if (c < 0x1000000)
    return pen_row_walk<PenSource::kPlain>(job, [c, y](uint32_t& p, int32_t m, uint32_t) { return chroma_key_palette(p, c, y, m); });
  const ChromaKey key = chroma_key_prepare(c);
  return pen_row_walk<PenSource::kPlain>(job, [&key, y](uint32_t& p, int32_t m, uint32_t) { return chroma_key_direct(p, key, y, m); });
}

bool cut_alpha_kernel(const PenRowJob& job) {
  const int32_t s1 = opacity_of(job.colour) + 1;
  return pen_row_walk<PenSource::kPlain>(job, [s1](uint32_t& p, int32_t m, uint32_t) {
    cut_alpha(p, (s1 * m) >> 8);
    return false;
  });
}

bool hard_cut_kernel(const PenRowJob& job) {
  const int32_t d = opacity_of(job.colour);
  return pen_row_walk<PenSource::kPlain>(job, [d](uint32_t& p, int32_t m, uint32_t) {
    hard_cut(p, d, m);
    return false;
  });
}

bool gamma_kernel(const PenRowJob& job) {
  const uint8_t* curves = job.curves;
  const bool per_channel = job.per_channel;
  return pen_row_walk<PenSource::kPlain>(job, [=](uint32_t& p, int32_t m, uint32_t) {
    gamma(p, curves, per_channel, m);
    return false;
  });
}

// OVERLAY and HUE share their sources: the plain colour weighs by its alpha and the coverage,
// the gradient entry by the pen's alpha and its own alpha, the pattern word by the scaled
// coverage and its alpha. A palette source recolours; an empty one leaves the pixel.
template <PenRule Rule, bool L>
inline bool tone(const uint8_t* root, uint32_t& p, uint32_t x, int32_t k) {
  if (is_palette(x)) return palette_recolour(p, x);
  if constexpr (Rule == PenRule::kOverlay) overlay(p, x, k);
  else hue<L>(root, p, x, k);
  return false;
}

template <PenRule Rule, bool L>
bool tone_plain_kernel(const PenRowJob& job) {
  const uint8_t* root = L ? sqrt_table() : nullptr;
  const uint32_t c = job.colour;
  if (is_empty(c)) return false;
  return pen_row_walk<PenSource::kPlain>(job, [root, c](uint32_t& p, int32_t m, uint32_t) {
    return tone<Rule, L>(root, p, c, is_palette(c) ? 0 : control_weight(c, m));
  });
}

template <PenRule Rule, bool L>
bool tone_gradient_kernel(const PenRowJob& job) {
  const uint8_t* root = L ? sqrt_table() : nullptr;
  const uint32_t* table = job.gradient;
  const int32_t a1 = alpha_of(job.colour) + 1;
  return pen_row_walk<PenSource::kGradient>(job, [=](uint32_t& p, int32_t m, uint32_t) {
    const uint32_t x = table[m];
    if (x <= kTransparent) return false;
    return tone<Rule, L>(root, p, x, (a1 * alpha_of(x)) >> 8);
  });
}

template <PenRule Rule, bool L>
bool tone_pattern_kernel(const PenRowJob& job) {
  const uint8_t* root = L ? sqrt_table() : nullptr;
  const int32_t s = opacity_of(job.colour), s1 = s + 1;
  return pen_row_walk<PenSource::kPattern>(job, [=](uint32_t& p, int32_t m, uint32_t x) {
    const int32_t scaled = s == 255 ? m : (s1 * m) >> 8;
    if (scaled == 0 || x <= kTransparent) return false;
    return tone<Rule, L>(root, p, x, ((scaled + 1) * alpha_of(x)) >> 8);
  });
}

template <PenRule Rule, bool L>
PenRowKernel tone_kernel(PenSource source) {
  switch (source) {
    case PenSource::kGradient: return tone_gradient_kernel<Rule, L>;
    case PenSource::kPattern: return tone_pattern_kernel<Rule, L>;
    default: return tone_plain_kernel<Rule, L>;
  }
}

// SMUDGE commits the smudge picture; with a selection limit as its mask it weighs by the limit,
// without one every pixel takes (or exchanges) the smudge word.
template <bool L>
bool smudge_kernel(const PenRowJob& job) {
  const uint8_t* root = L ? sqrt_table() : nullptr;
  uint32_t* p = job.canvas;
  uint32_t* q = job.other;
  const uint8_t* g = job.mask;
  bool wrote = false;
  for (int32_t j = 0; j < job.rows; ++j, p += job.skip, q += job.skip, g += g ? job.skip : 0) {
    for (int32_t i = 0; i < job.cols; ++i, ++p, ++q) {
      const uint32_t x = *q;
      const int32_t weight = g ? int32_t(*g++) : 255;
      if (weight == 0) {
        if (job.exchange) *q = *p;
        continue;
      }
      if (job.exchange) *q = *p;
      if (weight == 255) {
        *p = x;
        wrote |= is_palette(x);
      } else if (!is_palette(x) || opacity_of(*p) != 0) {
        wrote |= paint_rules::write<L>(root, *p, x, weight);
      }
    }
  }
  return wrote;
}

}  // namespace

PenRowKernel colour_mode_kernel(PenRule rule, PenSource source, bool light) {
  switch (rule) {
    case PenRule::kRemap: return remap_kernel;
    case PenRule::kChromaKey: return chroma_key_kernel;
    case PenRule::kCutAlpha: return cut_alpha_kernel;
    case PenRule::kHardCut: return hard_cut_kernel;
    case PenRule::kGamma: return gamma_kernel;
    case PenRule::kOverlay: return tone_kernel<PenRule::kOverlay, false>(source);
    case PenRule::kHue: return light ? tone_kernel<PenRule::kHue, true>(source) : tone_kernel<PenRule::kHue, false>(source);
    case PenRule::kSmudge: return light ? smudge_kernel<true> : smudge_kernel<false>;
    default: return nullptr;
  }
}
