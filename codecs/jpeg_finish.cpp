// Finishing a decoded JPEG picture: progressive coefficients are dequantised and transformed,
// blocks a cut-off sequential scan never reached take the last DC level, subsampled components
// are interpolated to every pixel and the components are converted to 0xAARRGGBB words.
#include <cstring>
#include <vector>

#include "codecs/codec_bands.h"
#include "codecs/jpeg_idct.h"
#include "codecs/jpeg_state.h"
#include "foundation/band_loop.h"
#include "foundation/cpu_features.h"

namespace {

// Fixed-point colour conversion with factors times 1024; plain arithmetic rather than table
// look-ups so that the row loops vectorise.
inline int32_t cr_r(int32_t cr) { return (1435 * cr - 183680) >> 10; }
inline int32_t cbcr_g(int32_t cb, int32_t cr) {
  return (352 * cb - 45056 + 731 * cr - 93568) >> 10;
}
inline int32_t cb_b(int32_t cb) { return (1814 * cb - 232192) >> 10; }

inline uint32_t clamp255(int32_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); }

inline uint32_t ycc_pixel(int32_t y, int32_t cb, int32_t cr) {
  uint32_t r = clamp255(y + cr_r(cr));
  uint32_t g = clamp255(y - cbcr_g(cb, cr));
  uint32_t b = clamp255(y + cb_b(cb));
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// Adobe CMYK stores inverted inks (255 is no ink): each stored ink times the stored K is the
// colour.
inline uint32_t cmyk_pixel(uint32_t c, uint32_t m, uint32_t y, uint32_t k) {
  return 0xFF000000u | ((c * k + 255) >> 8) << 16 | ((m * k + 255) >> 8) << 8 |
         ((y * k + 255) >> 8);
}

// Adobe's YCCK codes the stored inks as YCbCr codes red, green and blue, so that Y, Cb and Cr
// give 255 minus the stored C, M and Y.
inline uint32_t ycck_pixel(int32_t y, int32_t cb, int32_t cr, int32_t k) {
  const uint32_t rgb = ycc_pixel(y, cb, cr);
  return cmyk_pixel(255 - (rgb >> 16 & 255), 255 - (rgb >> 8 & 255), 255 - (rgb & 255),
                    uint32_t(k));
}

// Dequantises one block of stored coefficients (zig-zag order, like quant), transforms it and
// writes its samples.
void transform_block(JpegComponent* c, const int32_t* quant, int32_t col, int32_t row,
                     const int16_t* coef) {
  alignas(32) int32_t block[64];
  uint32_t magnitude = 0, rest = 0;
  for (int k = 0; k < 64; ++k) {
    // Stored values have 16 bits and quantisers 16 unsigned bits, so the product fits.
    int32_t v = int32_t(coef[k]) * quant[k];
    block[kJpegZigzag[k]] = v;
    uint32_t m = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    magnitude |= m;
    rest |= k ? m : 0;
  }
  int64_t stride = int64_t(c->plane_blocks_x) * 8;
  jpeg_idct_write(block, magnitude, rest == 0,
                  c->plane + int64_t(row) * 8 * stride + int64_t(col) * 8, stride);
}

void transform_progressive(JpegState* state) {
  for (int i = 0; i < state->component_count; ++i) {
    JpegComponent* c = &state->components[i];
    const int32_t* quant = state->quant[c->quant_table];
    row_bands_run(codec_threads_for(c->plane_blocks_y, kBlockRowsPerUnit), c->plane_blocks_y,
                  [c, quant](int32_t first, int32_t end) {
                    for (int32_t row = first; row < end; ++row)
                      for (int32_t col = 0; col < c->plane_blocks_x; ++col)
                        transform_block(c, quant, col, row,
                                        c->coef + (int64_t(row) * c->plane_blocks_x + col) * 64);
                  });
  }
}

// Source taps of output position p for a ratio r over n samples: out = (wa*a + wb*b + round)
// >> shift. Ratio 2 and 4 interpolate linearly between sample centres; others replicate.
struct Tap {
  int32_t a, b;
  uint8_t wa, wb, shift, round;
};

Tap tap_for(int32_t p, int32_t r, int32_t n) {
  auto at = [n](int32_t i) { return i < n ? i : n - 1; };
  if (r == 2) {
    if (p == 0 || p >= 2 * n - 1) return {at(p / 2), at(p / 2), 1, 0, 0, 0};
    int32_t i = (p - 1) / 2;
    return (p & 1) ? Tap{at(i), at(i + 1), 3, 1, 2, 2} : Tap{at(i), at(i + 1), 1, 3, 2, 2};
  }
  if (r == 4) {
    if (p < 2 || p >= 4 * n - 2) return {at(p / 4), at(p / 4), 1, 0, 0, 0};
    int32_t i = (p - 2) / 4, t = (p - 2) % 4;
    static const uint8_t wa[4] = {7, 5, 3, 1};
    return {at(i), at(i + 1), wa[t], uint8_t(8 - wa[t]), 3, 4};
  }
  return {at(p / r), at(p / r), 1, 0, 0, 0};
}

// Interpolates one sample row of n samples to width pixels at ratio r.
__attribute__((always_inline)) inline void upsample_body(const uint8_t* s, int32_t n, int32_t r,
                                                         uint8_t* out, int32_t width) {
  int32_t x = 0;
  if (r == 2) {
    out[x++] = s[0];
    int32_t pairs = n - 1 < (width - 1) / 2 ? n - 1 : (width - 1) / 2;
    uint8_t* pair = out + 1;
    for (int32_t i = 0; i < pairs; ++i) {
      uint32_t a = s[i], b = s[i + 1];
      pair[2 * i] = uint8_t((3 * a + b + 2) >> 2);
      pair[2 * i + 1] = uint8_t((a + 3 * b + 2) >> 2);
    }
    if (pairs > 0) x += 2 * pairs;
  } else if (r == 4) {
    out[x++] = s[0];
    if (x < width) out[x++] = s[0];
    for (int32_t i = 0; i + 1 < n && x + 3 < width; ++i, x += 4) {
      int32_t a = s[i], b = s[i + 1];
      out[x] = uint8_t((7 * a + b + 4) >> 3);
      out[x + 1] = uint8_t((5 * a + 3 * b + 4) >> 3);
      out[x + 2] = uint8_t((3 * a + 5 * b + 4) >> 3);
      out[x + 3] = uint8_t((a + 7 * b + 4) >> 3);
    }
  } else {
    for (; x < width && x / r < n; ++x) out[x] = s[x / r];
  }
  for (; x < width; ++x) out[x] = s[n - 1];
}

// Mixes two rows with the weights of a vertical tap.
__attribute__((always_inline)) inline void blend_body(const uint8_t* a, const uint8_t* b, Tap v,
                                                      uint8_t* out, int32_t width) {
  // Weights add up to 8 at most, so sums stay within 16 bits.
  const uint16_t wa = v.wa, wb = v.wb, round = v.round, shift = v.shift;
  for (int32_t x = 0; x < width; ++x)
    out[x] = uint8_t(uint16_t(wa * a[x] + wb * b[x] + round) >> shift);
}

// Converts one row of components (in the order jpeg_component_lane gives) to pixel words.
__attribute__((always_inline)) inline void convert_body(uint8_t kind, const uint8_t* const* chan,
                                                        uint32_t* line, int32_t width) {
  const uint8_t* c0 = chan[0];
  const uint8_t* c1 = chan[1];
  const uint8_t* c2 = chan[2];
  const uint8_t* c3 = chan[3];
  switch (kind) {
    case kJpegGrey:
      for (int32_t x = 0; x < width; ++x) line[x] = 0xFF000000u | uint32_t(c0[x]) * 0x010101u;
      break;
    case kJpegRgb:
      for (int32_t x = 0; x < width; ++x)
        line[x] = 0xFF000000u | uint32_t(c0[x]) << 16 | uint32_t(c1[x]) << 8 | c2[x];
      break;
    case kJpegYcck:
      for (int32_t x = 0; x < width; ++x) line[x] = ycck_pixel(c0[x], c1[x], c2[x], c3[x]);
      break;
    case kJpegCmyk:
      for (int32_t x = 0; x < width; ++x) line[x] = cmyk_pixel(c0[x], c1[x], c2[x], c3[x]);
      break;
    default:
      for (int32_t x = 0; x < width; ++x) line[x] = ycc_pixel(c0[x], c1[x], c2[x]);
      break;
  }
}

// The row loops built for any x86-64 and again for AVX2; the processor picks one set.
struct RowKernels {
  void (*upsample)(const uint8_t* s, int32_t n, int32_t r, uint8_t* out, int32_t width);
  void (*blend)(const uint8_t* a, const uint8_t* b, Tap v, uint8_t* out, int32_t width);
  void (*convert)(uint8_t kind, const uint8_t* const* chan, uint32_t* line, int32_t width);
};

#define TAMLO_ROW_KERNELS(name, target)                                                \
  target void name##_upsample(const uint8_t* s, int32_t n, int32_t r, uint8_t* out,    \
                              int32_t width) {                                         \
    upsample_body(s, n, r, out, width);                                                \
  }                                                                                    \
  target void name##_blend(const uint8_t* a, const uint8_t* b, Tap v, uint8_t* out,    \
                           int32_t width) {                                            \
    blend_body(a, b, v, out, width);                                                   \
  }                                                                                    \
  target void name##_convert(uint8_t kind, const uint8_t* const* chan, uint32_t* line, \
                             int32_t width) {                                          \
    convert_body(kind, chan, line, width);                                             \
  }
TAMLO_ROW_KERNELS(plain, )
TAMLO_ROW_KERNELS(avx2, __attribute__((target("avx2"))))
#undef TAMLO_ROW_KERNELS

const RowKernels kRowKernels = cpu_has_avx2()
                                   ? RowKernels{avx2_upsample, avx2_blend, avx2_convert}
                                   : RowKernels{plain_upsample, plain_blend, plain_convert};

// Two horizontally interpolated rows of one component, kept while consecutive picture rows
// take their taps from them.
struct RowCache {
  int32_t row[2];
  uint8_t* data[2];
};

// Row i of component c interpolated to width pixels (the plane row itself without
// horizontal subsampling); keep names a row the cache must not give up.
const uint8_t* row_fetch(const JpegComponent* c, RowCache* cache, int32_t i, int32_t keep,
                         int32_t width) {
  const uint8_t* source = c->plane + i * (int64_t(c->plane_blocks_x) * 8);
  if (c->h_ratio == 1) return source;
  for (int s = 0; s < 2; ++s)
    if (cache->row[s] == i) return cache->data[s];
  int s = cache->row[0] == keep ? 1 : 0;
  kRowKernels.upsample(source, 8 * c->cols, c->h_ratio, cache->data[s], width);
  cache->row[s] = i;
  return cache->data[s];
}

// The component that feeds each lane of the colour conversion (Y Cb Cr K, R G B, C M Y K):
// components named by their identifiers take their own lanes, others the lanes in frame order.
void jpeg_component_lane(const JpegState* state, int* order) {
  int count = state->component_count;
  for (int i = 0; i < 4; ++i) order[i] = i < count ? i : 0;
  if (count < 3) return;
  int by_id[4] = {-1, -1, -1, -1};
  bool own = true;
  for (int i = 0; i < count; ++i) {
    uint8_t id = state->components[i].id;
    int slot = -1;
    if (state->colour_kind == kJpegRgb)
      slot = id == 'R' ? 0 : id == 'G' ? 1 : id == 'B' ? 2 : -1;
    else if (state->colour_kind != kJpegCmyk && id >= 1 && id <= count)
      slot = id - 1;
    if (slot < 0 || by_id[slot] >= 0)
      own = false;
    else
      by_id[slot] = i;
  }
  if (own)
    for (int i = 0; i < count; ++i) order[i] = by_id[i];
}

// Row y of component c interpolated to every pixel: the rows above and below mixed by the
// vertical tap, each interpolated across first.
const uint8_t* jpeg_upsample(const JpegComponent* c, RowCache* cache, int32_t y, int32_t width) {
  const Tap v = tap_for(y, c->v_ratio, 8 * c->rows);
  const uint8_t* a = row_fetch(c, cache, v.a, v.b, width);
  if (v.wb == 0) return a;
  const uint8_t* b = row_fetch(c, cache, v.b, v.a, width);
  uint8_t* out = cache->data[1] + width;
  kRowKernels.blend(a, b, v, out, width);
  return out;
}

}  // namespace

void jpeg_fill_unreached(JpegState* state) {
  if (!state->scan_active || state->frame_type == 0xC2) return;
  for (int64_t u = state->scan_done; u < state->scan_units; ++u) {
    for (int i = 0; i < state->scan_count; ++i) {
      JpegComponent* c = state->scan_components[i];
      int32_t level = int32_t(int64_t(c->dc_pred) * state->quant[c->quant_table][0] / 8);
      uint8_t sample = uint8_t(clamp255(level + 128));
      int32_t h = state->scan_count == 1 ? 1 : c->h, v = state->scan_count == 1 ? 1 : c->v;
      int32_t mx = state->scan_count == 1 ? int32_t(u % c->cols) : int32_t(u % state->mcus_x);
      int32_t my = state->scan_count == 1 ? int32_t(u / c->cols) : int32_t(u / state->mcus_x);
      for (int by = 0; by < v; ++by)
        for (int bx = 0; bx < h; ++bx) {
          int32_t col = mx * h + bx, row = my * v + by;
          int64_t stride = int64_t(c->plane_blocks_x) * 8;
          uint8_t* out = c->plane + int64_t(row) * 8 * stride + int64_t(col) * 8;
          for (int y = 0; y < 8; ++y) std::memset(out + y * stride, sample, 8);
          if (col < c->cols && row < c->rows) ++state->work_done;
        }
    }
  }
  state->scan_done = state->scan_units;
  state->scan_active = false;
}

Status jpeg_finish_picture(JpegState* state) {
  state->phase = kJpegPhaseDone;
  if (state->frame_type == 0xC2)
    transform_progressive(state);
  else
    jpeg_fill_unreached(state);
  state->scan_active = false;

  int32_t fw = state->frame_width, fh = state->frame_height;
  state->pixmap.requested = int64_t(fw) * fh;
  uint32_t* pixels = pixmap_reserve(&state->pixmap);
  if (!pixels) return STATUS_NO_MEMORY;
  state->pixels = pixels;

  int count = state->component_count;
  int order[4];
  jpeg_component_lane(state, order);
  const uint8_t kind = state->colour_kind;

  row_bands_run(codec_threads_for(fh, kPixelRowsPerUnit), fh, [&](int32_t first, int32_t end) {
    std::vector<uint8_t> scratch(size_t(fw) * 3 * size_t(count));
    RowCache caches[4];
    for (int i = 0; i < count; ++i) {
      uint8_t* base = scratch.data() + size_t(fw) * 3 * size_t(i);
      caches[i] = {{-1, -1}, {base, base + fw}};
    }
    for (int32_t y = first; y < end; ++y) {
      const uint8_t* chan[4] = {nullptr, nullptr, nullptr, nullptr};
      for (int i = 0; i < count; ++i)
        chan[i] = jpeg_upsample(&state->components[i], &caches[i], y, fw);
      const uint8_t* ordered[4] = {chan[order[0]], chan[order[1]], chan[order[2]], chan[order[3]]};
      kRowKernels.convert(kind, ordered, pixels + int64_t(y) * fw, fw);
    }
  });
  return STATUS_OK;
}

void jpeg_ycc_to_rgb(uint32_t* pixels, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    uint32_t w = pixels[i];
    pixels[i] = ycc_pixel(int32_t(w >> 8 & 255), int32_t(w >> 24), int32_t(w >> 16 & 255));
  }
}

void jpeg_ycck_to_rgb(uint32_t* pixels, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    uint32_t w = pixels[i];
    pixels[i] = ycck_pixel(int32_t(w >> 8 & 255), int32_t(w >> 24), int32_t(w >> 16 & 255),
                           int32_t(w & 255));
  }
}
