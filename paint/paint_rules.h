// The per-pixel painting rules: how WRITE, OVER, BEHIND and RECOLOR put a source word X into a
// canvas pixel P with a weight k, and how ERASE lowers a pixel's opacity. Every row kernel of
// the pen modes, whatever its colour source, runs these rules, so the plain colour, the gradient
// and the pattern give the same pixel for the same X and k. The template flag L selects the
// light-correct channel mix (mix in squared light, back through the square-root table).
//
// Pixel notation: a word below 0x10000 is empty, up to 0xFFFFFF a palette reference with its
// strength S in bits 16-23, from 0x1000000 a direct colour with alpha A in bits 24-31. The
// opacity O is A when not 0, else S. Shifts of signed values are arithmetic.
#pragma once
#include <cstdint>

namespace paint_rules {

constexpr uint32_t kTransparent = 0x0000FFFF;

inline bool is_empty(uint32_t p) { return p < 0x10000; }
inline bool is_palette(uint32_t p) { return p - 0x10000 < 0xFF0000; }
inline int32_t alpha_of(uint32_t p) { return int32_t(p >> 24); }
inline int32_t strength_of(uint32_t p) { return int32_t((p >> 16) & 0xFF); }
inline int32_t opacity_of(uint32_t p) { return p >> 24 ? int32_t(p >> 24) : strength_of(p); }
inline uint32_t with_alpha(uint32_t c, int32_t a) { return (c & 0xFFFFFF) | uint32_t(a) << 24; }
inline uint32_t with_strength(uint32_t c, int32_t s) { return (c & 0xFF00FFFF) | uint32_t(s) << 16; }
inline bool rgb_differs(uint32_t p, uint32_t x) { return ((p ^ x) & 0xFFFFFF) != 0; }

// n / d for 0 <= n <= 65025 and 1 <= d <= 511, exact, by a multiply with ceil(2^32 / d): the
// mixing weights divide by an alpha in every pixel.
struct Reciprocals {
  uint64_t r[512];
  constexpr Reciprocals() : r{} {
    for (uint64_t d = 1; d < 512; ++d) r[d] = ((uint64_t(1) << 32) + d - 1) / d;
  }
};
inline constexpr Reciprocals kReciprocals{};
inline int32_t divide_small(int32_t n, int32_t d) { return int32_t((uint64_t(n) * kReciprocals.r[d]) >> 32); }

// mix(c, t, w) = c + ((t - c) * w >> 8); mixL mixes the squares and takes the root.
template <bool L>
inline int32_t mix(const uint8_t* root, int32_t c, int32_t t, int32_t w) {
  if constexpr (L) return root[c * c + (((t * t - c * c) * w) >> 8)];
  else return c + (((t - c) * w) >> 8);
}

// The channels of base mixed toward those of target by w (1 ... 256); the top byte of base is
// kept. The plain mix c + ((t - c) * w >> 8) equals (c * (256 - w) + t * w) >> 8, whose terms
// never go negative, so red and blue mix side by side in one word.
template <bool L>
inline uint32_t mix_rgb(const uint8_t* root, uint32_t base, uint32_t target, int32_t w) {
  if constexpr (!L) {
    const uint32_t keep = uint32_t(256 - w), take = uint32_t(w);
    const uint32_t rb = (((base & 0xFF00FF) * keep + (target & 0xFF00FF) * take) >> 8) & 0xFF00FF;
    const uint32_t g = (((base & 0xFF00) * keep + (target & 0xFF00) * take) >> 8) & 0xFF00;
    return (base & 0xFF000000u) | rb | g;
  }
  const int32_t r = mix<L>(root, int32_t((base >> 16) & 0xFF), int32_t((target >> 16) & 0xFF), w);
  const int32_t g = mix<L>(root, int32_t((base >> 8) & 0xFF), int32_t((target >> 8) & 0xFF), w);
  const int32_t b = mix<L>(root, int32_t(base & 0xFF), int32_t(target & 0xFF), w);
  return (base & 0xFF000000u) | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Lowers the opacity by g (1 ... 255); a pixel left with none becomes the transparent word.
inline void erase_by(uint32_t& p, int32_t g) {
  const int32_t o = opacity_of(p);
  if (o == 0) return;
  const int32_t left = (o * (256 - g)) >> 8;
  if (left == 0) p = kTransparent;
  else p = p >> 24 ? with_alpha(p, left) : with_strength(p, left);
}

// ERASE with strength e at coverage m.
inline void erase(uint32_t& p, int32_t e, int32_t m) {
  const int32_t g = e == 255 ? m : (e * (m + 1)) >> 8;
  if (g != 0) erase_by(p, g);
}

// WRITE with the plain colour or the pattern, weight k >= 1. Answers whether it wrote a palette
// reference. Full weight puts X itself, an empty word as well; below it an empty X erases.
template <bool L>
inline bool write(const uint8_t* root, uint32_t& p, uint32_t x, int32_t k) {
  if (k == 255) {
    p = x;
    return is_palette(x);
  }
  if (is_empty(x)) {
    erase_by(p, k);
    return false;
  }
  const int32_t f = k + 1;
  if (is_palette(x)) {
    const int32_t o = opacity_of(p);
    if (o != 0) {
      p = with_strength(x, o + ((f * (strength_of(x) - o)) >> 8));
      return true;
    }
    const int32_t n = (strength_of(x) * f) >> 8;
    if (n == 0) return false;
    p = with_strength(x, n);
    return true;
  }
  const int32_t a = alpha_of(p), h = (alpha_of(x) * f) >> 8;
  if (a != 0) {
    uint32_t q = p;
    if (h != 0 && rgb_differs(p, x)) q = mix_rgb<L>(root, p, x, divide_small(h * 255, h + a - ((f * a) >> 8)) + 1);
    p = with_alpha(q, a + ((f * (alpha_of(x) - a)) >> 8));
  } else if (const int32_t b = strength_of(p); b != 0) {
    p = with_alpha(x, b + ((f * (alpha_of(x) - b)) >> 8));
  } else if (h != 0) {
    p = with_alpha(x, h);
  }
  return false;
}

// WRITE from the gradient table: the pen strength s (1 ... 255) is the weight. A palette entry
// that would leave an empty pixel with strength 0 leaves it empty.
template <bool L>
inline bool gradient_write(const uint8_t* root, uint32_t& p, uint32_t x, int32_t s) {
  if (is_empty(x)) {
    erase_by(p, s);
    return false;
  }
  const int32_t f = s + 1;
  if (is_palette(x)) {
    int32_t n = s;
    if (strength_of(x) != 255) {
      const int32_t o = opacity_of(p);
      n = o != 0 ? o + ((f * (strength_of(x) - o)) >> 8) : (f * strength_of(x)) >> 8;
    }
    if (n == 0) return false;
    p = with_strength(x, n);
    return true;
  }
  if (s == 255) {
    p = x;
    return false;
  }
  const int32_t a = alpha_of(p);
  if (a != 0) {
    uint32_t q = p;
    if (rgb_differs(p, x)) q = mix_rgb<L>(root, p, x, divide_small(s * 255, s + a - ((f * a) >> 8)) + 1);
    p = with_alpha(q, a + ((f * (alpha_of(x) - a)) >> 8));
  } else if (const int32_t b = strength_of(p); b != 0) {
    p = with_alpha(x, b + ((f * (alpha_of(x) - b)) >> 8));
  } else if (const int32_t n = (f * alpha_of(x)) >> 8; n != 0) {
    p = with_alpha(x, n);
  }
  return false;
}

// OVER with a non-empty X, weight k >= 1.
template <bool L>
inline bool over(const uint8_t* root, uint32_t& p, uint32_t x, int32_t k) {
  if (k == 255) {
    p = x;
    return is_palette(x);
  }
  if (is_palette(x)) {
    const int32_t o = opacity_of(p);
    p = with_strength(x, o != 0 ? o + ((k * (256 - o)) >> 8) : k);
    return true;
  }
  const int32_t a = alpha_of(p);
  if (a != 0) {
    const int32_t na = a + (((256 - a) * k) >> 8);
    const uint32_t q = rgb_differs(p, x) ? mix_rgb<L>(root, p, x, divide_small(k * 255, na) + 1) : p;
    p = with_alpha(q, na);
  } else {
    const int32_t b = strength_of(p);
    p = with_alpha(x, b != 0 ? b + ((k * (256 - b)) >> 8) : k);
  }
  return false;
}

// BEHIND with a non-empty X, weight k >= 1: X goes under the pixel.
template <bool L>
inline bool behind(const uint8_t* root, uint32_t& p, uint32_t x, int32_t k) {
  if (is_palette(x)) {
    if (is_empty(p)) {
      p = with_strength(x, k);
    } else if (const int32_t a = alpha_of(p); a != 0) {
      if (a < 255) p = with_alpha(p, k + ((a * (256 - k)) >> 8));
    } else if (const int32_t b = strength_of(p); b < 255) {
      p = with_strength(p, k + ((b * (256 - k)) >> 8));
    }
    return true;
  }
  const int32_t a = alpha_of(p);
  if (a == 0) {
    const int32_t b = strength_of(p);
    if (b == 0) p = with_alpha(x, k);
    else if (b < 255) p = with_strength(p, k + ((b * (256 - k)) >> 8));
  } else if (a != 255) {
    const int32_t na = k + (((256 - k) * a) >> 8);
    const uint32_t q = rgb_differs(p, x) ? mix_rgb<L>(root, x, p, divide_small(a * 255, na) + 1) : p;
    p = with_alpha(q, na);
  }
  return false;
}

// RECOLOR with a non-empty X: the pixel keeps its opacity. k only gates and weighs the channel
// mix of a direct pixel; the plain colour skips k = 0 before calling.
template <bool L>
inline bool recolor(const uint8_t* root, uint32_t& p, uint32_t x, int32_t k) {
  if (is_palette(x)) {
    const int32_t o = opacity_of(p);
    if (o == 0) return false;
    p = with_strength(x, o);
    return true;
  }
  const int32_t a = alpha_of(p);
  if (a == 0) {
    if (const int32_t s = strength_of(p); s != 0) p = with_alpha(x, s);
  } else if (k != 0 && rgb_differs(p, x)) {
    p = mix_rgb<L>(root, p, x, k + 1);
  }
  return false;
}

}  // namespace paint_rules
