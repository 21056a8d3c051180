// Interlace filter over one frame and the history of the previous one.
#include "renderer/interlace_filter.h"

#include <cstring>

namespace {

inline int64_t colour_sum(const Pixel16& p) { return int64_t{p.r} + p.g + p.b; }

}  // namespace

void render_interlace_filter(Pixel16* frame, Pixel16* history, int32_t width, int32_t height, int32_t strength,
                             uint32_t flags) {
  if (width <= 0 || height <= 2) return;
  // Strength moves both limits: s, the band within which the two curvatures must agree, widens
  // while t, the least curvature that counts, falls. Strength 1 gives t = 35, strength 255 gives t
  // = 4.
  const int64_t w = width, s = strength, t = ((256 - s) >> 3) + 4;
  const size_t row_bytes = size_t(w) * sizeof(Pixel16);
  auto hrow = [&](int64_t k) { return history + k * w; };
  auto frow = [&](int64_t k) { return frame + k * w; };
  if (flags & kInterlaceLoadHistory) std::memcpy(hrow(1), frow(0), row_bytes * size_t(height));
  std::memcpy(hrow(0), hrow(1), row_bytes);
  std::memcpy(hrow(1), frow(0), row_bytes);
  for (int64_t y = 1; y <= height - 2; ++y) {
    Pixel16* row = frow(y);
    const Pixel16* below = frow(y + 1);
    for (int64_t x = 0; x < w; ++x) {
      const Pixel16 c = row[x];
      // At row y the history is partly replaced: row y already holds this frame's unfiltered row y
      // - 1, row y + 2 still holds the previous frame's row y + 1, and row 0 keeps the previous
      // row y - 1.
      const Pixel16 u = hrow(y)[x];
      const Pixel16 b = below[x];
      const Pixel16 pu = hrow(0)[x];
      const Pixel16 pb = hrow(y + 2)[x];
      const int64_t dr = int64_t{u.r} + b.r - 2 * int64_t{c.r};
      const int64_t dg = int64_t{u.g} + b.g - 2 * int64_t{c.g};
      const int64_t db = int64_t{u.b} + b.b - 2 * int64_t{c.b};
      const int64_t gc = (dr + dg + db) >> 8;
      const int64_t gp = (colour_sum(pu) + colour_sum(pb) - 2 * colour_sum(c)) >> 8;
      const int64_t e = gc - gp;
      // This rotation must come before the skips below, or the next row would compare against the
      // wrong rows.
      hrow(0)[x] = hrow(y + 1)[x];
      hrow(y + 1)[x] = c;
      if ((flags & kInterlaceAlphaWeighted) && (c.a < 32768 || u.a < 32768 || b.a < 32768 || pu.a < 32768))
        continue;
      if (!(-s < e && e < s) || !(gc > t || gc < -t) || !(gp > t || gp < -t)) continue;
      const int64_t S = gc * gc + gp * gp;
      const int64_t divisor = (S + e * e + 5000) * t;
      // k counts 256ths and stays at or below 64 because t is at least 4, so a pixel goes at most
      // half way to the mean. With gc = gp = 100 and t = 4, k is 5120000 / 100000 = 51, and a dr
      // of 1000 adds 199.
      const int64_t k = (flags & kInterlaceAlphaWeighted) ? ((int64_t{c.a} * S) >> 8) / divisor : (S * 256) / divisor;
      row[x].r = static_cast<uint16_t>(c.r + ((dr * k) >> 8));
      row[x].g = static_cast<uint16_t>(c.g + ((dg * k) >> 8));
      row[x].b = static_cast<uint16_t>(c.b + ((db * k) >> 8));
    }
  }
  std::memcpy(hrow(height), frow(height - 1), row_bytes);
}
