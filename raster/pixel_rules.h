// Per-pixel rules of the two-picture operations: over, the colour blends, their light-correct
// forms, the alpha-mask rules and the blend-copy rule. Each rule is a small record that the
// run walk (run_walk.h) and the raw band loops share, so a rule is written once for both forms.
//
// A rule record offers:
//   neutral(s)      the second pixel leaves the first pixel unchanged
//   fixing(s)       the second pixel gives a result that does not depend on the first pixel
//   fixed(s)        that result
//   apply(d, s)     the result for any other second pixel
//   pixel(d, s)     the whole decision for one pair (used by the raw forms)
//   rows(d, s, n)   optional: pixel() over n pairs, in place, leaving the words that neutral
//                   second pixels meet unwritten (block forms, block_rows.h)
//   kRowShortcut    a second row that is one neutral run is passed over without visiting the first
//   kOpaqueRunLiterals  a first-run pixel whose colour changes under a second literal turns opaque
#pragma once

#include <cstdint>
#include <cstdlib>

#include "image/pixel_channels.h"
#include "image/pixel_word.h"

namespace tamlo::rules {

// ---------------------------------------------------------------------------------------------
// Over family

// The full over rule: second over first with alpha compositing.
struct Over {
  static constexpr bool kRowShortcut = true;
  static constexpr bool kOpaqueRunLiterals = false;
  const uint8_t* table = nullptr;  // square-root table for the light-correct form, else null

  bool neutral(uint32_t s) const { return alpha_of(s) == 0; }
  bool fixing(uint32_t s) const { return alpha_of(s) == 255; }
  uint32_t fixed(uint32_t s) const { return s; }
  uint32_t apply(uint32_t d, uint32_t s) const {
    uint32_t sa = alpha_of(s), da = alpha_of(d);
    if (da == 0) return s;
    uint32_t na = da + (((256 - da) * sa) >> 8);
    if (same_colour(d, s)) return with_alpha(d, na);
    // Onto an opaque pixel na is 255, so the weight is sa + 1 without the division.
    int e = static_cast<int>(da == 255 ? sa + 1 : (sa * 255) / na + 1);
    if (table) {
      return map_channels(d, s, na, [&](int dc, int sc) {
        int d2 = dc * dc;
        return static_cast<int>(table[d2 + (((sc * sc - d2) * e) >> 8)]);
      });
    }
    return (na << 24) | mix_colours(d, s, static_cast<uint32_t>(e));
  }
  uint32_t pixel(uint32_t d, uint32_t s) const {
    if (neutral(s)) return d;
    if (fixing(s)) return fixed(s);
    return apply(d, s);
  }
  void rows(uint32_t* d, const uint32_t* s, int64_t n) const;
};

// Over onto an opaque first picture: no division, the first alpha is kept.
struct OverFlatten {
  static constexpr bool kRowShortcut = true;
  static constexpr bool kOpaqueRunLiterals = true;
  const uint8_t* table = nullptr;

  bool neutral(uint32_t s) const { return alpha_of(s) == 0; }
  bool fixing(uint32_t s) const { return alpha_of(s) == 255; }
  uint32_t fixed(uint32_t s) const { return s; }
  uint32_t apply(uint32_t d, uint32_t s) const {
    if (same_colour(d, s)) return d;
    int w = static_cast<int>(alpha_of(s)) + 1;
    uint32_t r;
    if (table) {
      r = map_channels(d, s, alpha_of(d), [&](int dc, int sc) {
        int d2 = dc * dc;
        return static_cast<int>(table[d2 + (((sc * sc - d2) * w) >> 8)]);
      });
    } else {
      r = (d & 0xFF000000u) | mix_colours(d, s, static_cast<uint32_t>(w));
    }
    return guard_alpha0(r);
  }
  uint32_t pixel(uint32_t d, uint32_t s) const {
    if (neutral(s)) return d;
    if (fixing(s)) return fixed(s);
    return apply(d, s);
  }
  void rows(uint32_t* d, const uint32_t* s, int64_t n) const;
};

// ---------------------------------------------------------------------------------------------
// Colour blends: the first picture keeps its alpha, transparent first pixels stay as they are.

template <class Channel>
struct ColourBlend {
  static constexpr bool kRowShortcut = true;
  static constexpr bool kOpaqueRunLiterals = false;
  Channel channel;

  bool neutral(uint32_t s) const { return alpha_of(s) == 0; }
  bool fixing(uint32_t) const { return false; }
  uint32_t fixed(uint32_t s) const { return s; }
  uint32_t apply(uint32_t d, uint32_t s) const {
    if (alpha_of(d) == 0) return d;
    int a = static_cast<int>(alpha_of(s));
    if (a == 255) {
      return map_channels(d, s, alpha_of(d), [this](int dc, int sc) { return channel.full(dc, sc); });
    }
    if (Channel::kKeepEqual && same_colour(d, s)) return d;
    return map_channels(d, s, alpha_of(d), [this, a](int dc, int sc) { return channel.partial(dc, sc, a); });
  }
  uint32_t pixel(uint32_t d, uint32_t s) const { return neutral(s) ? d : apply(d, s); }
};

inline int clamp_byte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

struct AddChannel {
  static constexpr bool kKeepEqual = false;
  int full(int d, int s) const { return d + s > 255 ? 255 : d + s; }
  int partial(int d, int s, int a) const {
    int v = d + (((a + 1) * s) >> 8);
    return v > 255 ? 255 : v;
  }
};
struct SubtractChannel {
  static constexpr bool kKeepEqual = false;
  int full(int d, int s) const { return d + s - 255 < 0 ? 0 : d + s - 255; }
  int partial(int d, int s, int a) const {
    int v = d - (((256 - s) * a) >> 8);
    return v < 0 ? 0 : v;
  }
};
struct MultiplyChannel {
  static constexpr bool kKeepEqual = false;
  int full(int d, int s) const { return (d * (s + 1)) >> 8; }
  int partial(int d, int s, int a) const { return (d * (256 - (((256 - s) * a) >> 8))) >> 8; }
};
struct DifferenceChannel {
  static constexpr bool kKeepEqual = false;
  int full(int d, int s) const { return std::abs(d - s); }
  int partial(int d, int s, int a) const { return d + (((std::abs(d - s) - d) * (a + 1)) >> 8); }
};
struct ScreenChannel {
  static constexpr bool kKeepEqual = false;
  int full(int d, int s) const { return 255 - (((255 - d) * (256 - s)) >> 8); }
  int partial(int d, int s, int a) const { return full(d, ((a + 1) * s) >> 8); }
};
struct OverlayChannel {
  static constexpr bool kKeepEqual = false;
  static int lit(int d, int s) { return (d * (d + (((256 - d) * 2 * s) >> 8))) >> 8; }
  int full(int d, int s) const { return lit(d, s); }
  int partial(int d, int s, int a) const { return d + (((lit(d, s) - d) * (a + 1)) >> 8); }
};
struct RecolorChannel {
  static constexpr bool kKeepEqual = true;
  int full(int, int s) const { return s; }
  int partial(int d, int s, int a) const { return d + (((s - d) * (a + 1)) >> 8); }
};

// Light-correct channels work on squares and come back through the square-root table T.
struct AddGammaChannel {
  static constexpr bool kKeepEqual = false;
  const uint8_t* table;
  int full(int d, int s) const {
    int i = d * d + s * s;
    return i > 65535 ? 255 : table[i];
  }
  int partial(int d, int s, int a) const {
    int i = d * d + ((s * s * (a + 1)) >> 8);
    return i > 65535 ? 255 : table[i];
  }
};
struct SubtractGammaChannel {
  static constexpr bool kKeepEqual = false;
  const uint8_t* table;
  int full(int d, int s) const {
    int i = d * d + s * s;
    return i <= 65535 ? 0 : table[i - 65535];
  }
  int partial(int d, int s, int a) const {
    int k = ((65535 - s * s) * (a + 1)) >> 8;
    int d2 = d * d;
    return d2 > k ? table[d2 - k] : 0;
  }
};
struct DifferenceGammaChannel {
  static constexpr bool kKeepEqual = false;
  const uint8_t* table;
  int full(int d, int s) const { return table[std::abs(d * d - s * s)]; }
  int partial(int d, int s, int a) const {
    int d2 = d * d, s2 = s * s;
    return table[d2 + (((std::abs(d2 - s2) - d2) * (a + 1)) >> 8)];
  }
};
struct RecolorGammaChannel {
  static constexpr bool kKeepEqual = true;
  const uint8_t* table;
  int full(int, int s) const { return s; }
  int partial(int d, int s, int a) const {
    int d2 = d * d;
    return table[d2 + (((s * s - d2) * (a + 1)) >> 8)];
  }
};

// ---------------------------------------------------------------------------------------------
// Alpha-mask rules: only the second pixel's alpha counts; results keep the first pixel's colour.

struct AlphaRuleBase {
  static constexpr bool kRowShortcut = true;
  static constexpr bool kOpaqueRunLiterals = false;
};

struct OverAccumulate : AlphaRuleBase {
  bool neutral(uint32_t s) const { return alpha_of(s) == 0; }
  bool fixing(uint32_t s) const { return alpha_of(s) == 255; }
  uint32_t fixed(uint32_t s) const { return s; }
  uint32_t apply(uint32_t d, uint32_t s) const {
    uint32_t a = alpha_of(d), h = alpha_of(s);
    return with_alpha(d, a + ((h * (256 - a)) >> 8));
  }
};
struct AlphaCutOut : AlphaRuleBase {
  bool neutral(uint32_t s) const { return alpha_of(s) == 255; }
  bool fixing(uint32_t s) const { return alpha_of(s) == 0; }
  uint32_t fixed(uint32_t) const { return 0xFF000000u; }
  uint32_t apply(uint32_t d, uint32_t s) const {
    uint32_t a = alpha_of(d), k = 255 - alpha_of(s);
    return with_alpha(d, a + k - (a * k + 255) / 256);
  }
};
struct AlphaDifference : AlphaRuleBase {
  bool neutral(uint32_t s) const { return alpha_of(s) == 0; }
  bool fixing(uint32_t) const { return false; }
  uint32_t fixed(uint32_t s) const { return s; }
  uint32_t apply(uint32_t d, uint32_t s) const {
    int n = std::abs(static_cast<int>(alpha_of(d)) - static_cast<int>(alpha_of(s)));
    return n == 0 ? kPixelTransparent : with_alpha(d, static_cast<uint32_t>(n));
  }
};
struct AlphaMask : AlphaRuleBase {
  bool neutral(uint32_t s) const { return alpha_of(s) == 255; }
  bool fixing(uint32_t s) const { return alpha_of(s) == 0; }
  uint32_t fixed(uint32_t) const { return kPixelTransparent; }
  uint32_t apply(uint32_t d, uint32_t s) const {
    uint32_t n = (alpha_of(d) * (alpha_of(s) + 1)) >> 8;
    return n == 0 ? kPixelTransparent : with_alpha(d, n);
  }
};
struct AlphaMaskAlt : AlphaRuleBase {
  bool neutral(uint32_t s) const { return alpha_of(s) == 0; }
  bool fixing(uint32_t s) const { return alpha_of(s) == 255; }
  uint32_t fixed(uint32_t) const { return kPixelTransparent; }
  uint32_t apply(uint32_t d, uint32_t s) const {
    uint32_t n = (alpha_of(d) * (255 - alpha_of(s)) + 255) >> 8;
    return n == 0 ? kPixelTransparent : with_alpha(d, n);
  }
};
struct AlphaRemove : AlphaRuleBase {
  bool neutral(uint32_t s) const { return alpha_of(s) == 0; }
  bool fixing(uint32_t) const { return false; }
  uint32_t fixed(uint32_t s) const { return s; }
  uint32_t apply(uint32_t d, uint32_t s) const {
    uint32_t a = alpha_of(d), h = alpha_of(s);
    if (h >= a) return kPixelTransparent;
    return with_alpha(d, ((a - h) * 256 + 255) / (256 - h));
  }
};

// ---------------------------------------------------------------------------------------------
// Blend copy: every destination pixel moves toward the source pixel by the level, alpha included.

struct BlendCopy {
  static constexpr bool kRowShortcut = false;
  static constexpr bool kOpaqueRunLiterals = false;
  int depth;                         // level + 1, for levels 1 to 254
  const uint8_t* table = nullptr;    // light-correct colour mix when set

  bool neutral(uint32_t) const { return false; }
  bool fixing(uint32_t) const { return false; }
  uint32_t fixed(uint32_t s) const { return s; }

  // The mix of the raw forms.
  uint32_t pixel(uint32_t d, uint32_t s) const {
    int g = static_cast<int>(alpha_of(s)), f = static_cast<int>(alpha_of(d));
    int h = (depth * g) >> 8;
    if (f == 0) return h != 0 ? with_alpha(s, static_cast<uint32_t>(h)) : d;
    int na = f + (((g - f) * depth) >> 8);
    if (na <= 0) return kPixelTransparent;
    if (same_colour(d, s) || h == 0) return with_alpha(d, static_cast<uint32_t>(na));
    int w = (h * 255) / (f + h - ((depth * f) >> 8));
    if (table) {
      return map_channels(d, s, static_cast<uint32_t>(na), [&](int c, int sc) {
        int c2 = c * c;
        return static_cast<int>(table[c2 + ((w * (sc * sc - c2)) >> 8)]);
      });
    }
    return map_channels(d, s, static_cast<uint32_t>(na), [w](int c, int sc) { return c + ((w * (sc - c)) >> 8); });
  }
  // The run-coded form: a transparent source fades the destination by f - (f * D >> 8).
  uint32_t apply(uint32_t d, uint32_t s) const {
    if (alpha_of(s) != 0) return pixel(d, s);
    uint32_t f = alpha_of(d);
    if (f == 0) return d;
    return with_alpha(d, f - ((f * static_cast<uint32_t>(depth)) >> 8));
  }
};

}  // namespace tamlo::rules
