// Blending onto one colour: one rule per blend kind on stored values, and the squared-light
// forms of add, subtract, difference and over, each given the source word c, its alpha a and
// the colour's channel value X.
#include "renderer/uniform_blend.h"

#include <algorithm>
#include <cstdlib>

#include "renderer/layer_blend.h"
#include "renderer/parallel_parts.h"

namespace {

using I = int64_t;

// Lays a run of pixels over one opaque colour, in place. The entry point widens the packed colour
// and shares long runs among threads; the kernel then fills the run outright when the blend cannot
// depend on the picture, or picks the rule once and applies it to each channel. Pixels are
// independent of one another, so the slices may run in any order.
constexpr uint32_t kLowBits = 31;

// Squares a stored word and scales it back to 16 bits: 32768 becomes 16384, and 65535 becomes
// 65534.
I q(I v) { return (v * v) >> 16; }

// The kinds whose result needs a destination: onto no background they give nothing.
bool needs_destination(uint32_t op) {
  return op == kBlendAdd || op == kBlendSubtract || op == kBlendMultiply || op == kBlendDifference ||
         op == kBlendScreen || op == kBlendOverlay || op == kBlendRecolour;
}

inline I plain_word(uint32_t op, I c, I a, I X) {
  // Full alpha has its own branch in the rules because the shifted products would fall slightly
  // short of the exact result.
  const bool full = a == 65535;
  const I h = a >> 1;
  switch (op) {
    case kBlendAdd:
      return std::min<I>(full ? c + X : X + ((c * a) >> 16), 65535);
    case kBlendSubtract: {
      // The source acts through its inverse, so white takes nothing away. X = 50000 and c = 40000
      // give 24465; at alpha 32768, k is 12767 and the result 37233.
      if (full) return c + X < 65536 ? 0 : c + X - 65535;
      const I k = ((65535 - c) * a) >> 16;
      return X > k ? X - k : 0;
    }
    case kBlendMultiply:
      // Partial alpha first pulls the source toward white, which leaves X nearly unchanged at low
      // alpha. The c + 1 makes a full white source return X exactly.
      return full ? ((c + 1) * X) >> 16 : (X * (65535 - (((65535 - c) * a) >> 16))) >> 16;
    case kBlendDifference:
      return full ? std::llabs(c - X) : X + (((std::llabs(c - X) - X) * h) >> 15);
    case kBlendScreen: {
      const I s = full ? c : (c * a) >> 16;
      // Using 65536 - s makes s = 0 return X exactly and s = 65535 return 65535.
      return 65535 - (((65536 - s) * (65535 - X)) >> 16);
    }
    case kBlendOverlay: {
      // A middle source, c = 32768, returns X unchanged; darker sources lower it and lighter ones
      // raise it.
      const I f = (X * (X + (((65536 - X) * c) >> 15))) >> 16;
      return full ? f : X + (((f - X) * h) >> 15);
    }
    default:
      // With c = 40000, X = 20000 and alpha 32768, half of the difference is added, giving 30000.
      return full ? c : X + (((c - X) * h) >> 15);
  }
}

inline I squared_word(uint32_t op, I c, I a, I X, const uint8_t* T) {
  const bool full = a == 65535;
  const I h = a >> 1, qc = q(c), qx = q(X);
  switch (op) {
    case kBlendAdd: {
      const I x = (full ? qc : (qc * (a + 1)) >> 16) + qx;
      // The sum of two squares can pass 65535, so it is capped before the root lookup.
      return x <= 65535 ? root16(T, x) : 65535;
    }
    case kBlendSubtract: {
      const I k = full ? 65535 - qc : ((65535 - qc) * (a + 1)) >> 16;
      return qx > k ? root16(T, qx - k) : 0;
    }
    case kBlendDifference:
      return root16(T, full ? std::llabs(qc - qx) : qx + (((std::llabs(qc - qx) - qx) * h) >> 15));
    default:
      // Mixing the squares gives a lighter middle than mixing stored words: c = 65535 over X = 0
      // at alpha 32768 mixes to 32767, whose root is about 46340.
      return full ? c : root16(T, qx + (((qc - qx) * h) >> 15));
  }
}

bool has_squared_form(uint32_t op) {
  // These three use the stored-value rule even when squared light is asked for.
  return op != kBlendMultiply && op != kBlendScreen && op != kBlendOverlay;
}

bool all_of(const I X[3], I v) { return X[0] == v && X[1] == v && X[2] == v; }

// Kinds whose result is the colour itself whatever the picture holds.
bool fills_with_colour(uint32_t op, const I X[3]) {
  // All three channels must qualify, because the fill replaces whole pixels. Overlay alone may mix
  // 0 and 65535 among them, as in pure red.
  if ((op == kBlendAdd || op == kBlendScreen) && all_of(X, 65535)) return true;
  if ((op == kBlendSubtract || op == kBlendMultiply) && all_of(X, 0)) return true;
  if (op == kBlendOverlay)
    return std::all_of(X, X + 3, [](I x) { return x == 0 || x == 65535; });
  return false;
}

// Every kind the word rules above do not name: they mix toward the picture by its alpha.
constexpr uint32_t kOtherKinds = 0;

template <uint32_t Op, bool Squared>
void blend_pixels(Pixel16* run, int64_t n, const I X[3], const Pixel16& colour, const uint8_t* T) {
  for (int64_t i = 0; i < n; ++i) {
    Pixel16& p = run[i];
    // A transparent pixel shows only the colour, whatever the kind, so its own colour words are
    // ignored.
    if (p.a == 0) {
      p = colour;
      continue;
    }
    uint16_t* words[3] = {&p.r, &p.g, &p.b};
    for (int k = 0; k < 3; ++k) {
      const I c = *words[k];
      *words[k] = static_cast<uint16_t>(Squared ? squared_word(Op, c, p.a, X[k], T) : plain_word(Op, c, p.a, X[k]));
    }
    // Alpha is overwritten last because all three channels read it.
    p.a = 65535;
  }
}

template <uint32_t Op>
void blend_run(Pixel16* run, int64_t n, const I X[3], const Pixel16& colour, bool squared) {
  if (squared)
    blend_pixels<Op, true>(run, n, X, colour, sqrt_table());
  else
    blend_pixels<Op, false>(run, n, X, colour, nullptr);
}

}  // namespace

void uniform_blend(Pixel16* run, uint32_t red, uint32_t green, uint32_t blue, int64_t n, uint32_t kind) {
  const uint32_t op = kind & kLowBits;
  const I X[3] = {red, green, blue};
  const Pixel16 colour{65535, static_cast<uint16_t>(red), static_cast<uint16_t>(green), static_cast<uint16_t>(blue)};
  if (fills_with_colour(op, X)) {
    std::fill(run, run + std::max<int64_t>(n, 0), colour);
    return;
  }
  const bool squared = (kind & kBlendSquaredLight) && has_squared_form(op);
  // The kind is chosen once for the run, so each loop below is compiled for its own kind.
  switch (op) {
    case kBlendAdd: return blend_run<kBlendAdd>(run, n, X, colour, squared);
    case kBlendSubtract: return blend_run<kBlendSubtract>(run, n, X, colour, squared);
    case kBlendMultiply: return blend_run<kBlendMultiply>(run, n, X, colour, squared);
    case kBlendDifference: return blend_run<kBlendDifference>(run, n, X, colour, squared);
    case kBlendScreen: return blend_run<kBlendScreen>(run, n, X, colour, squared);
    case kBlendOverlay: return blend_run<kBlendOverlay>(run, n, X, colour, squared);
    default: return blend_run<kOtherKinds>(run, n, X, colour, squared);
  }
}

void uniform_blend_part(const UniformBlendJob* job, int32_t thread, int32_t threads) {
  const Slice s = slice_of(job->n, thread, threads);
  if (s.count > 0) uniform_blend(job->run + s.first, job->red, job->green, job->blue, s.count, job->kind);
}

void uniform_blend_apply(Pixel16* run, uint32_t colour, int64_t n, uint32_t kind) {
  if (n < 1) return;
  if (colour == 0) {
    if (needs_destination(kind & kLowBits)) std::fill(run, run + n, Pixel16{0, 0, 0, 0});
    return;
  }
  // The factor 257 spreads a byte over the whole range: 255 becomes 65535 and 128 becomes 32896.
  const UniformBlendJob job{run, ((colour >> 16) & 255) * 257, ((colour >> 8) & 255) * 257, (colour & 255) * 257, n,
                            kind};
  const int32_t threads = renderer_threads(n >> 12);
  if (threads < 2) {
    uniform_blend(run, job.red, job.green, job.blue, n, kind);
    return;
  }
  parts_run(threads, uniform_blend_part, &job);
}
