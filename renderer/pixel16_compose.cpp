// Straight-alpha "over" on Pixel16 runs: the colour moves from the destination toward the
// source by the source's share of the new alpha, either on the stored words or on their
// squares (returning through the square-root table).
#include "renderer/pixel16_compose.h"

#include <algorithm>

namespace {

// One pixel of "over": a transparent source leaves the destination, an opaque source or a
// transparent destination makes a plain copy, anything else mixes the colour by f / 32768.
template <typename Mix>
inline void over_pixel(Pixel16& d, const Pixel16& s, Mix mix) {
  if (s.a == 0) return;
  if (s.a == 65535 || d.a == 0) {
    d = s;
    return;
  }
  const int64_t h = s.a >> 1;
  const int64_t alpha = d.a + (((65535 - static_cast<int64_t>(d.a)) * h) >> 15);
  const int64_t f = (h * 65535) / (alpha + 1);
  d.r = mix(d.r, s.r, f);
  d.g = mix(d.g, s.g, f);
  d.b = mix(d.b, s.b, f);
  d.a = static_cast<uint16_t>(alpha);
}

inline uint16_t mix_stored(int64_t d, int64_t s, int64_t f) {
  return static_cast<uint16_t>(d + (((s - d) * f) >> 15));
}

struct MixSquared {
  const uint8_t* table;
  uint16_t operator()(uint64_t d, uint64_t s, int64_t f) const {
    const int64_t dl = static_cast<int64_t>(square_floor(d));
    const int64_t sl = static_cast<int64_t>(square_floor(s));
    return root16(table, static_cast<uint64_t>(dl + (((sl - dl) * f) >> 15)));
  }
};

}  // namespace

Slice slice_of(int64_t n, int64_t t, int64_t threads) {
  const int64_t first = t * n / threads;
  return {first, (t + 1) * n / threads - first};
}

void compose_over(Pixel16* destination, const Pixel16* source, int64_t n) {
  for (int64_t i = 0; i < n; ++i) over_pixel(destination[i], source[i], mix_stored);
}

void compose_over_uniform(Pixel16* destination, const Pixel16& source, int64_t n) {
  if (source.a == 0 || n < 1) return;
  if (source.a == 65535) {
    std::fill(destination, destination + n, source);
    return;
  }
  // Over an opaque pixel the new alpha stays 65535, so the source's share is the same for all.
  const int64_t over_opaque = ((source.a >> 1) * int64_t(65535)) / 65536;
  for (int64_t i = 0; i < n; ++i) {
    Pixel16& d = destination[i];
    if (d.a != 65535) {
      over_pixel(d, source, mix_stored);
      continue;
    }
    d.r = mix_stored(d.r, source.r, over_opaque);
    d.g = mix_stored(d.g, source.g, over_opaque);
    d.b = mix_stored(d.b, source.b, over_opaque);
  }
}

void compose_over_gamma2(Pixel16* destination, const Pixel16* source, int64_t n) {
  const MixSquared mix{sqrt_table()};
  for (int64_t i = 0; i < n; ++i) over_pixel(destination[i], source[i], mix);
}

void compose_under(const Pixel16* back, Pixel16* front, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    Pixel16 laid = back[i];
    over_pixel(laid, front[i], mix_stored);
    front[i] = laid;
  }
}

void compose_rows_part(const ComposeRows* record, int32_t thread, int32_t threads) {
  const Slice s = slice_of(record->n, thread, threads);
  if (s.count > 0) compose_over_gamma2(record->destination + s.first, record->source + s.first, s.count);
}

void compose_over_part(const ComposeRows* record, int32_t thread, int32_t threads) {
  const Slice s = slice_of(record->n, thread, threads);
  if (s.count > 0) compose_over(record->destination + s.first, record->source + s.first, s.count);
}
