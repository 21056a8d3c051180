// Colour conversion and chroma averaging for the JPEG encoder, with 10-bit fixed-point factors
// rounded to the nearest level: Y = (306 R + 601 G + 117 B + 512) >> 10,
// Cb = ((512 B - 173 R - 339 G + 512) >> 10) + 128 and Cr = ((512 R - 429 G - 83 B + 512) >> 10)
// + 128, each limited to 0..255. The factors of each sum add up to 1024 (or 0), so a grey pixel
// gives its own level as Y. The row loops are built for any x86-64 and again for AVX2.
#include "codecs/jpeg_planes.h"

#include "codecs/jpeg_idct.h"
#include "foundation/cpu_features.h"

namespace {

#define TAMLO_INLINE __attribute__((always_inline)) inline

TAMLO_INLINE int32_t byte_of(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
TAMLO_INLINE int32_t red(uint32_t p) { return int32_t(p >> 16 & 255); }
TAMLO_INLINE int32_t green(uint32_t p) { return int32_t(p >> 8 & 255); }
TAMLO_INLINE int32_t blue(uint32_t p) { return int32_t(p & 255); }
TAMLO_INLINE int32_t cb_of(uint32_t p) {
  return byte_of(((512 * blue(p) - 173 * red(p) - 339 * green(p) + 512) >> 10) + 128);
}
TAMLO_INLINE int32_t cr_of(uint32_t p) {
  return byte_of(((512 * red(p) - 429 * green(p) - 83 * blue(p) + 512) >> 10) + 128);
}

TAMLO_INLINE void luma_body(const uint32_t* row, int32_t width, uint8_t* out) {
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t p = row[x];
    out[x] = uint8_t(byte_of((306 * red(p) + 601 * green(p) + 117 * blue(p) + 512) >> 10));
  }
}

// count chroma samples from kCols pixels across and kRows rows (row1 is the second row).
template <int kCols, int kRows>
TAMLO_INLINE void chroma_run(const uint32_t* row0, const uint32_t* row1, int32_t count,
                             uint8_t* cb, uint8_t* cr) {
  for (int32_t i = 0; i < count; ++i) {
    int32_t cb_rows[kRows], cr_rows[kRows];
    for (int j = 0; j < kRows; ++j) {
      const uint32_t* row = j ? row1 : row0;
      const uint32_t a = row[kCols * i];
      cb_rows[j] = cb_of(a);
      cr_rows[j] = cr_of(a);
      if (kCols == 2) {
        const uint32_t b = row[kCols * i + 1];
        cb_rows[j] = (cb_rows[j] + cb_of(b)) >> 1;
        cr_rows[j] = (cr_rows[j] + cr_of(b)) >> 1;
      }
    }
    cb[i] = uint8_t(kRows == 2 ? (cb_rows[0] + cb_rows[1]) >> 1 : cb_rows[0]);
    cr[i] = uint8_t(kRows == 2 ? (cr_rows[0] + cr_rows[1]) >> 1 : cr_rows[0]);
  }
}

TAMLO_INLINE void chroma_body(const uint32_t* row0, const uint32_t* row1, int32_t cols,
                              int32_t count, uint8_t* cb, uint8_t* cr) {
  if (cols == 2 && row1)
    chroma_run<2, 2>(row0, row1, count, cb, cr);
  else if (cols == 2)
    chroma_run<2, 1>(row0, row1, count, cb, cr);
  else if (row1)
    chroma_run<1, 2>(row0, row1, count, cb, cr);
  else
    chroma_run<1, 1>(row0, row1, count, cb, cr);
}

struct RowKernels {
  void (*luma)(const uint32_t* row, int32_t width, uint8_t* out);
  void (*chroma)(const uint32_t* row0, const uint32_t* row1, int32_t cols, int32_t count,
                 uint8_t* cb, uint8_t* cr);
};

#define TAMLO_ROW_KERNELS(name, target)                                                   \
  target void name##_luma(const uint32_t* row, int32_t width, uint8_t* out) {  \
    luma_body(row, width, out);                                               \
  }                                                                                       \
  target void name##_chroma(const uint32_t* row0, const uint32_t* row1, int32_t cols,     \
                            int32_t count, uint8_t* cb, uint8_t* cr) {                    \
    chroma_body(row0, row1, cols, count, cb, cr);                                         \
  }
TAMLO_ROW_KERNELS(plain, )
TAMLO_ROW_KERNELS(avx2, __attribute__((target("avx2"))))
#undef TAMLO_ROW_KERNELS

const RowKernels kRowKernels =
    cpu_has_avx2() ? RowKernels{avx2_luma, avx2_chroma} : RowKernels{plain_luma, plain_chroma};

// Repeats the sample before position from up to the end of the row.
void pad_row(uint8_t* row, int32_t from, int32_t end) {
  for (int32_t x = from; x < end; ++x) row[x] = row[from - 1];
}

}  // namespace

namespace {

// Luma row y of the plane, into out.
void luma_row(const uint32_t* pixels, int32_t width, int32_t height, const JpegEncodePlane& y_plane,
              int32_t y, uint8_t* out) {
  // Rows below the picture repeat its last row.
  const int32_t sy = y < height ? y : height - 1;
  kRowKernels.luma(pixels + int64_t(sy) * width, width, out);
  pad_row(out, width, y_plane.width);
}

// Chroma row cy of the planes, into cb and cr.
void chroma_row(const uint32_t* pixels, int32_t width, int32_t height, int32_t h_ratio, int32_t v_ratio,
                const JpegEncodePlane& cb_plane, int32_t cy, uint8_t* cb, uint8_t* cr) {
  // Chroma samples inside the picture, and those of them made from two whole columns.
  const int32_t cw = (width + h_ratio - 1) / h_ratio, ch = (height + v_ratio - 1) / v_ratio;
  const int32_t pairs = h_ratio == 2 ? width / 2 : 0;
  const int32_t sy = cy < ch ? cy : ch - 1;
  const uint32_t* row0 = pixels + int64_t(sy) * v_ratio * width;
  const uint32_t* row1 = v_ratio == 2 && 2 * sy + 1 < height ? row0 + width : nullptr;
  if (h_ratio == 2) {
    kRowKernels.chroma(row0, row1, 2, pairs, cb, cr);
    if (pairs < cw)  // the odd last column
      kRowKernels.chroma(row0 + 2 * pairs, row1 ? row1 + 2 * pairs : nullptr, 1, 1, cb + pairs, cr + pairs);
  } else {
    kRowKernels.chroma(row0, row1, 1, cw, cb, cr);
  }
  pad_row(cb, cw, cb_plane.width);
  pad_row(cr, cw, cb_plane.width);
}

}  // namespace

void jpeg_fill_plane_rows(const uint32_t* pixels, int32_t width, int32_t height, bool grey,
                          int32_t h_ratio, int32_t v_ratio, int32_t first, int32_t end,
                          JpegEncodePlane* planes) {
  for (int32_t y = first; y < end; ++y)
    luma_row(pixels, width, height, planes[0], y, planes[0].samples + int64_t(y - first) * planes[0].width);
  if (grey) return;
  for (int32_t cy = first / v_ratio; cy < end / v_ratio; ++cy) {
    const int64_t at = int64_t(cy - first / v_ratio) * planes[1].width;
    chroma_row(pixels, width, height, h_ratio, v_ratio, planes[1], cy, planes[1].samples + at,
               planes[2].samples + at);
  }
}
