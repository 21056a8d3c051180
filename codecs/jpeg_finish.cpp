// Finishing a decoded JPEG picture: progressive coefficients are dequantised and transformed,
// blocks a cut-off sequential scan never reached take the last DC level, subsampled components
// are interpolated to every pixel and the components are converted to 0xAARRGGBB words.
#include <cstring>
#include <vector>

#include "codecs/dct8x8.h"
#include "codecs/jpeg_state.h"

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

inline uint32_t ycck_pixel(int32_t y, int32_t cb, int32_t cr, int32_t k) {
  uint32_t r = clamp255(((y + cr_r(cr)) * k + 255) >> 8);
  uint32_t g = clamp255((k * (y - cbcr_g(cb, cr)) + 255) >> 8);
  uint32_t b = clamp255((k * (y + cb_b(cb)) + 255) >> 8);
  return 0xFF000000u | r << 16 | g << 8 | b;
}

void transform_block(JpegComponent* c, const int32_t* quant, int32_t col, int32_t row,
                     const int16_t* coef) {
  int32_t block[64];
  for (int k = 0; k < 64; ++k)
    block[kJpegZigzag[k]] = int32_t(int64_t(coef[kJpegZigzag[k]]) * quant[k]);
  dct8x8_inverse(block);
  int64_t stride = int64_t(c->plane_blocks_x) * 8;
  uint8_t* out = c->plane + int64_t(row) * 8 * stride + int64_t(col) * 8;
  for (int y = 0; y < 8; ++y, out += stride)
    for (int x = 0; x < 8; ++x) out[x] = uint8_t(clamp255(block[8 * y + x] + 128));
}

void transform_progressive(JpegState* state) {
  for (int i = 0; i < state->component_count; ++i) {
    JpegComponent* c = &state->components[i];
    const int32_t* quant = state->quant[c->quant_table];
#pragma omp parallel for schedule(static)
    for (int32_t row = 0; row < c->plane_blocks_y; ++row)
      for (int32_t col = 0; col < c->plane_blocks_x; ++col)
        transform_block(c, quant, col, row,
                        c->coef + (int64_t(row) * c->plane_blocks_x + col) * 64);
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
void upsample_row(const uint8_t* s, int32_t n, int32_t r, uint8_t* out, int32_t width) {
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

// The order of the components as the colour conversion takes them (Y Cb Cr K, R G B, C M Y K).
void channel_order(const JpegState* state, int* order) {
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
    if (slot < 0 || by_id[slot] >= 0) own = false;
    else by_id[slot] = i;
  }
  if (own)
    for (int i = 0; i < count; ++i) order[i] = by_id[i];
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
  if (state->frame_type == 0xC2) transform_progressive(state);
  else jpeg_fill_unreached(state);
  state->scan_active = false;

  int32_t fw = state->frame_width, fh = state->frame_height;
  state->pixmap.requested = int64_t(fw) * fh;
  uint32_t* pixels = pixmap_reserve(&state->pixmap);
  if (!pixels) return STATUS_NO_MEMORY;
  state->pixels = pixels;

  int count = state->component_count;
  int order[4];
  channel_order(state, order);
  const uint8_t kind = state->colour_kind;

#pragma omp parallel
  {
    std::vector<uint8_t> rows(size_t(fw) * 4 * 3);
#pragma omp for schedule(static)
    for (int32_t y = 0; y < fh; ++y) {
      const uint8_t* chan[4] = {nullptr, nullptr, nullptr, nullptr};
      for (int i = 0; i < count; ++i) {
        const JpegComponent* c = &state->components[i];
        int64_t stride = int64_t(c->plane_blocks_x) * 8;
        Tap v = tap_for(y, c->v_ratio, 8 * c->rows);
        const uint8_t* ra = c->plane + v.a * stride;
        const uint8_t* rb = c->plane + v.b * stride;
        uint8_t* out = rows.data() + size_t(i) * fw * 3;
        if (c->h_ratio == 1 && v.wb == 0) {
          chan[i] = ra;
          continue;
        }
        uint8_t* ha = out + fw;
        uint8_t* hb = out + 2 * size_t(fw);
        if (c->h_ratio == 1) {
          std::memcpy(ha, ra, size_t(fw));
          std::memcpy(hb, rb, size_t(fw));
        } else {
          upsample_row(ra, 8 * c->cols, c->h_ratio, ha, fw);
          if (v.wb) upsample_row(rb, 8 * c->cols, c->h_ratio, hb, fw);
        }
        if (v.wb == 0) {
          chan[i] = ha;
          continue;
        }
        for (int32_t x = 0; x < fw; ++x)
          out[x] = uint8_t((v.wa * ha[x] + v.wb * hb[x] + v.round) >> v.shift);
        chan[i] = out;
      }
      uint32_t* line = pixels + int64_t(y) * fw;
      const uint8_t* c0 = chan[order[0]];
      const uint8_t* c1 = chan[order[1]];
      const uint8_t* c2 = chan[order[2]];
      const uint8_t* c3 = chan[order[3]];
      switch (kind) {
        case kJpegGrey:
          for (int32_t x = 0; x < fw; ++x) line[x] = 0xFF000000u | uint32_t(c0[x]) * 0x010101u;
          break;
        case kJpegRgb:
          for (int32_t x = 0; x < fw; ++x)
            line[x] = 0xFF000000u | uint32_t(c0[x]) << 16 | uint32_t(c1[x]) << 8 | c2[x];
          break;
        case kJpegYcck:
          for (int32_t x = 0; x < fw; ++x) line[x] = ycck_pixel(c0[x], c1[x], c2[x], c3[x]);
          break;
        case kJpegCmyk:
          for (int32_t x = 0; x < fw; ++x) {
            uint32_t k = c3[x];
            line[x] = 0xFF000000u | ((c0[x] * k + 255) >> 8) << 16 |
                      ((c1[x] * k + 255) >> 8) << 8 | ((c2[x] * k + 255) >> 8);
          }
          break;
        default:
          for (int32_t x = 0; x < fw; ++x) line[x] = ycc_pixel(c0[x], c1[x], c2[x]);
          break;
      }
    }
  }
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
