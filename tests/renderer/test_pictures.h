// Pixel16 test pictures shared by the renderer's filter tests: soft-edged shapes of random
// colour over transparency, and comparison across thread counts.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "renderer/pixel16.h"
#include "tests/support/thread_count.h"

// Discs of random colour with soft rims and a few pixels of partial alpha, on transparency.
inline std::vector<Pixel16> shapes_picture(int64_t w, int64_t h, uint32_t seed) {
  std::vector<Pixel16> p(static_cast<size_t>(w * h), Pixel16{0, 0, 0, 0});
  uint32_t x = seed;
  auto next = [&x] { return x = x * 1664525u + 1013904223u; };
  for (int disc = 0; disc < 6; ++disc) {
    const double cx = double(next() % w), cy = double(next() % h), r = 4 + double(next() % (w / 3 + 1));
    const uint16_t red = uint16_t(next() >> 16), green = uint16_t(next() >> 16), blue = uint16_t(next() >> 16);
    for (int64_t y = 0; y < h; ++y)
      for (int64_t i = 0; i < w; ++i) {
        const double d = std::hypot(double(i) - cx, double(y) - cy);
        if (d > r) continue;
        const uint16_t a = d > r - 3 ? uint16_t((r - d) / 3 * 65535) : 65535;
        Pixel16& q = p[size_t(y * w + i)];
        if (a > q.a) q = {a, red, green, blue};
      }
  }
  for (int k = 0; k < 40; ++k) {
    Pixel16& q = p[next() % p.size()];
    q = {uint16_t(next() >> 16), uint16_t(next() >> 16), uint16_t(next() >> 16), uint16_t(next() >> 16)};
  }
  return p;
}

inline bool same_pixels(const std::vector<Pixel16>& a, const std::vector<Pixel16>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Pixel16)) == 0;
}

// The picture after `filter` with 1, 2, 3 and 8 threads; every result must equal the first.
inline std::vector<std::vector<Pixel16>> results_by_threads(const std::vector<Pixel16>& picture,
                                                            const std::function<void(Pixel16*)>& filter) {
  std::vector<std::vector<Pixel16>> out;
  for (int threads : {1, 2, 3, 8}) {
    Threads scope(threads);
    std::vector<Pixel16> p = picture;
    filter(p.data());
    out.push_back(p);
  }
  return out;
}
