// Blend copy in all its forms.
#include "raster/blend_copy.h"

#include "foundation/handle_memory.h"
#include "image/run_coded_image.h"
#include "raster/block_rows.h"
#include "raster/flat_band_launch.h"
#include "raster/flatten.h"
#include "raster/pixel_rules.h"
#include "raster/run_walk.h"
#include "raster/square_root_table.h"

using namespace tamlo::rules;

namespace {

// Mixes source pixels into a destination by the low byte of a level, in plain form or, through a
// square-root table, on squared channels. The public functions choose the form and hand over to a
// few shared helpers, which drop empty jobs and level 0 and treat 255 as a copy. Contiguous pixels
// are split into bands that write separate ranges, whereas rectangles with gaps between rows go
// row by row. The run-coded form leaves its mixing to the run walker, and the flattened form first
// lays each source pixel on a background colour.
void copy_words(uint32_t* destination, const uint32_t* source, int64_t count) {
  pixel_bands_run(count, [&](int64_t begin, int64_t end) {
    mem_copy_words(source + begin, destination + begin, static_cast<uint64_t>(end - begin));
  });
}

// Blend copy of n words at a level of 1 ... 254. A source word equal to its destination word,
// or a pair of transparent words, leaves the destination as it is; the plain form runs in
// blocks (block_rows.h).
void blend_row(uint32_t* destination, const uint32_t* source, int32_t level, int64_t n, const uint8_t* table) {
  if (!table) {
    block_rows().blend_copy(destination, source, level + 1, n);
    return;
  }
  // The depth is level + 1, so it runs from 2 to 255 here and a shift by 8 can replace a division.
  BlendCopy rule{level + 1, table};
  for (int64_t i = 0; i < n; ++i) {
    uint32_t d = destination[i], s = source[i];
    if (s == d || ((s | d) >> 24) == 0) continue;
    destination[i] = rule.pixel(d, s);
  }
}

void blend_words(uint32_t* destination, const uint32_t* source, int32_t level, int64_t count, const uint8_t* table) {
  int32_t l = level & 0xFF;
  if (count <= 0 || l == 0) return;
  if (l == 255) {
    copy_words(destination, source, count);
    return;
  }
  pixel_bands_run(count, [&](int64_t begin, int64_t end) {
    blend_row(destination + begin, source + begin, l, end - begin, table);
  });
}

void blend_rect(const uint32_t* source, uint32_t* destination, int32_t level, int32_t width, int32_t height,
                int32_t source_stride, int32_t destination_stride, bool light) {
  int32_t l = level & 0xFF;
  if (width <= 0 || height <= 0 || l == 0) return;
  const uint8_t* table = light ? sqrt_table() : nullptr;
  // Without gaps between rows the rectangle is one run of words, which can be split into bands
  // regardless of row borders.
  if (source_stride == width && destination_stride == width) {
    blend_words(destination, source, l, static_cast<int64_t>(width) * height, table);
    return;
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* s = source + static_cast<int64_t>(y) * source_stride;
    uint32_t* d = destination + static_cast<int64_t>(y) * destination_stride;
    // blend_row takes only levels 1 to 254, so a full copy has to be handled here for rows with
    // gaps.
    if (l == 255) {
      mem_copy_words(s, d, static_cast<uint64_t>(width));
    } else {
      blend_row(d, s, l, width, table);
    }
  }
}

// The source flattened onto the background, per channel, as bytes or as squares.
struct FlatSource {
  int r, g, b;
};

// An alpha of 0 gives the background whatever the lower bytes hold. Otherwise the background's
// share is 256 - alpha: source 200 at alpha 128 over 100 gives 150, or 25000 as a square (40000 -
// 15000).
template <bool kLight>
FlatSource flattened_source(uint32_t s, uint32_t background) {
  auto sq = [](int c) { return kLight ? c * c : c; };
  uint32_t a = alpha_of(s);
  if (a == 0) return {sq(red_of(background)), sq(green_of(background)), sq(blue_of(background))};
  // Opaque pixels need their own case, because k would be 1 and would let some background through:
  // 200 over 100 would come out as 199.
  if (a == 255) return {sq(red_of(s)), sq(green_of(s)), sq(blue_of(s))};
  int k = 256 - static_cast<int>(a);
  auto one = [&](int sc, int bc) { return sq(sc) + (((sq(bc) - sq(sc)) * k) >> 8); };
  return {one(red_of(s), red_of(background)), one(green_of(s), green_of(background)),
          one(blue_of(s), blue_of(background))};
}

template <bool kLight>
void blend_flattened_words(uint32_t* destination, const uint32_t* source, uint32_t background, int32_t level,
                           int64_t count) {
  int32_t l = level & 0xFF;
  if (count <= 0 || l == 0) return;
  if (l == 255) {
    // At full level no mix is needed: the source is copied first and then flattened in place, so
    // the order matters.
    copy_words(destination, source, count);
    if (kLight) {
      flatten_on_colour_gamma(destination, background, count);
    } else {
      flatten_on_colour(destination, background, count);
    }
    return;
  }
  const int depth = l + 1;
  const uint8_t* t = kLight ? sqrt_table() : nullptr;
  pixel_bands_run(count, [&](int64_t begin, int64_t end) {
    // Repeated neighbouring source words reuse the last flattened colour. Every band starts its
    // own cache from its first word, so bands share no changing state, but a band must hold at
    // least one word.
    uint32_t last = source[begin];
    FlatSource flat = flattened_source<kLight>(last, background);
    for (int64_t i = begin; i < end; ++i) {
      uint32_t s = source[i];
      if (s != last) {
        last = s;
        flat = flattened_source<kLight>(s, background);
      }
      uint32_t d = destination[i];
      // A transparent destination has no colour to move; changing its colour bytes would turn
      // it into a palette reference.
      if (alpha_of(d) == 0) continue;
      auto one = [&](int c, int fc) {
        // In the light form flat already holds squares, so only the destination channel is squared
        // before mixing, and the table turns the result back into a byte. With depth 128, a
        // channel of 100 and a flat square of 40000, the index is 10000 + 15000 = 25000.
        if (kLight) return static_cast<int>(t[c * c + ((depth * (fc - c * c)) >> 8)]);
        return c + ((depth * (fc - c)) >> 8);
      };
      destination[i] = pack(alpha_of(d), one(red_of(d), flat.r), one(green_of(d), flat.g), one(blue_of(d), flat.b));
    }
  });
}

}  // namespace

void blend_copy(uint32_t* destination, const uint32_t* source, int32_t level, int64_t count) {
  blend_words(destination, source, level, count, nullptr);
}

void blend_copy_gamma(uint32_t* destination, const uint32_t* source, int32_t level, int64_t count) {
  // The check is repeated here because sqrt_table() is evaluated before blend_words can make its
  // own.
  if (count <= 0 || (level & 0xFF) == 0) return;
  blend_words(destination, source, level, count, sqrt_table());
}

// The first picture is the destination and is changed in place. A full level copies the runs
// instead of walking both pictures, and runs_copy takes its source first.
void runs_blend_copy(uint32_t* first, const uint32_t* second, int32_t level, int32_t width, int32_t height) {
  int32_t l = level & 0xFF;
  if (width <= 0 || height <= 0 || l == 0) return;
  if (l == 255) {
    runs_copy(second, first, width, height);
    return;
  }
  tamlo::walk::runs_walk(first, second, width, height, BlendCopy{l + 1});
}

// Unlike the other forms, the rectangle forms take the source before the destination. Strides
// count pixels, not bytes.
void blend_copy_rect(const uint32_t* source, uint32_t* destination, int32_t level, int32_t width, int32_t height,
                     int32_t source_stride, int32_t destination_stride) {
  blend_rect(source, destination, level, width, height, source_stride, destination_stride, false);
}

void blend_copy_rect_gamma(const uint32_t* source, uint32_t* destination, int32_t level, int32_t width,
                           int32_t height, int32_t source_stride, int32_t destination_stride) {
  blend_rect(source, destination, level, width, height, source_stride, destination_stride, true);
}

void blend_flattened(uint32_t* destination, const uint32_t* source, uint32_t background, int32_t level,
                     int64_t count) {
  blend_flattened_words<false>(destination, source, background, level, count);
}

void blend_flattened_gamma(uint32_t* destination, const uint32_t* source, uint32_t background, int32_t level,
                           int64_t count) {
  blend_flattened_words<true>(destination, source, background, level, count);
}
