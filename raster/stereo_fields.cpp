// Stereoscopic and field combination of two pictures, field rows, column and checker interleaves.
#include "raster/stereo_fields.h"

#include <algorithm>
#include <vector>

#include "foundation/handle_memory.h"
#include "image/run_coded_image.h"
#include "image/run_rows.h"
#include "raster/blend_copy.h"
#include "raster/halving.h"
#include "raster/pixel_rules.h"
#include "raster/raw_compositing.h"
#include "raster/run_walk.h"
#include "raster/runs_colour_blends.h"
#include "raster/runs_compositing.h"
#include "raster/square_table.h"

using namespace tamlo::rules;
using tamlo::walk::copy_stored_row;
using tamlo::walk::put_item;

namespace {

// Combines two pictures of one size in two field_convert calls that share a buffer. The first call
// fills the buffer from one picture: halved in width or height, packed to alternate rows, or
// copied whole. The second merges the buffer into the other picture in place, and some modes
// rewrite the buffer on the way. Run-coded rows carry count and repeat words, so they are read
// item by item or written out in full before single rows or columns change.
constexpr uint32_t kOpaqueBlack = 0xFF000000;

uint32_t* row_at(uint32_t* picture, int32_t width, int64_t y) { return picture + y * width; }

void copy_picture(const uint32_t* from, uint32_t* to, int32_t width, int32_t height, bool raw) {
  if (raw) {
    mem_copy_words(from, to, uint64_t(width) * uint64_t(height));
  } else {
    runs_copy(from, to, width, height);
  }
}

// Writes every row under a repeat word out as a copy of the stored row it repeats.
void resolve_repeats(uint32_t* picture, int32_t width, int32_t height) {
  const uint32_t* stored = picture;
  run_rows_walk(
      picture, width, height,
      [&](uint32_t* row) {
        stored = row;
        return true;
      },
      [&](uint32_t* row, int32_t k) {
        // (row - picture) / width is the row's own index, which clips a repeat reaching past the
        // picture: with height 5, a repeat of 4 at row 3 writes rows 3 and 4 and stops. At i = 0
        // the repeat word itself is overwritten.
        for (int32_t i = 0; i < k && (row - picture) / width + i < height; ++i)
          copy_stored_row(stored, row + int64_t(i) * width, width);
      });
}

// ---------------------------------------------------------------------------------------------
// Anaglyphs

// Sets the channels outside `keep` (a mask of colour bytes) to 255 in every word with alpha.
uint32_t open_channels(uint32_t p, uint32_t keep) { return alpha_of(p) != 0 ? p | (0xFFFFFF & ~keep) : p; }

void anaglyph(uint32_t* picture, uint32_t* buffer, int32_t width, int32_t height, uint32_t mode) {
  uint32_t buffer_keeps = 0xFF0000;  // red / cyan
  if ((mode & kFieldModeMask) == kFieldAnaglyphAmberBlue) buffer_keeps = 0xFFFF00;
  if ((mode & kFieldModeMask) == kFieldAnaglyphGreenMagenta) buffer_keeps = 0x00FF00;
  // The complement gives each colour channel to one picture. For red / cyan, a buffer word
  // 0xFF102030 opens to 0xFF10FFFF and a picture word 0xFF405060 to 0xFFFF5060, so where both have
  // alpha one side of the combine is 255.
  const uint32_t picture_keeps = 0xFFFFFF & ~buffer_keeps;
  const bool difference = mode & kFieldKeepAlpha;
  if (mode & kFieldRaw) {
    const int64_t n = int64_t(width) * height;
    for (int64_t i = 0; i < n; ++i) {
      buffer[i] = open_channels(buffer[i], buffer_keeps);
      picture[i] = open_channels(picture[i], picture_keeps);
    }
    if (difference) {
      raw_difference(picture, buffer, n);
    } else {
      raw_subtract(picture, buffer, n);
    }
    return;
  }
  run_pixels_rewrite(buffer, width, height, [&](uint32_t p) { return open_channels(p, buffer_keeps); });
  run_pixels_rewrite(picture, width, height, [&](uint32_t p) { return open_channels(p, picture_keeps); });
  if (difference) {
    runs_difference(picture, buffer, width, height);
  } else {
    runs_subtract(picture, buffer, width, height);
  }
}

// ---------------------------------------------------------------------------------------------
// Side by side

// The pair rule of the side-by-side halving: the plain opaque average, or with transparency
// the alpha pair rule whose different alphas mix by the square table.
struct SideBySidePair {
  bool keep_alpha;
  const uint8_t* t;

  uint32_t operator()(uint32_t f, uint32_t s) const {
    // The floor of (a + b) / 2 without forming the sum: 7 and 5 give 3 + 2 + 1 = 6, 7 and 4 give 3
    // + 2 + 0 = 5.
    const auto floor_average = [](int a, int b) { return (a >> 1) + (b >> 1) + (a & b & 1); };
    if (!keep_alpha) return map_channels(f, s, 255, floor_average);
    const uint32_t fa = alpha_of(f), sa = alpha_of(s);
    if (fa == 0 && sa == 0) return kPixelTransparent;
    // A lone visible pixel keeps its colour at about half its alpha. The + 1 keeps it visible:
    // alpha 1 gives 0 + 1 = 1, and 255 gives 127 + 1 = 128.
    if (fa == 0) return with_alpha(s, (sa >> 1) + 1);
    if (sa == 0) return with_alpha(f, (fa >> 1) + 1);
    if (fa == sa) return map_channels(f, s, fa, floor_average);
    // Both alphas are nonzero and different here, so their sum is at least 3 and m, a divisor
    // below, at least 1.
    const uint32_t m = (fa + sa) >> 1;
    if (same_colour(f, s)) return with_alpha(f, m);
    const int w = int(fa * 128 / m);
    return map_channels(f, s, m, [&](int a, int b) {
      const int d = a - b;
      return clamp_byte(b + square_product(t, w, d));
    });
  }
};

// The row's pixels and, per pixel, the start of the item that holds it.
void read_row(const uint32_t* row, int32_t width, std::vector<uint32_t>* pixels, std::vector<int32_t>* items) {
  int32_t x = 0;
  while (x < width) {
    const uint32_t w = row[x];
    // A count word w stands for w + 1 pixels, so a count of 2 fills three columns; the clip keeps
    // the writes inside both vectors.
    const int32_t n = word_is_count(w) ? std::min<int32_t>(int32_t(w) + 1, width - x) : 1;
    const uint32_t v = word_is_count(w) ? row[x + 1] : w;
    for (int32_t i = 0; i < n; ++i) {
      (*pixels)[x + i] = v;
      (*items)[x + i] = x;
    }
    x += n;
  }
}

// The first width / 2 pixels of the halved row: a pair inside one item keeps the item's pixel.
void halve_pairs(const std::vector<uint32_t>& pixels, const std::vector<int32_t>& items, int32_t g,
                 const SideBySidePair& pair, std::vector<uint32_t>* out) {
  out->clear();
  for (int32_t k = 0; k < g; ++k) {
    const int32_t a = 2 * k, b = a + 1;
    // The item test also changes the result: without keep_alpha, pair() would make two pixels of a
    // transparent run opaque, while this leaves them transparent. Equal neighbours held as
    // separate literals do go through pair().
    out->push_back(items[a] == items[b] ? pixels[a] : pair(pixels[a], pixels[b]));
  }
}

// Writes pixels as items from column x of a row, equal neighbours joined into runs.
int32_t put_pixels(uint32_t* row, int32_t x, const std::vector<uint32_t>& pixels) {
  size_t i = 0;
  while (i < pixels.size()) {
    size_t j = i + 1;
    while (j < pixels.size() && pixels[j] == pixels[i]) ++j;
    put_item(row + x, int(j - i), pixels[i]);
    x += int32_t(j - i);
    i = j;
  }
  return x;
}

// Puts the second call's picture on the left and the buffered one on the right in all three
// side-by-side modes. The first call leaves its picture unchanged; the second halves its picture
// in place and then merges the buffer in. A width below 2 has no pair and changes nothing.
void side_by_side(uint32_t* picture, uint32_t* buffer, int32_t width, int32_t height, uint32_t mode) {
  if (width < 2) return;
  const int32_t g = width >> 1, u = (width + 1) >> 1;
  const bool keep_alpha = mode & kFieldKeepAlpha;
  const SideBySidePair pair{keep_alpha, square_table()};
  const bool second = mode & kFieldSecondCall;
  std::vector<uint32_t> pixels(size_t(width), 0), halved;
  std::vector<int32_t> items(size_t(width), 0);
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* in = row_at(picture, width, y);
    // The stored row above has been halved by now, so its repeat word still holds and can be
    // copied or left in place. Row 0 has nothing above it to repeat.
    if (y > 0 && word_is_repeat(in[0])) {
      if (!second) row_at(buffer, width, y)[0] = in[0];
      continue;
    }
    read_row(in, width, &pixels, &items);
    halve_pairs(pixels, items, g, pair, &halved);
    if (!second) {
      uint32_t* out = row_at(buffer, width, y);
      put_item(out, u, kPixelTransparent);
      put_pixels(out, u, halved);
      continue;
    }
    if ((mode & kFieldModeMask) == kFieldLeftMirroredRight) std::reverse(halved.begin(), halved.end());
    // An odd width leaves the half one pixel short of u, so the second pixel of the last pair is
    // added: column 3 for width 5. Coming after the mirroring, it stays at the right end.
    if (width & 1) halved.push_back(pixels[width - 2]);
    const int32_t x = put_pixels(in, 0, halved);
    // The filler covers the g columns where the buffer holds its half, and has to suit the over
    // rule chosen after the loop.
    put_item(in + x, g, keep_alpha ? kPixelTransparent : kOpaqueBlack);
  }
  if (!second) return;
  if (keep_alpha) {
    runs_over(picture, buffer, width, height);
  } else {
    runs_over_flatten(picture, buffer, width, height);
  }
}

// ---------------------------------------------------------------------------------------------
// Over and under

void over_under(uint32_t* picture, uint32_t* buffer, int32_t width, int32_t height, uint32_t mode) {
  const int32_t r = height >> 1;
  if (r < 1) return;
  const bool raw = mode & kFieldRaw;
  if (!(mode & kFieldSecondCall)) {
    copy_picture(picture, buffer, width, height, raw);
    if (raw) {
      rows_halve_gamma(buffer, width, r);
    } else {
      runs_halve_height_gamma(buffer, width, r);
    }
    return;
  }
  // The last row of an odd height keeps its content: a repeat there would follow the changed
  // rows above it.
  if (!raw && (height & 1)) resolve_repeats(picture, width, height);
  if (raw) {
    rows_halve_opaque(picture, width, r);
  } else {
    runs_halve_height(picture, width, r);
  }
  // The halved picture lies in the top r rows and has to move down before the buffer takes that
  // place. With height 5, r is 2: rows 0 and 1 go to rows 2 and 3, and row 4 stays.
  copy_picture(picture, row_at(picture, width, r), width, r, raw);
  copy_picture(buffer, picture, width, r, raw);
}

// ---------------------------------------------------------------------------------------------
// Column and checker interleaves

template <class Parity>
void interleave(uint32_t* first, uint32_t* second, int32_t width, int32_t height, uint32_t flags,
                const Parity& start) {
  if (width < 1 || height < 1) return;
  // A run cannot have a single column replaced inside it, so both pictures become one word per
  // pixel first.
  if (!(flags & kFieldRaw)) {
    expand_runs(first, width, height);
    expand_runs(second, width, height);
  }
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* a = row_at(first, width, y);
    const uint32_t* b = row_at(second, width, y);
    for (int32_t x = start(y); x < width; x += 2) a[x] = b[x];
  }
}

}  // namespace

void image_columns_interleave(uint32_t* first, uint32_t* second, int32_t width, int32_t height, uint32_t flags) {
  interleave(first, second, width, height, flags, [flags](int32_t) { return int32_t(flags & 1); });
}

void image_checker_interleave(uint32_t* first, uint32_t* second, int32_t width, int32_t height, uint32_t flags) {
  interleave(first, second, width, height, flags, [flags](int32_t y) { return int32_t((flags ^ y) & 1); });
}

void image_field_copy(uint32_t* frame, uint32_t* field, int32_t width, int32_t height, uint32_t flags) {
  if (width < 1 || height < 1) return;
  const int32_t odd = flags & 1;
  const bool raw = flags & kFieldRaw;
  if (flags & 2) {
    // Frame to field: rows 2i + odd.
    const int32_t rows = odd ? height >> 1 : (height + 1) >> 1;
    if (raw) {
      // Without a frame the field is packed onto itself. Going from the top down makes this work:
      // when row i is written, the rows still to be read start at 2i + 2 or below.
      const uint32_t* source = frame ? frame : field;
      for (int32_t i = 0; i < rows; ++i) {
        const uint32_t* from = row_at(const_cast<uint32_t*>(source), width, 2 * i + odd);
        uint32_t* to = row_at(field, width, i);
        if (from != to) mem_copy_words(from, to, uint64_t(width));
      }
      return;
    }
    if (!frame) return;
    const uint32_t* stored = frame;
    for (int32_t y = 0, i = 0; y < height; ++y) {
      const uint32_t* row = row_at(frame, width, y);
      if (y == 0 || !word_is_repeat(row[0])) {
        stored = row;
      } else {
        // A repeat word covers this row and the ones after it.
        const int32_t k = int32_t(row[0] - kRepeatWordBase);
        // i moves on for rows of the wanted parity alone. With height 6, row 0 stored, a repeat of
        // 3 at row 1 and odd = 0, row 2 becomes field row 1 as a copy of row 0, and the outer loop
        // goes on at row 4.
        for (int32_t j = 0; j < k && y + j < height; ++j) {
          if (((y + j) & 1) == odd && i < rows) copy_stored_row(stored, row_at(field, width, i++), width);
        }
        y += k - 1;
        continue;
      }
      if ((y & 1) == odd && i < rows) copy_stored_row(stored, row_at(field, width, i++), width);
    }
    return;
  }
  // Field to frame.
  if (raw) {
    const int32_t parity = odd ? 0 : 1;
    for (int32_t i = 0; 2 * i + parity < height; ++i)
      mem_copy_words(row_at(field, width, i), row_at(frame, width, 2 * i + parity), uint64_t(width));
    return;
  }
  // Repeats must be written out first, or a row repeating a replaced one would take on the field's
  // content.
  resolve_repeats(frame, width, height);
  const int32_t rows = odd ? height >> 1 : (height + 1) >> 1;
  const uint32_t* stored = field;
  for (int32_t i = 0; i < rows; ++i) {
    const uint32_t* row = row_at(field, width, i);
    if (i == 0 || !word_is_repeat(row[0])) stored = row;
    copy_stored_row(stored, row_at(frame, width, 2 * i + odd), width);
  }
}

void field_convert(uint32_t* picture, uint32_t* buffer, int32_t width, int32_t height, uint32_t mode) {
  if (width < 1 || height < 1) return;
  const uint32_t number = mode & kFieldModeMask;
  const bool raw = mode & kFieldRaw;
  const bool second = mode & kFieldSecondCall;
  switch (number) {
    case kFieldRightLeft:
    case kFieldLeftRight:
    case kFieldLeftMirroredRight:
      side_by_side(picture, buffer, width, height, mode);
      return;
    case kFieldOverUnder:
      over_under(picture, buffer, width, height, mode);
      return;
    case kFieldInterlacedRows:
      // The | 2 belongs to the first call alone, as ?: binds more loosely: frame to field first,
      // field to frame second. Bit 0 stays clear, so the buffer receives picture rows 0, 2 and so
      // on.
      image_field_copy(picture, buffer, width, height, second ? (raw ? kFieldRaw : 0) : (raw ? kFieldRaw : 0) | 2);
      return;
    default:
      break;
  }
  if (!second) {
    copy_picture(picture, buffer, width, height, raw);
    return;
  }
  // Bit 0 stays clear, so the buffer supplies columns 0, 2 and so on, and in the checker mode the
  // odd columns of odd rows.
  const uint32_t raw_flag = raw ? kFieldRaw : 0;
  switch (number) {
    case kFieldMixedEyes:
      if (raw) {
        blend_copy(picture, buffer, 128, int64_t(width) * height);
      } else {
        runs_blend_copy(picture, buffer, 128, width, height);
      }
      break;
    case kFieldAnaglyphRedCyan:
    case kFieldAnaglyphAmberBlue:
    case kFieldAnaglyphGreenMagenta:
      anaglyph(picture, buffer, width, height, mode);
      break;
    case kFieldInterlacedColumns:
      image_columns_interleave(picture, buffer, width, height, raw_flag);
      break;
    case kFieldCheckered:
      image_checker_interleave(picture, buffer, width, height, raw_flag);
      break;
    // An unknown mode copies on the first call and leaves the picture unchanged on the second.
    default:
      break;
  }
}
