// Chroma key by colour ratios with spill correction.
#include "raster/chroma_key.h"

#include <algorithm>
#include <cstdlib>

#include "image/pixel_word.h"
#include "raster/square_table.h"

namespace {

// Keys the picture in place, each pixel on its own. The key is reduced to its largest channel and
// the ratios of the other two to it. Pixels that pass the alpha, mask and brightness tests are
// measured against those ratios, and the distance picks an alpha from the curve. Alphas strictly
// between 0 and 255 also get their colour corrected.
int byte_at(uint32_t w, int channel) { return int((w >> (8 * channel)) & 0xFF); }

constexpr int kBlue = 0, kGreen = 1, kRed = 2;

// The pixel's two other channels for the rule of the dominant channel.
void other_channels(int dominant, int* p, int* q) {
  if (dominant == kRed) {
    *p = kGreen;
    *q = kBlue;
  } else if (dominant == kBlue) {
    *p = kGreen;
    *q = kRed;
  } else {
    *p = kRed;
    *q = kBlue;
  }
}

bool is_protected(const Bitmask* mask, int64_t x, int64_t y) {
  if (!mask || !mask->buffer || mask->row_stride <= 0 || x < 0 || y < 0) return false;
  if (y >= mask->size / mask->row_stride || x >= int64_t(mask->row_stride) * 8) return false;
  // The stride counts bytes but the buffer holds 32-bit words, lowest bit first: x = 37 reads bit
  // 5 of the row's second word.
  const uint32_t word = mask->buffer[y * (mask->row_stride / 4) + (x >> 5)];
  return (word >> (x & 31)) & 1;
}

}  // namespace

void chroma_key(uint32_t* picture, uint32_t key, uint32_t tolerance, uint32_t brightness_low,
                uint32_t brightness_high, uint32_t softness, uint32_t spill, const Bitmask* mask, int32_t mask_x,
                int32_t mask_y, int32_t width, int32_t rows, int64_t stride, const uint8_t* curve) {
  if (width <= 0 || rows <= 0) return;
  const int kr = byte_at(key, kRed), kg = byte_at(key, kGreen), kb = byte_at(key, kBlue);
  // Ties never pick red, and a grey key falls to green.
  const int dominant = (kg < kr && kb < kr) ? kRed : (kg < kb ? kBlue : kGreen);
  int pc, qc;
  other_channels(dominant, &pc, &qc);
  const int64_t k = byte_at(key, dominant), pk = byte_at(key, pc), qk = byte_at(key, qc);
  const int64_t key_p = ((k - pk) * 256) / (k + 1), key_q = ((k - qk) * 256) / (k + 1);
  const int t = int(tolerance & 0xFF), low = int(brightness_low & 0xFF), high = int(brightness_high & 0xFF);
  const int e = int(softness & 0xFF) + 1, f = int(spill & 0xFF);
  const uint8_t* sq = square_table();
  for (int32_t y = 0; y < rows; ++y) {
    uint32_t* row = picture + y * stride;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t w = row[x];
      if ((w >> 24) == 0 || is_protected(mask, int64_t(mask_x) + x, int64_t(mask_y) + y)) continue;
      const int r = byte_at(w, kRed), g = byte_at(w, kGreen), b = byte_at(w, kBlue);
      const int luma = (r >> 2) + (b >> 3) + (((g >> 2) + g) >> 1);
      if (luma < low || luma > high) continue;
      const int c = byte_at(w, dominant), p = byte_at(w, pc), q = byte_at(w, qc);
      // Passes over pixels with another channel above twice c, which also bounds both ratios below
      // to -255 ... 255.
      if (std::abs(p - c) > c || std::abs(c - q) > c) continue;
      // Shading nearly cancels out: a key of red 0, green 200, blue 0 has ratios of 254, and a
      // pixel of 0, 100, 0 has 253, so d = 2.
      int64_t d = std::llabs(int64_t((p - c) * 256 / (c + 1)) + key_p) +
                  std::llabs(int64_t((c - q) * 256 / (c + 1)) - key_q);
      if (dominant == kRed) d += std::abs(kr - r);
      if (d >= t) continue;
      // Here d is at most 254 and e at most 256, so the index stays within 256 entries.
      const int a = curve[(e * d) >> 8];
      if (a == 0) {
        row[x] = kPixelTransparent;
        continue;
      }
      // The curve's alpha replaces the pixel's own; the two are not multiplied.
      uint32_t out = uint32_t(a) << 24;
      for (int ch = 0; ch < 3; ++ch) {
        const int cv = byte_at(w, ch);
        int result = cv;
        if (a != 255) {
          const int kc = byte_at(key, ch);
          // The second index can fall to -254, so sq must be readable below its base.
          const int m = sq[(255 - a) + kc] - sq[(255 - a) - kc];
          // Undoes the mix with the key: cv = 100, m = 40, a = 128 give 60 * 256 / 128 = 120.
          const int target = m > cv ? 0 : std::min(255, ((cv - m) * 256) / a);
          result = (cv + sq[f + (target - cv)] - sq[f - (target - cv)]) & 0xFF;
        }
        out |= uint32_t(result) << (8 * ch);
      }
      row[x] = out;
    }
  }
}
