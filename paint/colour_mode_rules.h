// The per-pixel rules of the colour-changing pen modes: they change the colours or the opacity
// of what the canvas already holds, the pen colour acting as a control value. Notation as in
// paint_rules.h; m is the coverage value (1 ... 255) of the pixel.
#pragma once
#include <algorithm>
#include <cstdint>

#include "paint/paint_rules.h"

namespace colour_rules {

using namespace paint_rules;

inline int32_t red_of(uint32_t p) { return int32_t((p >> 16) & 0xFF); }
inline int32_t green_of(uint32_t p) { return int32_t((p >> 8) & 0xFF); }
inline int32_t blue_of(uint32_t p) { return int32_t(p & 0xFF); }
inline uint32_t rgb_word(uint32_t top, int32_t r, int32_t g, int32_t b) {
  return (top & 0xFF000000u) | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
// Replaces the opacity byte: the alpha of a direct pixel, else the strength.
inline uint32_t with_opacity(uint32_t p, int32_t o) { return p >> 24 ? with_alpha(p, o) : with_strength(p, o); }
// The weight of a direct control colour at coverage m.
inline int32_t control_weight(uint32_t c, int32_t m) { return alpha_of(c) == 255 ? m : ((alpha_of(c) + 1) * m) >> 8; }

// A palette colour recolours: every painted pixel takes it at its own opacity.
inline bool palette_recolour(uint32_t& p, uint32_t x) {
  const int32_t o = opacity_of(p);
  if (o == 0) return false;
  p = with_strength(x, o);
  return true;
}

// REMAP with a palette pen colour c and the second colour y.
inline bool remap(uint32_t& p, uint32_t c, uint32_t y) {
  if (y >= 0x1000000) {
    if (alpha_of(p) == 0) return false;
    p = with_strength(c, alpha_of(p));
    return true;
  }
  if (alpha_of(p) != 0 || strength_of(p) == 0) return false;
  if (is_empty(y)) {
    p = (p & ~0xFF00u) | (c & 0xFF00u);
  } else if ((y & 0xFF00) != (c & 0xFF00)) {
    if ((p & 0xFF00) != (y & 0xFF00)) return false;
    p = (p & ~0xFF00u) | (c & 0xFF00u);
  } else {
    if ((p & 0xFF00) != (c & 0xFF00)) return false;
    p = (p & ~0xFFu) | (((p & 0xFF) + (y & 0xFF) - (c & 0xFF)) & 0xFF);
  }
  return true;
}

// CHROMAKEY with a palette key c (above 0xFFFF, below 0x1000000) and the replacement y.
inline bool chroma_key_palette(uint32_t& p, uint32_t c, uint32_t y, int32_t m) {
  if ((p | 0xFF0000u) != (c | 0xFF0000u)) return false;
  const int32_t b = strength_of(p);
  if (y == kTransparent) {
    const int32_t n = ((256 - m) * b) >> 8;
    if (n == 0) {
      p = kTransparent;
      return false;
    }
    p = with_strength(p, n);
    return true;
  }
  p = y;
  if (y >= 0x1000000) {
    p = with_alpha(y, b);
  } else if (y >= 0x10000) {
    p = with_strength(y, b);
    return true;
  }
  return false;
}

// The direct key's constants, computed once per call.
struct ChromaKey {
  int32_t tolerance, soft;   // T and S0
  int32_t main, n1, n2;      // bit shifts of the key's main and other channels
  int32_t km, kn1, kn2;      // the key's channels
  int32_t ratio1, ratio2;    // ((km - kn) * 256) / (km + 1)
  int32_t kr, kg, kb;
};

inline ChromaKey chroma_key_prepare(uint32_t c) {
  ChromaKey k{};
  const int32_t ka = alpha_of(c);
  k.kr = red_of(c);
  k.kg = green_of(c);
  k.kb = blue_of(c);
  k.tolerance = (ka >> 6) + 255 - ka;
  k.soft = (k.tolerance >> 2) + 10;
  if (k.kr > k.kg && k.kr > k.kb) k.main = 16, k.n1 = 8, k.n2 = 0;
  else if (k.kb > k.kg) k.main = 0, k.n1 = 16, k.n2 = 8;
  else k.main = 8, k.n1 = 16, k.n2 = 0;
  k.km = int32_t((c >> k.main) & 0xFF);
  k.kn1 = int32_t((c >> k.n1) & 0xFF);
  k.kn2 = int32_t((c >> k.n2) & 0xFF);
  k.ratio1 = ((k.km - k.kn1) * 256) / (k.km + 1);
  k.ratio2 = ((k.km - k.kn2) * 256) / (k.km + 1);
  return k;
}

// CHROMAKEY with a direct key: pixels near the key colour are keyed out (y = 0xFFFF) with the
// key's share removed from their channels, or replaced by y.
inline bool chroma_key_direct(uint32_t& p, const ChromaKey& k, uint32_t y, int32_t m) {
  const int32_t a = alpha_of(p);
  if (a == 0) return false;
  const int32_t pm = int32_t((p >> k.main) & 0xFF), pn1 = int32_t((p >> k.n1) & 0xFF),
                pn2 = int32_t((p >> k.n2) & 0xFF);
  if (pn1 > 2 * pm || pn2 > 2 * pm) return false;
  const int32_t d1 = ((pm - pn1) * 256) / (pm + 1) - k.ratio1;
  const int32_t d2 = ((pm - pn2) * 256) / (pm + 1) - k.ratio2;
  int32_t d = std::abs(d1) + std::abs(d2) + std::abs(k.km - pm);
  if (d >= 256) return false;
  if (m < 255) d = 255 - (((256 - d) * m) >> 8);
  if (d >= k.tolerance) return false;
  if (y == kTransparent) {
    if (d <= k.soft) {
      p = kTransparent;
      return false;
    }
    const int32_t e = ((d - k.soft) * 256) / (k.tolerance - k.soft);
    const int32_t na = ((a + 1) * e) >> 8;
    if (na == 0) {
      p = kTransparent;
      return false;
    }
    const int32_t g = 256 - e;
    auto free_of_key = [&](int32_t ch, int32_t key) {
      const int32_t t = (key * g) >> 8;
      return ch < t ? 0 : std::min(255, ((ch - t) * 256) / e);
    };
    p = rgb_word(uint32_t(na) << 24, free_of_key(red_of(p), k.kr), free_of_key(green_of(p), k.kg),
                 free_of_key(blue_of(p), k.kb));
    return false;
  }
  if (y >= 0x1000000) {
    p = with_alpha(y, a);
    return false;
  }
  p = with_strength(y, a);
  return true;
}

// CUTALPHA: pixels fainter than the threshold t vanish.
inline void cut_alpha(uint32_t& p, int32_t t) {
  const int32_t o = opacity_of(p);
  if (o > 0 && o < t) p = kTransparent;
}

// HARDCUT with the threshold d: pixels at least d opaque are hardened, the others fade or go.
inline void hard_cut(uint32_t& p, int32_t d, int32_t m) {
  const int32_t o = opacity_of(p);
  if (o == 0) return;
  if (o >= d) {
    p = with_opacity(p, m == 255 ? 255 : o + ((m * (256 - o)) >> 8));
    return;
  }
  const int32_t n = (o * (256 - m)) >> 8;
  if (m < 255 && n != 0) p = with_opacity(p, n);
  else p = kTransparent;
}

// A curve applied at coverage m.
inline int32_t curve_apply(const uint8_t* t, int32_t x, int32_t m) {
  return m == 255 ? t[x] : x + (((int32_t(t[x]) - x) * (m + 1)) >> 8);
}

// GAMMA: the opacity curve, and with per_channel the red, green and blue curves of direct pixels.
inline void gamma(uint32_t& p, const uint8_t* curves, bool per_channel, int32_t m) {
  const int32_t o = opacity_of(p);
  if (o == 0) return;
  if (per_channel && alpha_of(p) != 0) {
    p = rgb_word(uint32_t(curve_apply(curves, o, m)) << 24, curve_apply(curves + 256, red_of(p), m),
                 curve_apply(curves + 512, green_of(p), m), curve_apply(curves + 768, blue_of(p), m));
    return;
  }
  p = with_opacity(p, curve_apply(curves, o, m));
}

// The overlay of a channel c with the control t: 128 leaves c, more lightens, less darkens.
inline int32_t overlay_channel(int32_t c, int32_t t) { return (c * (c + (((256 - c) * 2 * t) >> 8))) >> 8; }

// OVERLAY of a direct colour x with weight k: a direct pixel is lightened or darkened by x's
// channels, a palette pixel takes x at its strength. k = 0 leaves a direct pixel alone.
inline void overlay(uint32_t& p, uint32_t x, int32_t k) {
  if (alpha_of(p) == 0) {
    if (strength_of(p) != 0) p = with_alpha(x, strength_of(p));
    return;
  }
  if (k == 0) return;
  const int32_t w = k + 1;
  auto lay = [w](int32_t c, int32_t t) { return c + (((overlay_channel(c, t) - c) * w) >> 8); };
  p = rgb_word(p, lay(red_of(p), red_of(x)), lay(green_of(p), green_of(x)), lay(blue_of(p), blue_of(x)));
}

// Luminance of a direct word.
inline int32_t luminance(uint32_t x) {
  return ((green_of(x) + green_of(x) / 4) >> 1) + red_of(x) / 4 + blue_of(x) / 8;
}

// HUE of a direct colour x with weight k: a direct pixel takes x's hue at its own luminance, a
// palette pixel takes x at its strength. k = 0 leaves a direct pixel alone.
template <bool L>
inline void hue(const uint8_t* root, uint32_t& p, uint32_t x, int32_t k) {
  if (alpha_of(p) == 0) {
    if (strength_of(p) != 0) p = with_alpha(x, strength_of(p));
    return;
  }
  const int32_t l = luminance(p);
  if (k == 0 || l == 0) return;
  const int32_t h = (l * 128) / (luminance(x) + 1);
  const int32_t w = k + 1;
  auto target = [h](int32_t ch) { return std::min(255, (ch * h) >> 7); };
  p = rgb_word(p, mix<L>(root, red_of(p), target(red_of(x)), w), mix<L>(root, green_of(p), target(green_of(x)), w),
               mix<L>(root, blue_of(p), target(blue_of(x)), w));
}

}  // namespace colour_rules
