// Alpha reductions: the share of each output pixel is counted in 1/65536 source pixel; the sum
// of alpha over the share is divided by the share with 5 or 16 bits of headroom.
#include "renderer/alpha_reduce.h"

#include "renderer/parallel_parts.h"

namespace {

using U = uint64_t;

// The mean alpha of sum s over coverage e (1/65536 pixel); `current` when e is below 32.
U mean_alpha(U s, U e, U current) {
  if (e < 0x200000) {
    // The 2048 and the division by 32 together scale by 65536. Two pixels of alpha 32768 give s =
    // 65536 and e = 131072, so (65536 x 2048 - 1) / 4096 = 32767.
    if (e < 32) return current;
    // Below 32 the masked sum is 0, and the - 1 in the next line would wrap to a huge unsigned
    // value. The test on 65536 further down guards the long form in the same way.
    if (s < 32) return 0;
    return ((s & ~U{31}) * 2048 - 1) / (e / 32);
  }
  if (s < 65536) return 0;
  return ((s & ~U{0xFFFF}) - 1) / (e >> 16);
}

void reduce_line(Pixel16* line, U a, U n, U step) {
  if (n == 0 || n >= a) return;
  // Works like a line-drawing error term: f holds the share of the cut pixel, in n-ths, that
  // belongs to the current output. For a = 5 and n = 2, output 0 takes 2 pixels and half of the
  // third, output 1 the other half and 2 pixels.
  const U q = a / n, rem = a % n;
  U f = n, e = 0, carried = 0, read = 0, current = line[0].a;
  for (U k = 0; k < n; ++k) {
    f += rem;
    // When f stays below n, the part carried over already stands for one of the q pixels. If n
    // divides a, the cut pixel has share 0 and is carried whole.
    const U whole = f >= n ? q : q - 1;
    U s = carried;
    for (U i = 0; i < whole; ++i, ++read) {
      current = line[read * step].a;
      s += current;
    }
    e += whole * 65536;
    if (f >= n) f -= n;
    U m = 0;
    // The last output ends exactly at the end of the line, so reading a cut pixel there would run
    // past it.
    if (k + 1 < n) {
      const U o = line[read * step].a;
      ++read;
      m = f * 65536 / n;
      e += m;
      s += f * o / n;
      // The rest is found by subtraction so that rounding loses no alpha: 65535 cut in half gives
      // 32767 here and 32768 to the next output.
      carried = o - f * o / n;
    }
    line[k * step].a = static_cast<uint16_t>(mean_alpha(s, e, current));
    e = 65536 - m;
  }
}

}  // namespace

void alpha_reduce_rows(Pixel16* pixels, int64_t width, int64_t rows, int64_t new_width) {
  if (new_width < 1 || new_width >= width) return;
  for (int64_t y = 0; y < rows; ++y) {
    Pixel16* row = pixels + y * width;
    reduce_line(row, static_cast<U>(width), static_cast<U>(new_width), 1);
    // Row 0 is already in place. Later rows move toward the start in rising order, so no row still
    // to be reduced is overwritten.
    if (y > 0)
      for (int64_t x = 0; x < new_width; ++x) pixels[y * new_width + x].a = row[x].a;
  }
}

void alpha_reduce_columns(Pixel16* pixels, int64_t columns, int64_t height, int64_t new_height, int64_t stride) {
  if (new_height < 1 || new_height >= height) return;
  for (int64_t x = 0; x < columns; ++x)
    reduce_line(pixels + x, static_cast<U>(height), static_cast<U>(new_height), static_cast<U>(stride));
}

void alpha_reduce_columns_part(const AlphaColumnReduce* record, int32_t thread, int32_t threads) {
  // The end of one share is computed like the start of the next, so the shares meet without gap or
  // overlap: 100 columns over 3 threads split at 33 and 66.
  const uint64_t first = uint64_t{record->width} * thread / threads;
  const uint64_t end = uint64_t{record->width} * (thread + 1) / threads;
  if (end > first)
    alpha_reduce_columns(record->pixels + first, static_cast<int64_t>(end - first), record->height,
                         record->new_height, record->width);
}

void alpha_reduce_height(Pixel16* pixels, int64_t width, int64_t height, int64_t new_height) {
  if (new_height < 1 || new_height >= height) return;
  const int32_t threads = height > 63 ? renderer_threads(width >> 6) : 0;
  if (threads < 2) {
    alpha_reduce_columns(pixels, width, height, new_height, width);
    return;
  }
  const AlphaColumnReduce record{pixels, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                 static_cast<uint32_t>(new_height)};
  parts_run(threads, alpha_reduce_columns_part, &record);
}
