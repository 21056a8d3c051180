// OVER on run-coded pictures: the shader's pixel rule on the shared run walk, which keeps row
// repeats where both pictures repeat, passes over rows whose overlay is one transparent run and
// splits target runs only where overlay pieces begin.
#include "vector/shader_over.h"

#include "foundation/log.h"
#include "image/pixel_word.h"
#include "raster/run_walk.h"
#include "raster/square_root_table.h"

namespace {

bool true_colour(uint32_t p) { return p >= 0x1000000; }
uint32_t strength(uint32_t p) { return true_colour(p) ? p >> 24 : (p >> 16) & 0xFF; }

// The rule handed to the run walk. neutral and fixing have to agree with shader_over_pixel: words
// below 0x10000 leave the target as it is, and strength 255 replaces it.
struct ShaderOverRule {
  static constexpr bool kRowShortcut = true;
  static constexpr bool kOpaqueRunLiterals = false;
  const uint8_t* table = nullptr;

  bool neutral(uint32_t s) const { return s < 0x10000; }
  bool fixing(uint32_t s) const { return strength(s) == 255; }
  uint32_t fixed(uint32_t s) const { return s; }
  uint32_t apply(uint32_t d, uint32_t s) const { return shader_over_pixel(d, s, table); }
  uint32_t pixel(uint32_t d, uint32_t s) const { return shader_over_pixel(d, s, table); }
};

// Both pictures are checked before the first write, so a damaged one leaves the target whole.
void over(uint32_t* target, const uint32_t* overlay, int32_t width, int32_t height,
          const uint8_t* table) {
  if (width < 1 || height < 1) return;
  if (!shader_runs_valid(target, width, height) || !shader_runs_valid(overlay, width, height)) {
    log_remark("Shader over: damaged run-coded picture left unchanged");
    return;
  }
  const ShaderOverRule rule{table};
  if (width > kRunCodedMaxWidth || height > kRunCodedMaxHeight) {
    // Beyond the run-coded limits both pictures are raw (they were checked above to hold only
    // pixel words there).
    const int64_t n = int64_t(width) * height;
    for (int64_t i = 0; i < n; ++i) target[i] = rule.pixel(target[i], overlay[i]);
    return;
  }
  tamlo::walk::runs_walk(target, overlay, width, height, rule);
}

}  // namespace

uint32_t shader_over_pixel(uint32_t t, uint32_t o, const uint8_t* table) {
  if (o < 0x10000 || t < 0x10000) return o < 0x10000 ? t : o;
  const uint32_t m = strength(o);
  if (m == 255) return o;
  const uint32_t s = strength(t);
  // The overlay's strength fills part of what the target lacks: 128 over 128 gives 128 + (128 *
  // 128 >> 8) = 192. As m is below 255 here, the sum cannot pass 255.
  if (!true_colour(o)) return (o & ~0xFF0000u) | (s + ((m * (256 - s)) >> 8)) << 16;
  if (!true_colour(t)) return (o & 0xFFFFFFu) | (s + ((m * (256 - s)) >> 8)) << 24;
  const uint32_t a = s + ((m * (256 - s)) >> 8);
  if (((t ^ o) & 0xFFFFFFu) == 0) return (t & 0xFFFFFFu) | a << 24;
  // w is the overlay's share in 256ths. With both strengths 128, a is 192 and w is 171. The
  // target's alpha is at least 1, so a is not 0; a is also never below m, so w stays within 256
  // and each channel stays between its two inputs.
  const int w = int(m * 255 / a + 1);
  uint32_t out = a << 24;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const int ct = int((t >> shift) & 0xFF), co = int((o >> shift) & 0xFF);
    int c;
    if (table) {
      const int t2 = ct * ct;
      // The squares are mixed and the table turns the result back into a channel value; the index
      // stays within 0 to 65025.
      c = table[t2 + (((co * co - t2) * w) >> 8)];
    } else {
      c = ct + (((co - ct) * w) >> 8);
    }
    out |= uint32_t(c) << shift;
  }
  return out;
}

bool shader_runs_valid(const uint32_t* words, int32_t width, int32_t height) {
  const bool raw_only = width > kRunCodedMaxWidth || height > kRunCodedMaxHeight;
  for (int64_t y = 0; y < height;) {
    const uint32_t* row = words + y * width;
    if (word_is_repeat(row[0])) {
      const int64_t k = int64_t(row[0]) - kRepeatWordBase;
      if (y == 0 || raw_only || y + k > height) return false;
      y += k;
      continue;
    }
    for (int64_t x = 0; x < width;) {
      const uint32_t w = row[x];
      if (word_is_count(w)) {
        // A run takes w + 1 cells, the count and its pixel word included: a count of 3 fits at x =
        // 0 of a row of 4 but not at x = 1. The order matters, since the first tests prove that
        // row[x + 1] lies in the row.
        if (raw_only || w == 0 || x + w + 1 > width || row[x + 1] < kPixelTransparent) return false;
        x += int64_t(w) + 1;
      } else {
        ++x;
      }
    }
    ++y;
  }
  return true;
}

void shader_over_runs(uint32_t* target, const uint32_t* overlay, int32_t width, int32_t height) {
  over(target, overlay, width, height, nullptr);
}

void shader_over_runs_light(uint32_t* target, const uint32_t* overlay, int32_t width,
                            int32_t height) {
  over(target, overlay, width, height, sqrt_table());
}
