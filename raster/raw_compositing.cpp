// Raw two-picture compositing: the leaf rows, their band bodies and launchers.
#include "raster/raw_compositing.h"

#include <omp.h>

#include "raster/flat_band_launch.h"
#include "raster/pixel_rules.h"
#include "raster/square_root_table.h"

using namespace tamlo::rules;

namespace {

// The behind rule: the second pixel goes under the first, its alpha scaled by the level.
struct Behind {
  int level;                        // 1 ... 255
  const uint8_t* table = nullptr;   // light-correct mix when set

  // A first pixel of alpha 255 hides everything under it, so it returns at once. Otherwise the
  // second alpha is scaled, the joint alpha is found, and the colours are mixed by the first
  // pixel's share of that alpha.
  uint32_t pixel(uint32_t d, uint32_t s) const {
    uint32_t da = alpha_of(d);
    if (da == 255) return d;
    uint32_t b = alpha_of(s);
    // Level 127 halves the second alpha: 128 * 200 >> 8 = 100.
    if (level != 255) b = (static_cast<uint32_t>(level + 1) * b) >> 8;
    // A scaled alpha of 0 adds nothing: the first pixel stays (also where it is transparent,
    // rather than taking the second colour with alpha 0, which would be no pixel word).
    if (b == 0) return da == 0 && level == 255 ? s : d;
    if (da == 0) return with_alpha(s, b);
    // With b = 128 and da = 128 this gives 128 + (128 * 128 >> 8) = 192. Since b is at least 1
    // here and da at most 254, na lies between 1 and 255, so it fits the alpha byte and the
    // division below cannot meet a zero.
    uint32_t na = b + (((256 - b) * da) >> 8);
    if (same_colour(d, s)) return with_alpha(d, na);
    // The first pixel's weight out of 256: for da = 128 and na = 192 it is 32640 / 192 + 1 = 171.
    // As na is not below da, the weight stays within 256.
    int e = static_cast<int>((da * 255) / na + 1);
    if (table) {
      // The mix runs on squared channels and the table brings it back. The index lies between the
      // two squares, because e is at most 256.
      return map_channels(d, s, na, [&](int dc, int sc) {
        int s2 = sc * sc;
        return static_cast<int>(table[s2 + (((dc * dc - s2) * e) >> 8)]);
      });
    }
    // Starts from the second colour and moves toward the first: sc = 100, dc = 200, e = 171 gives
    // 100 + (17100 >> 8) = 166.
    return map_channels(d, s, na, [e](int dc, int sc) { return sc + (((dc - sc) * e) >> 8); });
  }
};

// Behind onto an opaque second picture: the second alpha is not looked at.
struct BehindOpaque {
  const uint8_t* table = nullptr;
  uint32_t pixel(uint32_t d, uint32_t s) const {
    uint32_t da = alpha_of(d);
    if (da == 0) return s;
    if (da == 255) return d;
    // With an opaque second picture the weight needs no division: da = 128 gives 129 parts of 256
    // to the first colour.
    int w = static_cast<int>(da) + 1;
    if (table) {
      return map_channels(d, s, da, [&](int dc, int sc) {
        int s2 = sc * sc;
        return static_cast<int>(table[s2 + (((dc * dc - s2) * w) >> 8)]);
      });
    }
    return map_channels(d, s, da, [w](int dc, int sc) { return sc + (((dc - sc) * w) >> 8); });
  }
};

// Only the second pixel's alpha counts. The first pixel keeps its colour while its alpha grows by
// the second's share of what is still uncovered.
struct AlphaUnion {
  uint32_t pixel(uint32_t d, uint32_t s) const {
    uint32_t a = alpha_of(s);
    if (a == 0) return d;
    if (a == 255) return with_alpha(d, 255);
    uint32_t da = alpha_of(d);
    // Alphas 128 and 128 give 128 + (128 * 128 >> 8) = 192. The 256 keeps the sum within 255 for
    // every pair.
    return with_alpha(d, da + (((256 - da) * a) >> 8));
  }
};

// The path is chosen at compile time by what the rule offers. Over and OverFlatten bring their own
// rows(), the colour blends use the loop with its neutral test, and Behind, BehindOpaque and
// AlphaUnion have neither, so each of their words is written back even when unchanged.
template <class Rule>
inline void rule_row(uint32_t* first, const uint32_t* second, int64_t n, const Rule& rule) {
  if constexpr (requires { rule.rows(first, second, n); }) {
    rule.rows(first, second, n);
    return;
  }
  for (int64_t i = 0; i < n; ++i) {
    uint32_t s = second[i];
    // Where the second pixel leaves the first unchanged the word is not written, so that
    // transparent areas of a layer cost no stores.
    if constexpr (requires { rule.neutral(s); }) {
      if (rule.neutral(s)) continue;
    }
    first[i] = rule.pixel(first[i], s);
  }
}

// Meant to be run by every thread of an OpenMP team on the same record: each takes the share that
// its thread number selects, so a thread that skips the call leaves its words undone.
template <class Rule>
inline void rule_band(const RawBlendBand* band, const Rule& rule) {
  int64_t begin, end;
  flat_band(band->count, omp_get_thread_num(), omp_get_num_threads(), &begin, &end);
  if (end > begin) rule_row(band->first + begin, band->second + begin, end - begin, rule);
}

// Runs the rule over the words in flat bands, or serially for small jobs.
template <class Rule>
inline void launch(uint32_t* first, const uint32_t* second, int64_t n, const Rule& rule) {
  // Each result depends only on the two words at its own index, so where the bands are cut does
  // not change the picture.
  pixel_bands_run(n, [&](int64_t begin, int64_t end) { rule_row(first + begin, second + begin, end - begin, rule); });
}

// These makers are shared by the row, band and launcher forms, which keeps the three in step. A
// gamma maker differs from its plain one only in the table it sets.
Over over_rule() { return Over{}; }
Over over_gamma_rule() { return Over{sqrt_table()}; }
OverFlatten over_opaque_rule() { return OverFlatten{}; }
OverFlatten over_opaque_gamma_rule() { return OverFlatten{sqrt_table()}; }
ColourBlend<SubtractChannel> subtract_rule() { return {}; }
ColourBlend<DifferenceChannel> difference_rule() { return {}; }
// Only the low byte of the level counts: 300 acts as 44 and -1 as 255.
Behind behind_rule(int32_t level) { return Behind{level & 0xFF}; }
Behind behind_gamma_rule(int32_t level) { return Behind{level & 0xFF, sqrt_table()}; }

}  // namespace

// The row forms do all n words on the calling thread.
void alpha_over_row(uint32_t* a, const uint32_t* b, int64_t n) { rule_row(a, b, n, over_rule()); }
void subtract_row(uint32_t* a, const uint32_t* b, int64_t n) { rule_row(a, b, n, subtract_rule()); }
void difference_row(uint32_t* a, const uint32_t* b, int64_t n) { rule_row(a, b, n, difference_rule()); }
void gamma_over_row(uint32_t* a, const uint32_t* b, int64_t n) { rule_row(a, b, n, over_gamma_rule()); }
void behind_row(uint32_t* a, const uint32_t* b, int32_t level, int64_t n) {
  // Tests the same low byte the rule will use, so 256 also counts as level 0 and leaves the first
  // picture untouched.
  if ((level & 0xFF) == 0) return;
  rule_row(a, b, n, behind_rule(level));
}
void gamma_behind_row(uint32_t* a, const uint32_t* b, int32_t level, int64_t n) {
  if ((level & 0xFF) == 0) return;
  rule_row(a, b, n, behind_gamma_rule(level));
}
void gamma_behind_opaque_row(uint32_t* a, const uint32_t* b, int64_t n) { rule_row(a, b, n, BehindOpaque{sqrt_table()}); }
void gamma_over_opaque_row(uint32_t* a, const uint32_t* b, int64_t n) { rule_row(a, b, n, over_opaque_gamma_rule()); }

void raw_over_band(const RawBlendBand* r) { rule_band(r, over_rule()); }
void raw_subtract_band(const RawBlendBand* r) { rule_band(r, subtract_rule()); }
void raw_difference_band(const RawBlendBand* r) { rule_band(r, difference_rule()); }
void raw_over_gamma_band(const RawBlendBand* r) { rule_band(r, over_gamma_rule()); }
// There is no early return for level 0 here: the scaled alpha is then (1 * b) >> 8 = 0, so each
// first pixel is written back as it was.
void raw_behind_band(const RawBlendBand* r) { rule_band(r, behind_rule(r->level)); }
void raw_behind_gamma_band(const RawBlendBand* r) { rule_band(r, behind_gamma_rule(r->level)); }
void raw_behind_opaque_band(const RawBlendBand* r) { rule_band(r, BehindOpaque{}); }
void raw_behind_opaque_gamma_band(const RawBlendBand* r) { rule_band(r, BehindOpaque{sqrt_table()}); }
void raw_over_opaque_band(const RawBlendBand* r) { rule_band(r, over_opaque_rule()); }
void raw_over_opaque_gamma_band(const RawBlendBand* r) { rule_band(r, over_opaque_gamma_rule()); }
void raw_alpha_union_band(const RawBlendBand* r) { rule_band(r, AlphaUnion{}); }

void raw_over(uint32_t* a, const uint32_t* b, int64_t n) { launch(a, b, n, over_rule()); }
void raw_subtract(uint32_t* a, const uint32_t* b, int64_t n) { launch(a, b, n, subtract_rule()); }
void raw_difference(uint32_t* a, const uint32_t* b, int64_t n) { launch(a, b, n, difference_rule()); }
void raw_over_gamma(uint32_t* a, const uint32_t* b, int64_t n) { launch(a, b, n, over_gamma_rule()); }
void raw_behind(uint32_t* a, const uint32_t* b, int32_t level, int64_t n) {
  // Returns before any bands are started, since level 0 would change nothing.
  if ((level & 0xFF) == 0) return;
  launch(a, b, n, behind_rule(level));
}
void raw_behind_gamma(uint32_t* a, const uint32_t* b, int32_t level, int64_t n) {
  if ((level & 0xFF) == 0) return;
  launch(a, b, n, behind_gamma_rule(level));
}
void raw_behind_opaque(uint32_t* a, const uint32_t* b, int64_t n) { launch(a, b, n, BehindOpaque{}); }
void raw_behind_opaque_gamma(uint32_t* a, const uint32_t* b, int64_t n) {
  launch(a, b, n, BehindOpaque{sqrt_table()});
}
void raw_over_opaque(uint32_t* a, const uint32_t* b, int64_t n) { launch(a, b, n, over_opaque_rule()); }
void raw_over_opaque_gamma(uint32_t* a, const uint32_t* b, int64_t n) {
  launch(a, b, n, over_opaque_gamma_rule());
}
void raw_alpha_union(uint32_t* a, const uint32_t* b, int64_t n) { launch(a, b, n, AlphaUnion{}); }
