// Stereo joining, field copies and channel views of rendered frames.
#include "renderer/stereo_combine.h"

#include <cstring>
#include <utility>

#include "renderer/parallel_parts.h"
#include "renderer/channel_kernels.h"
#include "renderer/pixel16_compose.h"

namespace {

// Joins two eye images into the first buffer by mixing, exchanging channels, interleaving pixels
// or rows, or squeezing both into one frame. The same entry point, called without the combine
// flag, instead saves the first frame into the second buffer, so a caller can render the other eye
// and combine afterwards. Squeezing works in place, which makes the order of reads and writes
// matter. The channel view is independent of all this and rewrites a run of pixels as a
// single-channel or grey picture.
inline Pixel16 mean(const Pixel16& x, const Pixel16& y) {
  return {uint16_t((uint32_t{x.a} + y.a) >> 1), uint16_t((uint32_t{x.r} + y.r) >> 1),
          uint16_t((uint32_t{x.g} + y.g) >> 1), uint16_t((uint32_t{x.b} + y.b) >> 1)};
}

// The pixel's channel words pulled toward white by q / 32768 of their distance kept.
inline uint16_t toward_white(uint32_t v, uint32_t q) { return uint16_t(65535 - (((65535 - v) * q) >> 15)); }

// Which channel words an anaglyph mode takes from the second eye: bit 0 red, 1 green, 2 blue.
uint32_t anaglyph_channels(uint32_t mode) { return mode == 4 ? 1 : mode == 5 ? 3 : 2; }

// Mode 4 takes red from the second eye, mode 5 red and green, mode 6 green. Without transparency
// the first eye's alpha stays; with it the pixel ends with the larger alpha of the two, and words
// from the eye with less alpha are pulled toward white.
void anaglyph(Pixel16* f, const Pixel16* s, int64_t n, uint32_t mode, bool transparency) {
  const uint32_t take = anaglyph_channels(mode);
  for (int64_t i = 0; i < n; ++i) {
    Pixel16& p = f[i];
    const Pixel16& q = s[i];
    if (!transparency) {
      if (take & 1) p.r = q.r;
      if (take & 2) p.g = q.g;
      if (take & 4) p.b = q.b;
      continue;
    }
    const uint32_t as = q.a, af = p.a;
    // An empty second pixel leaves the first one whole, which also keeps as == af == 0 out of the
    // branches below.
    if (as == 0) continue;
    if (as == af) {
      if (take & 1) p.r = q.r;
      if (take & 2) p.g = q.g;
      if (take & 4) p.b = q.b;
    } else if (as > af) {
      // k is the alpha ratio in 1/32768 steps, and the product still fits 32 bits. For af = 20000
      // and as = 40000, k is 16383 and a kept word of 0 rises to 32770; for af = 0 it becomes
      // 65535.
      const uint32_t k = (af * 32767u) / as;
      p.a = uint16_t(as);
      p.r = (take & 1) ? q.r : toward_white(p.r, k);
      p.g = (take & 2) ? q.g : toward_white(p.g, k);
      p.b = (take & 4) ? q.b : toward_white(p.b, k);
    } else {
      const uint32_t k = (as * 32767u) / af;
      if (take & 1) p.r = toward_white(q.r, k);
      if (take & 2) p.g = toward_white(q.g, k);
      if (take & 4) p.b = toward_white(q.b, k);
    }
  }
}

struct HalvedAlpha {
  Pixel16* pixels;
  int64_t n;
};

void alpha_halve_part(const HalvedAlpha* job, int32_t thread, int32_t threads) {
  const Slice s = slice_of(job->n, thread, threads);
  for (int64_t i = s.first; i < s.first + s.count; ++i) job->pixels[i].a >>= 1;
}

// Halving the second eye's alpha lets the first show through when the second is composed over it:
// 65535 becomes 32767. The second buffer is altered by this.
void mixed_eyes(Pixel16* f, Pixel16* s, int64_t n, bool transparency) {
  const HalvedAlpha second{s, n};
  parts_run_or_inline(n >> 12, alpha_halve_part, &second);
  if (transparency) {
    const HalvedAlpha first{f, n};
    parts_run_or_inline(n >> 12, alpha_halve_part, &first);
  }
  const ComposeRows job{f, s, n};
  parts_run_or_inline(n >> 12, compose_over_part, &job);
}

// Each row of F becomes F's row squeezed to (w + 1) / 2 pixels then S's squeezed to w / 2.
void side_by_side(Pixel16* f, const Pixel16* s, int64_t w, int64_t h) {
  const int64_t left = (w + 1) / 2, right = w / 2;
  for (int64_t y = 0; y < h; ++y) {
    Pixel16* row = f + y * w;
    const Pixel16* srow = s + y * w;
    for (int64_t j = 0; j < w / 2; ++j) row[j] = mean(row[2 * j], row[2 * j + 1]);
    // The odd last pixel is moved unaveraged before the next loop overwrites it. For w = 5 the row
    // holds F's pairs 0-1 and 2-3, F's pixel 4, then S's two pairs; S's last pixel is dropped.
    if (w & 1) row[w / 2] = row[w - 1];
    for (int64_t j = 0; j < right; ++j) row[left + j] = mean(srow[2 * j], srow[2 * j + 1]);
  }
}

// Without all_words the alphas stay where they are and only colours are mirrored. The middle pixel
// of an odd width is untouched.
void mirror_rows(Pixel16* f, int64_t w, int64_t h, bool all_words) {
  for (int64_t y = 0; y < h; ++y) {
    Pixel16* row = f + y * w;
    for (int64_t i = 0; i < w / 2; ++i) {
      Pixel16& a = row[i];
      Pixel16& b = row[w - 1 - i];
      if (all_words) {
        std::swap(a, b);
      } else {
        std::swap(a.r, b.r), std::swap(a.g, b.g), std::swap(a.b, b.b);
      }
    }
  }
}

// The top h / 2 rows take S squeezed, the next h / 2 rows F squeezed; an odd last row stays F's.
void over_under(Pixel16* f, const Pixel16* s, int64_t w, int64_t h) {
  const int64_t half = h / 2;
  // F's squeezed rows go below first: row half + j reads F's rows 2j and 2j + 1, which lie at or
  // below it only from j on, so walk j downward to read ahead of writing.
  for (int64_t j = half - 1; j >= 0; --j) {
    Pixel16* out = f + (half + j) * w;
    const Pixel16* a = f + (2 * j) * w;
    const Pixel16* b = f + (2 * j + 1) * w;
    for (int64_t x = 0; x < w; ++x) out[x] = mean(a[x], b[x]);
  }
  // This must follow the loop above, which still needs F's upper rows. For h = 5, rows 0 and 1
  // come from S, rows 2 and 3 from F, and row 4 is left.
  for (int64_t j = 0; j < half; ++j) {
    Pixel16* out = f + j * w;
    const Pixel16* a = s + (2 * j) * w;
    const Pixel16* b = s + (2 * j + 1) * w;
    for (int64_t x = 0; x < w; ++x) out[x] = mean(a[x], b[x]);
  }
}

}  // namespace

// Copies every second frame row to or from consecutive rows of half. With 5 rows, the even field
// pairs rows 0, 2, 4 with half rows 0, 1, 2, and the odd field pairs rows 1, 3 with half rows 0,
// 1.
void pixel16_field_copy(Pixel16* frame, Pixel16* half, int32_t width, int32_t rows, uint32_t flags) {
  if (width <= 0) return;
  const int64_t w = width;
  int64_t n = rows;
  Pixel16* start = frame;
  if (flags & kFieldOdd) {
    if (n <= 1) return;
    start += w;
    n -= 1;
  }
  for (int64_t k = 0; k < n; k += 2) {
    Pixel16* row = start + k * w;
    Pixel16* other = half + (k / 2) * w;
    if (flags & kFieldToHalf) std::memcpy(other, row, size_t(w) * sizeof(Pixel16));
    else std::memcpy(row, other, size_t(w) * sizeof(Pixel16));
  }
}

void pixel16_stereo_combine(Pixel16* first, Pixel16* second, int32_t width, int32_t height, uint32_t flags) {
  if (width < 1 || height < 1) return;
  const uint32_t mode = flags & kStereoModeMask;
  const int64_t w = width, h = height, n = w * h;
  if (!(flags & kStereoCombine)) {
    // Mode 7 stores only the even rows, packed, which is the layout its combining step reads back.
    if (mode == 7) pixel16_field_copy(first, second, width, height, kFieldToHalf);
    else std::memcpy(second, first, size_t(n) * sizeof(Pixel16));
    return;
  }
  const bool transparency = flags & kStereoTransparency;
  switch (mode) {
    case 3:
      mixed_eyes(first, second, n, transparency);
      return;
    case 4:
    case 5:
    case 6:
      anaglyph(first, second, n, mode, transparency);
      return;
    case 7:
      pixel16_field_copy(first, second, width, height, 0);
      return;
    case 8:
    case 9:
      for (int64_t y = 0; y < h; ++y) {
        // Mode 8 replaces the even columns in each row; mode 9 shifts the start on odd rows,
        // giving a checkerboard.
        const int64_t from = (mode == 9 && (y & 1)) ? 1 : 0;
        for (int64_t x = from; x < w; x += 2) first[y * w + x] = second[y * w + x];
      }
      return;
    case 10:
    case 11:
    case 12:
      if (w < 2) return;
      // Mirroring has to happen at full width, before the squeeze puts both eyes into the row.
      if (mode == 12) mirror_rows(first, w, h, transparency);
      side_by_side(first, second, w, h);
      return;
    case 13:
      if (h < 2) return;
      over_under(first, second, w, h);
      return;
    default:
      return;
  }
}

// Views 2, 3 and 4 keep red, green or blue and set the other two words to half of it, so red 40000
// gives green and blue 20000. Other views give grey; alpha is unchanged.
void pixel16_channel_view(Pixel16* run, int64_t n, int32_t view) {
  for (int64_t i = 0; i < n; ++i) {
    Pixel16& p = run[i];
    switch (view) {
      case 2:
        p.g = p.b = uint16_t(p.r >> 1);
        break;
      case 3:
        p.r = p.b = uint16_t(p.g >> 1);
        break;
      case 4:
        p.r = p.g = uint16_t(p.b >> 1);
        break;
      default:
        p.r = p.g = p.b = uint16_t(pixel16_luma(p));
        break;
    }
  }
}
