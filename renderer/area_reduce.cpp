// Area reductions. One walk distributes the source pixels over the output pixels (whole pixels
// and one cut pixel between neighbours); the pixel forms decide what a share adds and how an
// output pixel is made from its sums.
#include "renderer/area_reduce.h"

#include "renderer/parallel_parts.h"

namespace {

using U = uint64_t;

// 32-bit pixels: shares in 1/256 pixel. Sums hold share x alpha and share x alpha x colour
// squared, so a transparent pixel adds area but neither alpha nor colour.
struct Form32 {
  using Pixel = uint32_t;
  static constexpr U kWhole = 256;
  struct Sums {
    U area, alpha, colour[3];
  };
  static void add(Sums& s, const uint32_t& p, U share) {
    const U a = p >> 24;
    s.area += share;
    if (!a) return;
    s.alpha += share * a;
    for (int k = 0; k < 3; ++k) {
      const U c = (p >> (8 * k)) & 255;
      s.colour[k] += share * a * c * c;
    }
  }
  // The whole pixel less the share counted here goes on to the next output.
  static U cut_share(U t, U m) { return (t * kWhole) / m; }
  static void split(Sums& here, Sums& next, const uint32_t& p, U t, U m) {
    const U w = cut_share(t, m);
    add(here, p, w);
    next = Sums{};
    add(next, p, kWhole - w);
  }
  static void make(uint32_t& out, const Sums& s) {
    if (s.alpha == 0) {
      out = 0x0000FFFF;
      return;
    }
    const uint8_t* T = sqrt_table();
    uint32_t word = static_cast<uint32_t>((s.alpha + s.area / 2) / s.area) << 24;
    for (int k = 0; k < 3; ++k) word |= uint32_t{T[s.colour[k] / s.alpha]} << (8 * k);
    out = word;
  }
};

// Pixel16: shares in 1/65536 pixel; each colour counts in proportion to its alpha.
struct Form16 {
  using Pixel = Pixel16;
  static constexpr U kWhole = 65536;
  struct Sums {
    U area, alpha, colour[3];
  };
  static void add_whole(Sums& s, const Pixel16& p) {
    s.area += kWhole;
    if (!p.a) return;
    s.alpha += p.a;
    s.colour[0] += (U{p.a} * p.r) >> 16;
    s.colour[1] += (U{p.a} * p.g) >> 16;
    s.colour[2] += (U{p.a} * p.b) >> 16;
  }
  static void add(Sums& s, const Pixel16& p, U share) {
    (void)share;
    add_whole(s, p);
  }
  static void split(Sums& here, Sums& next, const Pixel16& p, U t, U m) {
    const U w = (t * kWhole) / m;
    here.area += w;
    next = Sums{};
    next.area = kWhole - w;
    if (!p.a) return;
    const U e = (t * p.a) / m, rest = p.a - e;
    here.alpha += e;
    next.alpha = rest;
    const U c[3] = {p.r, p.g, p.b};
    for (int k = 0; k < 3; ++k) {
      here.colour[k] += (e * c[k]) >> 16;
      next.colour[k] = (rest * c[k]) >> 16;
    }
  }
  static void make(Pixel16& out, Sums s) {
    while (s.area > 0xFFFFFF) shift(s, 4);
    while (s.area > 0x1FFFFF) shift(s, 1);
    const U area = s.area >> 5, alpha = s.alpha >> 5;
    if (alpha == 0) {
      out.a = 0;
      return;
    }
    out.a = static_cast<uint16_t>((alpha * 65536 - 1) / area);
    uint16_t* words[3] = {&out.r, &out.g, &out.b};
    for (int k = 0; k < 3; ++k) {
      const U sum = s.colour[k] >> 5;
      *words[k] = sum ? static_cast<uint16_t>((sum * 65536 - 1) / alpha) : 0;
    }
  }
  static void shift(Sums& s, int bits) {
    s.area >>= bits;
    s.alpha >>= bits;
    for (U& c : s.colour) c >>= bits;
  }
};

// Reduces one line of n pixels, `step` apart, to m pixels written from `out` on (also `step`
// apart). Each output is made only after every pixel it reads was read, and the callers' output
// k never lies beyond a pixel still to be read, so a line is reduced in place.
template <typename Form>
void reduce_line(typename Form::Pixel* line, typename Form::Pixel* out, U n, U m, U step) {
  if (m == 0 || m >= n) return;
  const U q = n / m, r = n % m;
  U t = m, read = 0;
  typename Form::Sums carried{};
  for (U k = 0; k < m; ++k) {
    t += r;
    U whole = q - 1;
    if (t >= m) {
      t -= m;
      whole = q;
    }
    typename Form::Sums sums = carried;
    for (U i = 0; i < whole; ++i, ++read) Form::add(sums, line[read * step], Form::kWhole);
    if (k + 1 < m) {
      Form::split(sums, carried, line[read * step], t, m);
      ++read;
    }
    Form::make(out[k * step], sums);
  }
}

template <typename Form>
void reduce_rows(typename Form::Pixel* pixels, int64_t n, int64_t rows, int64_t m) {
  if (m < 1 || m >= n) return;
  for (int64_t y = 0; y < rows; ++y)
    reduce_line<Form>(pixels + y * n, pixels + y * m, static_cast<U>(n), static_cast<U>(m), 1);
}

template <typename Form>
void reduce_columns(typename Form::Pixel* pixels, int64_t columns, int64_t n, int64_t m, int64_t stride) {
  if (m < 1 || m >= n) return;
  for (int64_t x = 0; x < columns; ++x)
    reduce_line<Form>(pixels + x, pixels + x, static_cast<U>(n), static_cast<U>(m), static_cast<U>(stride));
}

template <typename Form, typename Record>
void columns_part(const Record* record, int32_t thread, int32_t threads) {
  const uint32_t first = static_cast<uint32_t>(uint64_t{record->columns} * thread / threads);
  const uint32_t end = static_cast<uint32_t>(uint64_t{record->columns} * (thread + 1) / threads);
  if (end > first)
    reduce_columns<Form>(record->pixels + first, end - first, record->n, record->m, record->columns);
}

template <typename Form, typename Record>
void reduce_height(typename Form::Pixel* pixels, int64_t width, int64_t n, int64_t m,
                   void (*part)(const Record*, int32_t, int32_t)) {
  if (m < 1 || m >= n) return;
  const int32_t threads = n > 63 ? renderer_threads(width >> 6) : 0;
  if (threads < 2) {
    reduce_columns<Form>(pixels, width, n, m, width);
    return;
  }
  const Record record{pixels, static_cast<uint32_t>(width), static_cast<uint32_t>(n), static_cast<uint32_t>(m)};
  parts_run(threads, part, &record);
}

}  // namespace

void area_reduce_rows32(uint32_t* pixels, int64_t n, int64_t rows, int64_t m) {
  reduce_rows<Form32>(pixels, n, rows, m);
}
void area_reduce_columns32(uint32_t* pixels, int64_t columns, int64_t n, int64_t m, int64_t stride) {
  reduce_columns<Form32>(pixels, columns, n, m, stride);
}
void area_reduce_rows16(Pixel16* pixels, int64_t n, int64_t rows, int64_t m) {
  reduce_rows<Form16>(pixels, n, rows, m);
}
void area_reduce_columns16(Pixel16* pixels, int64_t columns, int64_t n, int64_t m, int64_t stride) {
  reduce_columns<Form16>(pixels, columns, n, m, stride);
}
void area_reduce_columns32_part(const ColumnReduce32* record, int32_t thread, int32_t threads) {
  columns_part<Form32>(record, thread, threads);
}
void area_reduce_columns16_part(const ColumnReduce16* record, int32_t thread, int32_t threads) {
  columns_part<Form16>(record, thread, threads);
}
void area_reduce_height32(uint32_t* pixels, int64_t width, int64_t n, int64_t m) {
  reduce_height<Form32>(pixels, width, n, m, area_reduce_columns32_part);
}
void area_reduce_height16(Pixel16* pixels, int64_t width, int64_t n, int64_t m) {
  reduce_height<Form16>(pixels, width, n, m, area_reduce_columns16_part);
}
