// The tilt passes, in this order: row tilt, column tilt, column keystone, row keystone. Every
// pass works on lines (a row, or a column read with the row stride, in either direction) and
// reads ahead of where it writes, so it runs in place.
#include "renderer/picture_tilt.h"

#include <cmath>
#include <cstdlib>

namespace {

using I = int64_t;

// One line of a picture: n pixels `stride` apart, walked from the last when reversed.
struct Line {
  Pixel16* base;
  I stride, n;
  bool reversed;
  Pixel16& operator[](I k) const { return base[(reversed ? n - 1 - k : k) * stride]; }
};

I rounded(double x) { return static_cast<I>(std::floor(x + 0.5)); }

// The mix of two pixels, the second weighing f / 16384.
Pixel16 mix(const Pixel16& cur, const Pixel16& next, I f, bool all_words) {
  const I wc = cur.a - ((f * cur.a) >> 14), wn = (f * next.a) >> 14;
  Pixel16 out = cur;
  out.a = static_cast<uint16_t>(wc + wn);
  if (!all_words || out.a == 0) return out;
  const I a = out.a;
  out.r = static_cast<uint16_t>((wc * cur.r + wn * next.r + a - 1) / a);
  out.g = static_cast<uint16_t>((wc * cur.g + wn * next.g + a - 1) / a);
  out.b = static_cast<uint16_t>((wc * cur.b + wn * next.b + a - 1) / a);
  return out;
}

// The tilt of one line by e / 16384: the step falls linearly from 1 + e / 16384 to about
// 1 - e / 16384 pixels; the last pixel keeps its value.
void line_pass(const Line& line, I e, bool all_words) {
  const I n = line.n;
  if (n < 2) return;
  const I q = (2 * e) / n, r = (2 * e) % n;
  I err = n >> 1, s = e + 16384, v = -16383, source = 0;
  for (I k = 0; k <= n - 2; ++k) {
    const Pixel16 cur = line[source], next = line[source + 1 < n ? source + 1 : n - 1];
    const Pixel16 mixed = mix(cur, next, v + 16384, all_words);
    if (all_words)
      line[k] = mixed;
    else
      line[k].a = mixed.a;
    if (err >= r) {
      s -= q;
      err -= r;
    } else {
      s -= q + 1;
      err += n - r;
    }
    v += s;
    while (v > 0) {
      if (source + 1 < n - 1) ++source;
      v -= 16384;
    }
  }
}

void clear(Pixel16& p, bool all_words) {
  if (all_words)
    p = Pixel16{0, 0, 0, 0};
  else
    p.a = 0;
}

// Averages the line's n pixels into its first L / 65536 pixels (L in 1/65536 pixel); the
// pixels after them become transparent.
void squeeze(const Line& line, I length, bool all_words) {
  const I n = line.n, outputs = length >> 16;
  if (outputs < 1) {
    for (I k = 0; k < n; ++k) clear(line[k], all_words);
    return;
  }
  const I total = ((n * 65536) / (length / (16 * outputs))) * 4096;
  const I q = total / outputs, r = total % outputs;
  I err = length >> 17, u = 65536, source = 0, written = 0;
  I carried[4] = {0, 0, 0, 0};
  for (I k = 0; k < outputs && source < n; ++k) {
    I s;
    if (err >= r) {
      s = q;
      err -= r;
    } else {
      s = q + 1;
      err += outputs - r;
    }
    I sums[4] = {carried[0], carried[1], carried[2], carried[3]};
    u += s - 65536;
    while (u > 65535 && source < n) {
      const Pixel16 p = line[source];
      if (p.a) {
        sums[0] += p.a;
        sums[1] += (I{p.r} * p.a) >> 16;
        sums[2] += (I{p.g} * p.a) >> 16;
        sums[3] += (I{p.b} * p.a) >> 16;
      }
      u -= 65536;
      ++source;
    }
    Pixel16 current = source < n ? line[source] : line[n - 1];
    if (source < n) {
      const I p = current.a, w = (u * p) >> 16;
      const I words[3] = {current.r, current.g, current.b};
      sums[0] += w;
      carried[0] = p - w;
      for (int c = 0; c < 3; ++c) {
        sums[c + 1] += (words[c] * w) >> 16;
        carried[c + 1] = (words[c] * (p - w)) >> 16;
      }
      ++source;
    }
    Pixel16 out = current;
    auto average = [](I sum, I mask, I scale, I divisor) -> uint16_t {
      const I masked = sum & ~mask;
      if (masked == 0 || divisor == 0) return 0;
      const I v = (masked * scale - 1) / divisor;
      return static_cast<uint16_t>(v > 65535 ? 65535 : v);
    };
    if (s <= 0x1FFFFF) {
      if (s >> 5) {
        out.a = average(sums[0], 31, 2048, s >> 5);
        if (all_words) {
          out.r = average(sums[1], 31, 2048, sums[0] >> 5);
          out.g = average(sums[2], 31, 2048, sums[0] >> 5);
          out.b = average(sums[3], 31, 2048, sums[0] >> 5);
        }
      }
    } else {
      out.a = average(sums[0], 0xFFFF, 1, s >> 16);
      if (all_words) {
        out.r = average(sums[1], 0xFFFF, 1, sums[0] >> 16);
        out.g = average(sums[2], 0xFFFF, 1, sums[0] >> 16);
        out.b = average(sums[3], 0xFFFF, 1, sums[0] >> 16);
      }
    }
    if (all_words)
      line[k] = out;
    else
      line[k].a = out.a;
    written = k + 1;
  }
  for (I k = written; k < n; ++k) clear(line[k], all_words);
}

// The keystone of `count` lines of `n` pixels each: the squeezed length runs from one end to the
// other in equal steps, the first line included.
template <typename LineOf>
void keystone(double squeeze_value, double limit, bool limited, I n, I count, LineOf line_of, bool all_words) {
  const I full = n * 65536;
  const I kept = squeeze_value > 0 ? rounded(full / (squeeze_value + 1)) : rounded(full / (1 - squeeze_value));
  I d = full - kept;
  if (limited) {
    const double most = std::floor(static_cast<double>(d) * limit + 0.5);
    if (!(most >= 1)) return;
    if (most < static_cast<double>(d)) d = static_cast<I>(most);
  }
  I length = squeeze_value > 0 ? full : full - d;
  const I q = d / count, r = d % count;
  I e = count >> 1;
  for (I k = 0; k < count; ++k) {
    I step;
    if (r <= e) {
      step = q;
      e -= r;
    } else {
      step = q + 1;
      e += count - r;
    }
    length += squeeze_value > 0 ? -step : step;
    squeeze(line_of(k), length, all_words);
  }
}

}  // namespace

void picture_tilt(Pixel16* pixels, int64_t width, int64_t height, const TiltRecord* tilt, int32_t mode) {
  if (width < 1 || height < 1 || !tilt) return;
  const double a = tilt->a, b = tilt->b, c = tilt->c, d = tilt->d;
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) return;
  const bool all_words = mode == kTiltAllWords;
  auto row = [&](I y, bool reversed) { return Line{pixels + y * width, 1, width, reversed}; };
  auto column = [&](I x, bool reversed) { return Line{pixels + x, width, height, reversed}; };
  const bool columns_upward = b != 0 ? c * b >= 0 : c >= 0;
  const double tilt_length = std::sqrt(c * c + d * d);
  if (c != 0) {
    const I t = rounded(c * 16383 / tilt_length);
    if (t != 0) {
      I tx = 0;
      if (a != 0) tx = b == 0 ? t : rounded(static_cast<double>(t) * a / std::sqrt(a * a + b * b));
      I column_amount = t;
      if (tx != 0) {
        for (I y = 0; y < height; ++y) line_pass(row(y, c * a >= 0), std::llabs(tx), all_words);
        column_amount = b != 0 ? rounded(std::sqrt(static_cast<double>(t * t - tx * tx))) : 0;
      }
      if (column_amount != 0)
        for (I x = 0; x < width; ++x) line_pass(column(x, columns_upward), std::llabs(column_amount), all_words);
    }
  }
  if (a != 0 && a > -1e9 && a < 1e9) {
    const double limit = c == 0 ? d : tilt_length;
    keystone(a, limit, b != 0, height, width, [&](I x) { return column(x, false); }, all_words);
  }
  if (b != 0 && b > -1e9 && b < 1e9)
    keystone(b, 0, false, width, height, [&](I y) { return row(y, false); }, all_words);
}
