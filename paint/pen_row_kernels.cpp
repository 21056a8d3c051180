// The row kernels: one loop per rule, source and mixing kind, each a small pixel rule from
// paint_rules.h inlined into the shared row walk.
#include "paint/pen_row_kernels.h"

#include "paint/paint_rules.h"
#include "paint/pen_over_rows.h"
#include "raster/square_root_table.h"

namespace {

using namespace paint_rules;

// Turns a rule, a colour source and a mixing kind into one row function, so those choices are made
// once per job and not per pixel. pen_row_kernel picks the rule, kernel_for the source and mixing
// kind, and the chosen kernel hands a small pixel function to the shared walk. The boolean passed
// back up tells whether a palette reference was written.
template <PenSource Source, typename Pixel>
bool walk(const PenRowJob& job, Pixel&& pixel) {
  return pen_row_walk<Source>(job, pixel);
}

template <PenRule Rule, bool L>
bool plain_kernel(const PenRowJob& job) {
  const uint8_t* root = L ? sqrt_table() : nullptr;
  const uint32_t c = job.colour;
  if constexpr (Rule == PenRule::kWrite) {
    return walk<PenSource::kPlain>(job, [&](uint32_t& p, int32_t m, uint32_t) { return write<L>(root, p, c, m); });
  } else if constexpr (Rule == PenRule::kRecolor) {
    // Recolouring with an empty colour sets covered pixels to transparent whatever their coverage.
    if (is_empty(c)) return walk<PenSource::kPlain>(job, [](uint32_t& p, int32_t, uint32_t) {
        p = kTransparent;
        return false;
      });
    // A palette reference is not scaled by coverage, so recolor gets 0 as its strength.
    if (is_palette(c))
      return walk<PenSource::kPlain>(job, [&](uint32_t& p, int32_t, uint32_t) { return recolor<L>(root, p, c, 0); });
    const int32_t a1 = alpha_of(c) + 1;
    return walk<PenSource::kPlain>(job, [&](uint32_t& p, int32_t m, uint32_t) {
      // The added 1 lets full alpha keep the coverage whole: alpha 255 with coverage 200 gives
      // 200, and alpha 127 with 128 gives 64.
      const int32_t k = (a1 * m) >> 8;
      return k != 0 && recolor<L>(root, p, c, k);
    });
  } else {
    if (is_empty(c)) {
      const int32_t e = int32_t(c & 0xFF);
      return walk<PenSource::kPlain>(job, [e](uint32_t& p, int32_t m, uint32_t) {
        erase(p, e, m);
        return false;
      });
    }
    // OVER with a direct colour runs in vector blocks.
    if (Rule == PenRule::kOver && !is_palette(c)) {
      (L ? pen_over_rows().light : pen_over_rows().plain)(job);
      // The vector kernels return nothing. The colour is direct here, so no palette reference can
      // have been written.
      return false;
    }
    const int32_t o1 = opacity_of(c) + 1;
    return walk<PenSource::kPlain>(job, [&](uint32_t& p, int32_t m, uint32_t) {
      const int32_t k = (o1 * m) >> 8;
      if (k == 0) return false;
      return Rule == PenRule::kOver ? over<L>(root, p, c, k) : behind<L>(root, p, c, k);
    });
  }
}

template <PenRule Rule, bool L>
bool gradient_kernel(const PenRowJob& job) {
  const uint8_t* root = L ? sqrt_table() : nullptr;
  const uint32_t* table = job.gradient;
  const int32_t s = opacity_of(job.colour), s1 = s + 1;
  if (Rule != PenRule::kRecolor && is_empty(job.colour)) return false;
  return walk<PenSource::kGradient>(job, [&](uint32_t& p, int32_t m, uint32_t) {
    // Coverage selects the gradient word here and is not a strength. The walk skips coverage 0, so
    // entry 0 is not read.
    const uint32_t x = table[m];
    // WRITE comes before the empty test, so empty gradient words reach the canvas rule; the other
    // rules leave such pixels alone.
    if constexpr (Rule == PenRule::kWrite) return gradient_write<L>(root, p, x, s);
    if (is_empty(x)) return false;
    if constexpr (Rule == PenRule::kRecolor) {
      return recolor<L>(root, p, x, is_palette(x) ? 0 : (s1 * alpha_of(x)) >> 8);
    } else {
      const int32_t k = (s1 * opacity_of(x)) >> 8;
      if (k == 0) return false;
      return Rule == PenRule::kOver ? over<L>(root, p, x, k) : behind<L>(root, p, x, k);
    }
  });
}

template <PenRule Rule, bool L>
bool pattern_kernel(const PenRowJob& job) {
  if (is_empty(job.colour)) return false;
  const uint8_t* root = L ? sqrt_table() : nullptr;
  const int32_t s1 = opacity_of(job.colour) + 1;
  return walk<PenSource::kPattern>(job, [&](uint32_t& p, int32_t m, uint32_t x) {
    // Pen opacity and coverage are joined first, then the pattern word's own opacity. Pen 127 and
    // coverage 200 give 100, and a word of opacity 127 then gives (101 * 127) >> 8 = 50.
    const int32_t scaled = (s1 * m) >> 8;
    if (scaled == 0) return false;
    if constexpr (Rule == PenRule::kWrite) return write<L>(root, p, x, scaled);
    if (is_empty(x)) return false;
    if constexpr (Rule == PenRule::kRecolor) {
      return recolor<L>(root, p, x, is_palette(x) ? 0 : ((scaled + 1) * alpha_of(x)) >> 8);
    } else {
      // Opacity 127 in the pen and 200 in the gradient word give (128 * 200) >> 8 = 100.
      const int32_t k = ((scaled + 1) * opacity_of(x)) >> 8;
      if (k == 0) return false;
      return Rule == PenRule::kOver ? over<L>(root, p, x, k) : behind<L>(root, p, x, k);
    }
  });
}

template <PenRule Rule>
PenRowKernel kernel_for(PenSource source, bool light) {
  switch (source) {
    case PenSource::kGradient: return light ? gradient_kernel<Rule, true> : gradient_kernel<Rule, false>;
    case PenSource::kPattern: return light ? pattern_kernel<Rule, true> : pattern_kernel<Rule, false>;
    // A source that is neither gradient nor pattern gets the plain kernel.
    default: return light ? plain_kernel<Rule, true> : plain_kernel<Rule, false>;
  }
}

}  // namespace

PenRowKernel pen_row_kernel(PenRule rule, PenSource source, bool light_correct) {
  switch (rule) {
    case PenRule::kOver: return kernel_for<PenRule::kOver>(source, light_correct);
    case PenRule::kBehind: return kernel_for<PenRule::kBehind>(source, light_correct);
    case PenRule::kRecolor: return kernel_for<PenRule::kRecolor>(source, light_correct);
    case PenRule::kWrite: return kernel_for<PenRule::kWrite>(source, light_correct);
    // The colour-changing rules have their kernels elsewhere.
    default: return colour_mode_kernel(rule, source, light_correct);
  }
}
