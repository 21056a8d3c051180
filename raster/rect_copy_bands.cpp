// Band-parallel rectangle copies.
#include "raster/rect_copy_bands.h"

#include <cstring>

#include "raster/flat_band_launch.h"

void rect_copy_bands(const uint32_t* source, uint32_t* destination, int32_t w, int32_t rows, int64_t source_stride,
                     int64_t destination_stride) {
  // A negative w must not get past here, since size_t(w) would turn it into a huge byte count.
  if (w < 1 || rows < 1) return;
  // Widened before multiplying: 65,536 by 65,536 words would overflow 32 bits.
  const int32_t threads = pixel_words_threads(int64_t(w) * rows);
  row_bands_run(threads, rows, [&](int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y)
      std::memcpy(destination + y * destination_stride, source + y * source_stride, size_t(w) * 4);
  });
}
