// Finishing a decoded JPEG picture: progressive coefficients are dequantised and transformed,
// blocks a cut-off sequential scan never reached take the last DC level, subsampled components
// are interpolated to every pixel and the components are converted to 0xAARRGGBB words.
#include <cstring>
#include <vector>

#include "codecs/codec_bands.h"
#include "codecs/jpeg_idct.h"
#include "codecs/jpeg_rows.h"
#include "codecs/jpeg_state.h"
#include "foundation/band_loop.h"

namespace {

inline uint8_t clamp255(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Dequantises one block of stored coefficients (zig-zag order, like quant), transforms it,
// writes its samples and leaves the block cleared for the next picture. Only the non-zero
// coefficients are visited: most of a block's are zero.
void transform_block(JpegComponent* c, const int32_t* quant, int32_t col, int32_t row,
                     int16_t* coef) {
  alignas(32) int32_t block[64] = {};
  uint32_t magnitude = 0;
  const uint64_t nonzero = jpeg_coef_nonzero(coef);
  for (uint64_t left = nonzero; left; left &= left - 1) {
    const int k = __builtin_ctzll(left);
    // Stored values have 16 bits and quantisers 16 unsigned bits, so the product fits.
    int32_t v = int32_t(coef[k]) * quant[k];
    block[kJpegZigzag[k]] = v;
    magnitude |= v < 0 ? 0u - uint32_t(v) : uint32_t(v);
  }
  // Halves of the block that hold only zeros are not written again.
  if (nonzero & 0xFFFFFFFFu) std::memset(coef, 0, 32 * sizeof(int16_t));
  if (nonzero >> 32) std::memset(coef + 32, 0, 32 * sizeof(int16_t));
  int64_t stride = int64_t(c->plane_blocks_x) * 8;
  // A block without AC coefficients takes the transform's shortcut for a lone first one.
  jpeg_idct_write(block, magnitude, nonzero <= 1,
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
  state->coef_zero = true;
}

const JpegRowKernels& kRowKernels = jpeg_row_kernels_best();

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

// Row y of component c interpolated to every pixel: the rows above and below mixed by the
// vertical tap, each interpolated across first.
const uint8_t* jpeg_upsample(const JpegComponent* c, RowCache* cache, int32_t y, int32_t width) {
  const JpegTap v = jpeg_tap_for(y, c->v_ratio, 8 * c->rows);
  const uint8_t* a = row_fetch(c, cache, v.a, v.b, width);
  if (v.wb == 0) return a;
  const uint8_t* b = row_fetch(c, cache, v.b, v.a, width);
  uint8_t* out = cache->data[1] + width;
  kRowKernels.blend(a, b, v, out, width);
  return out;
}

}  // namespace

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

void jpeg_fill_unreached(JpegState* state) {
  if (!state->scan_active || state->frame_type == 0xC2) return;
  for (int64_t u = state->scan_done; u < state->scan_units; ++u) {
    for (int i = 0; i < state->scan_count; ++i) {
      JpegComponent* c = state->scan_components[i];
      int32_t level = int32_t(int64_t(c->dc_pred) * state->quant[c->quant_table][0] / 8);
      uint8_t sample = clamp255(level + 128);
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
  if (state->planes_only) return STATUS_OK;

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
