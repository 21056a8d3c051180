// Motion-adaptive, edge-directed deinterlacing.
#include "raster/deinterlace.h"

#include <cstdlib>

#include "foundation/handle_memory.h"

namespace {

// The bytes a kind works on; signed bytes hold two's complement differences.
struct Kind {
  int first, last;  // byte indices, inclusive
  bool signed_high;  // bytes 2 and 3 are signed (kind 5)

  int value(uint32_t w, int b) const {
    const int v = int((w >> (8 * b)) & 0xFF);
    return signed_high && b >= 2 ? int(int8_t(v)) : v;
  }
  int distance(uint32_t p, uint32_t q) const {
    int d = 0;
    for (int b = first; b <= last; ++b) d += std::abs(value(p, b) - value(q, b));
    return d;
  }
  // Each byte of the set becomes combine(byte of p, byte of q); other bytes are p's.
  template <class F>
  uint32_t bytewise(uint32_t p, uint32_t q, F combine) const {
    uint32_t out = p;
    for (int b = first; b <= last; ++b) {
      const uint32_t v = uint32_t(combine(value(p, b), value(q, b))) & 0xFF;
      out = (out & ~(0xFFu << (8 * b))) | (v << (8 * b));
    }
    return out;
  }
  uint32_t mean(uint32_t p, uint32_t q) const {
    return bytewise(p, q, [](int a, int b) { return (a + b) >> 1; });
  }
};

Kind kind_of(int32_t kind) {
  if (kind == 4) return Kind{1, 1, false};
  if (kind == 5) return Kind{1, 3, true};
  return Kind{0, 2, false};
}

// Rebuilds (or, with blend, softens) rows first, first + 2, ... of the picture.
void field_pass(uint32_t* pixels, int32_t width, int32_t height, int32_t first, const Kind& k, bool blend) {
  for (int32_t r = first; r < height; r += 2) {
    uint32_t* o = pixels + int64_t(r) * width;
    const uint32_t* a = o - width;
    if (r + 1 >= height) {
      // The last row has no row below: a copy of the row above, or its mean with it.
      if (blend) {
        for (int32_t x = 0; x < width; ++x) o[x] = k.mean(o[x], a[x]);
      } else {
        mem_copy_words(a, o, uint64_t(width));
      }
      continue;
    }
    const uint32_t* b = o + width;
    const uint32_t* n = r + 2 < height ? o + 2 * int64_t(width) : nullptr;
    for (int32_t x = 0; x < width; ++x) {
      const int dv = k.distance(a[x], b[x]);
      const int reference = dv + (n ? k.distance(o[x], n[x]) : 0);
      const int motion = 3 * (k.distance(a[x], o[x]) + k.distance(b[x], o[x]));
      if (motion < reference) continue;
      uint32_t i = k.mean(a[x], b[x]);
      if (x > 0 && x + 1 < width) {
        const int da = k.distance(a[x + 1], a[x]) + k.distance(a[x + 1], b[x - 1]);
        const int db = k.distance(a[x - 1], a[x]) + k.distance(a[x - 1], b[x + 1]);
        if (da < db) {
          if (da < dv) i = k.mean(a[x + 1], b[x - 1]);
        } else if (db < dv) {
          i = k.mean(a[x - 1], b[x + 1]);
        }
      }
      o[x] = blend ? k.mean(o[x], i) : k.bytewise(o[x], i, [](int, int v) { return v; });
    }
  }
}

}  // namespace

void deinterlace(int32_t type, uint32_t* pixels, int32_t width, int32_t height, int32_t kind) {
  if (type < 1 || type > 3 || height < 2 || width < 1) return;
  const Kind k = kind_of(kind);
  if (type == 1) {
    field_pass(pixels, width, height, 1, k, false);
    return;
  }
  if (type == 3) field_pass(pixels, width, height, 1, k, true);
  mem_copy_words(pixels + width, pixels, uint64_t(width));
  field_pass(pixels, width, height, 2, k, false);
}
