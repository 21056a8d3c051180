// Layer blend kernels. Each operation is one small rule with an opaque-source and a
// partial-source form, applied to red, green and blue alike; one walk serves every rule.
#include "renderer/layer_blend.h"

#include <cstdlib>

#include "renderer/parallel_parts.h"

namespace {

using I = int64_t;

// Guards the upper end only; the sums passed in are never negative.
inline I clamp_top(I v) { return v > 0xFFFF ? 0xFFFF : v; }

struct Add {
  static I opaque(I d, I s) { return clamp_top(d + s); }
  static I partial(I d, I s, I a) { return clamp_top(d + (s * a) / 65536); }
};
// Removes the source's distance from white, so a white source changes nothing and a black one
// leaves 0. For d = 40000 and s = 60000 the distance is 5535 and the result 34465; at alpha 32768
// only 2767 is taken, giving 37233.
struct Subtract {
  static I opaque(I d, I s) { return d + s < 0x10000 ? 0 : d + s - 0xFFFF; }
  static I partial(I d, I s, I a) {
    const I c = ((0xFFFF - s) * a) >> 16;
    return c < d ? d - c : 0;
  }
};
struct Multiply {
  // The + 1 makes a white source exact: 65536 * d >> 16 is d again.
  static I opaque(I d, I s) { return ((s + 1) * d) >> 16; }
  static I partial(I d, I s, I a) { return (d * (0xFFFF - (((0xFFFF - s) * a) >> 16))) >> 16; }
};
// The partial form walks from d toward the opaque result by alpha in 15-bit steps. For d = 50000,
// s = 20000 and a = 32768 the target is 30000 and the result 40000. The step may be negative, so
// the arithmetic has to stay signed.
struct Difference {
  static I opaque(I d, I s) { return std::llabs(d - s); }
  static I partial(I d, I s, I a) { return d + (((a >> 1) * (std::llabs(d - s) - d)) >> 15); }
};
struct Screen {
  static I opaque(I d, I s) { return 0xFFFF - (((0x10000 - s) * (0xFFFF - d)) >> 16); }
  // Black is neutral for screen, so partial cover is had by darkening the source by its alpha
  // first.
  static I partial(I d, I s, I a) { return opaque(d, (a * s) >> 16); }
};
// A source of 32768 is neutral; darker ones pull the destination down and lighter ones push it up.
// For d = 32768, s = 0 gives 16384 and s = 0xFFFF gives 49151.
struct Overlay {
  static I opaque(I d, I s) { return (d * (d + (((0x10000 - d) * s) >> 15))) >> 16; }
  static I partial(I d, I s, I a) { return d + (((a >> 1) * (opaque(d, s) - d)) >> 15); }
};
struct Recolour {
  static I opaque(I, I s) { return s; }
  static I partial(I d, I s, I a) { return d + (((a >> 1) * (s - d)) >> 15); }
};

// Squared-light rules: q is the floored square, the way back is the square-root table.
inline I q(I v) { return (v * v) >> 16; }
// x must not be negative, as the cast would turn it into a huge table position; the rules below
// see to that before they call.
inline I root(I x) { return root16(sqrt_table(), static_cast<uint64_t>(x)); }

struct AddSquared {
  // Two squares can add up to nearly twice the 16-bit range, so the sum is tested before the root
  // is looked up.
  static I sum(I x) { return x < 0x10000 ? root(x) : 0xFFFF; }
  static I opaque(I d, I s) { return sum(q(d) + q(s)); }
  static I partial(I d, I s, I a) { return sum(q(d) + ((q(s) * (a + 1)) >> 16)); }
};
struct SubtractSquared {
  // k is the amount of light to remove. The comparison yields black where nothing would remain and
  // keeps the difference given to root positive.
  static I take(I d, I k) { return q(d) > k ? root(q(d) - k) : 0; }
  static I opaque(I d, I s) { return take(d, 0xFFFF - q(s)); }
  static I partial(I d, I s, I a) { return take(d, ((0xFFFF - q(s)) * (a + 1)) >> 16); }
};
struct DifferenceSquared {
  static I opaque(I d, I s) { return root(std::llabs(q(d) - q(s))); }
  static I partial(I d, I s, I a) {
    const I h = q(d);
    return root(h + (((a >> 1) * (std::llabs(q(s) - h) - h)) >> 15));
  }
};
// Mixing happens between squares, which keeps half-covered edges brighter than the plain rule
// does: white at alpha 32768 over black gives the root of 32767, about 46340, where Recolour gives
// 32767.
struct RecolourSquared {
  static I opaque(I, I s) { return s; }
  static I partial(I d, I s, I a) {
    const I h = q(d);
    return root(h + (((q(s) - h) * (a >> 1)) >> 15));
  }
};

template <typename Rule>
void blend_walk(Pixel16* destination, const Pixel16* source, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const Pixel16& s = source[i];
    Pixel16& d = destination[i];
    if (s.a == 0 || d.a == 0) continue;
    // Full alpha needs its own form because the partial ones fall just short of it: 0xFFFF >> 1 is
    // 32767, not the 32768 that >> 15 would need for a whole step.
    if (s.a == 0xFFFF) {
      d.r = static_cast<uint16_t>(Rule::opaque(d.r, s.r));
      d.g = static_cast<uint16_t>(Rule::opaque(d.g, s.g));
      d.b = static_cast<uint16_t>(Rule::opaque(d.b, s.b));
    } else {
      d.r = static_cast<uint16_t>(Rule::partial(d.r, s.r, s.a));
      d.g = static_cast<uint16_t>(Rule::partial(d.g, s.g, s.a));
      d.b = static_cast<uint16_t>(Rule::partial(d.b, s.b, s.a));
    }
  }
}

template <typename Rule>
void blend_part(const ComposeRows* record, int32_t thread, int32_t threads) {
  // Every thread derives its own share from the same record, so the shares need no shared counter.
  // A share may be empty when there are more threads than work.
  const Slice s = slice_of(record->n, thread, threads);
  if (s.count > 0) blend_walk<Rule>(record->destination + s.first, record->source + s.first, s.count);
}

using Kernel = void (*)(Pixel16*, const Pixel16*, int64_t);
using Part = void (*)(const ComposeRows*, int32_t, int32_t);

}  // namespace

void blend_add(Pixel16* d, const Pixel16* s, int64_t n) { blend_walk<Add>(d, s, n); }
void blend_subtract(Pixel16* d, const Pixel16* s, int64_t n) { blend_walk<Subtract>(d, s, n); }
void blend_multiply(Pixel16* d, const Pixel16* s, int64_t n) { blend_walk<Multiply>(d, s, n); }
void blend_difference(Pixel16* d, const Pixel16* s, int64_t n) { blend_walk<Difference>(d, s, n); }
void blend_screen(Pixel16* d, const Pixel16* s, int64_t n) { blend_walk<Screen>(d, s, n); }
void blend_overlay(Pixel16* d, const Pixel16* s, int64_t n) { blend_walk<Overlay>(d, s, n); }
void blend_recolour(Pixel16* d, const Pixel16* s, int64_t n) { blend_walk<Recolour>(d, s, n); }
void blend_add_gamma2(Pixel16* d, const Pixel16* s, int64_t n) { blend_walk<AddSquared>(d, s, n); }
void blend_subtract_gamma2(Pixel16* d, const Pixel16* s, int64_t n) {
  blend_walk<SubtractSquared>(d, s, n);
}
void blend_difference_gamma2(Pixel16* d, const Pixel16* s, int64_t n) {
  blend_walk<DifferenceSquared>(d, s, n);
}
void blend_recolour_gamma2(Pixel16* d, const Pixel16* s, int64_t n) {
  blend_walk<RecolourSquared>(d, s, n);
}

// In these bodies t is the thread's index and n the number of threads; the pixel count comes from
// the record.
void blend_add_part(const ComposeRows* r, int32_t t, int32_t n) { blend_part<Add>(r, t, n); }
void blend_subtract_part(const ComposeRows* r, int32_t t, int32_t n) { blend_part<Subtract>(r, t, n); }
void blend_multiply_part(const ComposeRows* r, int32_t t, int32_t n) { blend_part<Multiply>(r, t, n); }
void blend_difference_part(const ComposeRows* r, int32_t t, int32_t n) {
  blend_part<Difference>(r, t, n);
}
void blend_screen_part(const ComposeRows* r, int32_t t, int32_t n) { blend_part<Screen>(r, t, n); }
void blend_overlay_part(const ComposeRows* r, int32_t t, int32_t n) { blend_part<Overlay>(r, t, n); }
void blend_recolour_part(const ComposeRows* r, int32_t t, int32_t n) { blend_part<Recolour>(r, t, n); }
void blend_add_gamma2_part(const ComposeRows* r, int32_t t, int32_t n) {
  blend_part<AddSquared>(r, t, n);
}
void blend_subtract_gamma2_part(const ComposeRows* r, int32_t t, int32_t n) {
  blend_part<SubtractSquared>(r, t, n);
}
void blend_difference_gamma2_part(const ComposeRows* r, int32_t t, int32_t n) {
  blend_part<DifferenceSquared>(r, t, n);
}
void blend_recolour_gamma2_part(const ComposeRows* r, int32_t t, int32_t n) {
  blend_part<RecolourSquared>(r, t, n);
}

namespace {

// An operation's kernels and bodies, plain and (where it has one) in squared light.
struct BlendOperation {
  // A kernel and its part must apply the same rule, since layer_blend chooses between them by
  // thread count alone and the picture must not depend on that.
  Kernel kernel, squared_kernel;
  Part part, squared_part;
};

BlendOperation operation_of(uint32_t kind) {
  // The mask drops the squared-light bit, which layer_blend reads separately: 0x87 selects
  // kBlendAdd here and its squared form there.
  switch (kind & 31) {
    case kBlendAdd:
      return {blend_add, blend_add_gamma2, blend_add_part, blend_add_gamma2_part};
    case kBlendSubtract:
      return {blend_subtract, blend_subtract_gamma2, blend_subtract_part, blend_subtract_gamma2_part};
    case kBlendMultiply:
      // Multiply, screen and overlay have no squared form, so the plain one fills both places and
      // the squared-light bit changes nothing.
      return {blend_multiply, blend_multiply, blend_multiply_part, blend_multiply_part};
    case kBlendDifference:
      return {blend_difference, blend_difference_gamma2, blend_difference_part, blend_difference_gamma2_part};
    case kBlendScreen:
      return {blend_screen, blend_screen, blend_screen_part, blend_screen_part};
    case kBlendOverlay:
      return {blend_overlay, blend_overlay, blend_overlay_part, blend_overlay_part};
    case kBlendRecolour:
      return {blend_recolour, blend_recolour_gamma2, blend_recolour_part, blend_recolour_gamma2_part};
    default:
      // compose_rows_part is the squared-light body here, the partner of compose_over_gamma2, as
      // in place_in_register.
      return {compose_over, compose_over_gamma2, compose_over_part, compose_rows_part};
  }
}

}  // namespace

void layer_blend(Pixel16* destination, const Pixel16* source, int64_t n, uint32_t kind) {
  if (n < 1) return;
  const BlendOperation op = operation_of(kind);
  const bool squared = (kind & kBlendSquaredLight) != 0;
  // Work is counted in blocks of 4096 pixels: a 1920 x 1080 frame offers 506 of them, a run under
  // 4096 pixels none.
  const int32_t threads = renderer_threads(n >> 12);
  if (threads < 2) {
    (squared ? op.squared_kernel : op.kernel)(destination, source, n);
    return;
  }
  // The record lives on this stack frame, so parts_run has to finish every share before it
  // returns.
  const ComposeRows record{destination, source, n};
  parts_run(threads, squared ? op.squared_part : op.part, &record);
}
