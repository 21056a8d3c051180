// The line sweeps shared by the exponential softening filters: the feather (alpha rises toward
// each pixel's alpha at a rate) and the spreading blur (alpha and colour follow the pixels with a
// lag and spill into transparent runs). A sweep walks one row or column in one direction with a
// rate rule per pixel; the running state it reaches is handed to the sweep back. Every floor is
// an arithmetic shift or a truncating division of signed 64-bit values.
#pragma once
#include <cstdint>

#include "renderer/pixel16.h"

namespace sweeps {

using I = int64_t;

inline I scaled(I x, I r) { return (x * r) >> 15; }

// A sweep over pixels line[i * step] for i from `from` toward `to` (exclusive).
struct Sweep {
  Pixel16* line;
  I stride;
  I from, to, step;
};

// The running state a sweep hands on to the sweep back.
struct Running {
  I alpha;
  I colour[3];
  bool skipping;
  bool seen;  // the sweep has been outside a skip
};

inline Pixel16& at(const Sweep& s, I i) { return s.line[i * s.stride]; }

// Leaving the skip at pixel p: its alpha becomes floor(e x r / 32768); false while that is 0.
inline bool skip_exit(Pixel16& p, I r, Running& run) {
  const I v = scaled(p.a, r);
  p.a = static_cast<uint16_t>(v);
  if (v == 0) return false;
  run.alpha = v;
  run.skipping = false;
  run.seen = true;
  return true;
}

template <class Rate>
void feather_sweep(const Sweep& s, Running& run, Rate rate) {
  for (I i = s.from; i != s.to; i += s.step) {
    Pixel16& p = at(s, i);
    if (run.skipping) {
      if (p.a != 0) skip_exit(p, rate(i), run);
      continue;
    }
    const I g = p.a;
    if (g == 0) {
      run.skipping = true;
    } else if (run.alpha >= g) {
      run.alpha = g;
    } else {
      run.alpha += scaled(g - run.alpha, rate(i));
      p.a = static_cast<uint16_t>(run.alpha);
    }
  }
}

inline void colour_take(const Pixel16& p, Running& run) {
  run.colour[0] = p.r;
  run.colour[1] = p.g;
  run.colour[2] = p.b;
}

inline void colour_put(Pixel16& p, const Running& run) {
  p.r = static_cast<uint16_t>(run.colour[0]);
  p.g = static_cast<uint16_t>(run.colour[1]);
  p.b = static_cast<uint16_t>(run.colour[2]);
}

template <class Rate>
void spread_sweep(const Sweep& s, Running& run, Rate rate) {
  for (I i = s.from; i != s.to; i += s.step) {
    Pixel16& p = at(s, i);
    if (run.skipping) {
      if (p.a != 0 && skip_exit(p, rate(i), run)) colour_take(p, run);
      continue;
    }
    const I g = p.a, r = rate(i), R = run.alpha;
    const I words[3] = {p.r, p.g, p.b};
    if (g == 0) {
      const I spill = R - scaled(R, r);
      if (spill == 0) {
        run.skipping = true;
        continue;
      }
      p.a = static_cast<uint16_t>(spill);
      colour_put(p, run);
      run.alpha = spill - 1;
      if (run.alpha == 0) run.skipping = true;
      continue;
    }
    if (g == R) {
      for (int k = 0; k < 3; ++k) run.colour[k] += scaled(words[k] - run.colour[k], r);
    } else if (R > g) {
      const I q = (g << 15) / R;
      for (int k = 0; k < 3; ++k) run.colour[k] += scaled(scaled(words[k] - run.colour[k], r), q);
      run.alpha = R + scaled(g - R, r);
      p.a = static_cast<uint16_t>(run.alpha);
    } else {
      const I q = (R << 15) / g;
      for (int k = 0; k < 3; ++k) {
        const I d = words[k] - run.colour[k];
        run.colour[k] = words[k] + scaled(scaled(d, r) - d, q);
      }
      run.alpha = R + scaled(g - R, r);
      p.a = static_cast<uint16_t>(run.alpha);
    }
    colour_put(p, run);
  }
}

}  // namespace sweeps
