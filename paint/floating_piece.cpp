// Modes 16, 17, 20 and 21 of the pen-mode compositor and the sublayer picture load. The paste
// walks backwards when it moves the piece down or right over its own source, so a paste from
// the canvas onto itself reads every pixel before it is overwritten; with a separate source
// (the backup picture) it runs in bands of rows, as does the deformation, which reads only
// the piece's source.
#include "paint/floating_piece.h"

#include <algorithm>

#include "foundation/band_loop.h"
#include "foundation/loop_threads.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "paint/paint_rules.h"
#include "scene/attribute_chain.h"

namespace {

using namespace paint_rules;

// Moves or deforms a block of pixels on the canvas, fills the pixels a coverage mask selects, and
// loads a sublayer's picture. floating_piece_mode picks rectangle, mask and limit from the window
// state, clips them and passes an adjusted copy of the state to floating_piece_paste. When a piece
// and a deformation map are both present it goes through deform to deformation_apply instead. For
// a lifted piece, the old place is restored before the new one is drawn. The two region fills
// share marked_pixels and the pattern lookup, and answer STATUS_NONE to report certain writes,
// mainly palette words.
constexpr int32_t kBandMaxSerialColumns = 64;
constexpr int32_t kRowsPerWorkUnit = 64;

bool flag(const PictureWindowState* s, uint32_t bit) { return (s->flags & bit) != 0; }

// Runs body(first, end) over rows, in bands when the block is wide enough.
template <typename Body>
void run_rows(int32_t columns, int32_t rows, Body&& body) {
  // Narrow blocks ask for no threads; wider ones count a work unit per 64 rows, so 640 rows ask
  // for loop_thread_count(10). The body must not depend on the order of the bands.
  const int32_t threads = columns > kBandMaxSerialColumns ? loop_thread_count(rows / kRowsPerWorkUnit) : 0;
  row_bands_run(threads, rows, body);
}

// The weight of a pixel from a piece weight and a limit weight; -1 when neither applies.
inline int32_t combined_weight(const uint8_t* piece, const uint8_t* limit) {
  // The added 1 makes a full piece weight neutral: 255 with a limit of 200 gives (256 * 200) >> 8
  // = 200, and 128 with 128 gives 64.
  if (piece && limit) return ((int32_t(*piece) + 1) * int32_t(*limit)) >> 8;
  if (piece) return *piece;
  if (limit) return *limit;
  // Kept apart from 0, which means masked out: -1 makes write_weighted copy the word outright.
  return -1;
}

// Puts x into p by WRITE with weight g (-1: copy).
inline void write_weighted(uint32_t& p, uint32_t x, int32_t g) {
  if (g < 0) p = x;
  else if (g != 0) write<false>(nullptr, p, x, g);
}

// Puts back the words of piece_source where the piece was lifted from.
void piece_restore(const PictureWindowState* s, uint32_t* canvas) {
  if (!s->piece_source || !s->piece_mask) return;
  const int32_t w = s->canvas_width;
  const Rect& r = s->piece_rect;
  for (int32_t y = std::max(r.y1, 0); y < std::min(r.y2, s->canvas_height); ++y)
    for (int32_t x = std::max(r.x1, 0); x < std::min(r.x2, w); ++x) {
      const int64_t i = int64_t(y) * w + x;
      // Any non-zero mask value restores the whole word, without blending.
      if (s->piece_mask[i] != 0) canvas[i] = s->piece_source[i];
    }
}

// The piece mask selects what is read from the source, while the selection limits where the canvas
// is written.
Status deform(PictureWindowState* s, uint32_t* canvas, int32_t x, int32_t y) {
  const uint8_t* piece = nullptr;
  if (s->piece_mask) {
    if (flag(s, kPictureFlagPieceLifted) && s->piece_mask2) {
      // Done before the check for a map, so a lifted piece's old place is put back even when there
      // is nothing to deform.
      piece_restore(s, canvas);
      piece = s->piece_mask2;
    } else {
      piece = s->piece_mask;
    }
  }
  if (!s->deformation_map || !s->piece_source) return STATUS_OK;
  const int32_t w = s->canvas_width, h = s->canvas_height;
  Rect r{0, 0, w, h};
  const uint8_t* limit = nullptr;
  if (flag(s, kPictureFlagSelectionActive) && s->selection_mask) {
    r = s->selection_rect;
    r.x1 = std::max(r.x1, 0);
    r.y1 = std::max(r.y1, 0);
    r.x2 = std::min(r.x2, w);
    r.y2 = std::min(r.y2, h);
    limit = s->selection_mask;
  }
  const int32_t cols = r.x2 - r.x1, rows = r.y2 - r.y1;
  if (cols <= 0 || rows <= 0) return STATUS_OK;
  // Canvas, map and limit all advance to the first pixel of the band. The source and the piece
  // mask stay at their origin, because map entries address them by absolute position.
  const int64_t first = int64_t(r.y1) * w + r.x1;
  run_rows(cols, rows, [&](int32_t a, int32_t b) {
    const int64_t at = first + int64_t(a) * w;
    deformation_apply(w, h, s->piece_source, canvas + at, s->deformation_map + at, limit ? limit + at : nullptr,
                      piece, x, y, r.y1 + a, cols, b - a);
  });
  return STATUS_OK;
}

// The pattern word for a fill pixel: at the pixel's own position, or at the deformation map's
// source position.
inline uint32_t fill_pattern_word(const PictureWindowState* s, int32_t x, int32_t y, int64_t i) {
  // pattern[1] packs the width in its low and the height in its high 16 bits; the pixels follow
  // row by row from index 2.
  const int32_t pw = int32_t(s->pattern[1] & 0xFFFF), ph = int32_t(s->pattern[1] >> 16);
  int64_t px = int64_t(x) + s->shift_x, py = int64_t(y) + s->shift_y;
  if (s->deformation_map) {
    const uint32_t e = s->deformation_map[i];
    // Map coordinates are stored with 16384 added so that positions left of or above the picture
    // fit: 16394 means 10 and 16380 means -4.
    px = int64_t(e & 0xFFFF) - 16384 + s->shift_x;
    py = int64_t(e >> 16) - 16384 + s->shift_y;
  }
  // The remainder of a negative number is negative in C++, so it is wrapped twice: -3 with a width
  // of 8 gives -3 + 8 = 5.
  px = ((px % pw) + pw) % pw;
  py = ((py % ph) + ph) % ph;
  return s->pattern[2 + py * pw + px];
}

// A zero width or height would make fill_pattern_word divide by zero, so both fills test this
// before their loop.
bool pattern_usable(const PictureWindowState* s) {
  return s->pattern && (s->pattern[1] & 0xFFFF) != 0 && (s->pattern[1] >> 16) != 0;
}

// Runs pixel(p, x, y, index) for every pixel of rect whose coverage byte has bit 0 set.
template <typename Pixel>
void marked_pixels(PictureWindowState* s, uint32_t* canvas, const Rect& r, Pixel&& pixel) {
  // The rectangle is not clipped here; callers must pass one that lies inside the canvas.
  const int32_t w = s->canvas_width;
  for (int32_t y = r.y1; y < r.y2; ++y)
    for (int32_t x = r.x1; x < r.x2; ++x) {
      const int64_t i = int64_t(y) * w + x;
      if (s->coverage_mask[i] & 1) pixel(canvas[i], x, y, i);
    }
}

}  // namespace

// x and y lead from a source pixel to its destination. columns and rows are the size after
// clipping, and cut_x and cut_y are zero or negative where the left or top was cut off. With a
// mask, the source origin comes from the rectangle in the state, which must belong to that mask.
void floating_piece_paste(const PictureWindowState* state, uint32_t* canvas, const uint32_t* source,
                          const uint8_t* mask, const uint8_t* limit, int32_t x, int32_t y,
                          int32_t cut_x, int32_t cut_y, int32_t columns, int32_t rows) {
  if (columns <= 0 || rows <= 0) return;
  const int32_t w = state->canvas_width;
  // A cut of -5 becomes a start 5 columns further into the source.
  int32_t sx = -cut_x, sy = -cut_y;
  if (mask) {
    const Rect& r = !state->piece_mask ? state->selection_rect
                    : flag(state, kPictureFlagPieceLifted) ? state->piece_rect2
                                                          : state->piece_rect;
    sx += r.x1;
    sy += r.y1;
  }
  const bool replace = flag(state, kPictureFlagPieceReplace);
  // Moving up needs the forward order even when x is positive, since each destination row then
  // lies above its source row.
  const bool backwards = y > 0 || (y == 0 && x > 0);
  auto band = [&](int32_t a, int32_t b) {
    for (int32_t j = a; j < b; ++j) {
      const int32_t row = backwards ? a + b - 1 - j : j;
      const int64_t src = int64_t(sy + row) * w + sx;
      const int64_t dst = src + int64_t(y) * w + x;
      for (int32_t k = 0; k < columns; ++k) {
        const int32_t col = backwards ? columns - 1 - k : k;
        const uint32_t xw = source[src + col];
        uint32_t& p = canvas[dst + col];
        // The mask is read at the source and the limit at the destination, so the mask travels
        // with the piece while the selection stays in place.
        const int32_t g = combined_weight(mask ? mask + src + col : nullptr, limit ? limit + dst + col : nullptr);
        // Replacing also carries empty source words over; the layering path below skips them.
        if (replace) {
          write_weighted(p, xw, g);
          continue;
        }
        if (is_empty(xw)) continue;
        const int32_t o = opacity_of(xw);
        // The word's own opacity is scaled by the mask weight: g = 127 with o = 255 gives (128 *
        // 255) >> 8 = 127.
        const int32_t weight = g < 0 ? o : ((g + 1) * o) >> 8;
        if (weight != 0) over<false>(nullptr, p, xw, weight);
      }
    }
  };
  // Pasting the canvas onto itself must stay one pass, since separate bands would break the order
  // that protects unread pixels.
  if (source != canvas) run_rows(columns, rows, band);
  else band(0, rows);
}

// canvas_rows, map_rows and limit point at the first pixel of the band, whereas source and
// piece_mask point at the start of the whole picture. All of them use width as their row stride.
void deformation_apply(int32_t width, int32_t height, const uint32_t* source, uint32_t* canvas_rows,
                       const uint32_t* map_rows, const uint8_t* limit, const uint8_t* piece_mask,
                       int32_t x, int32_t y, int32_t first_row, int32_t columns, int32_t rows) {
  (void)first_row;
  for (int32_t j = 0; j < rows; ++j) {
    const int64_t row = int64_t(j) * width;
    for (int32_t i = 0; i < columns; ++i) {
      const uint32_t e = map_rows[row + i];
      int64_t sx = int64_t(e & 0xFFFF) - 16384, sy = int64_t(e >> 16) - 16384;
      // Takes the move of the piece back out: a map position of 110 with x = 100 reads column 10
      // of the piece's source.
      if (piece_mask) sx -= x, sy -= y;
      // A position outside the source leaves the canvas pixel as it is.
      if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
      const int64_t at = sy * width + sx;
      const uint8_t* p = piece_mask ? piece_mask + at : nullptr;
      const uint8_t* l = limit ? limit + row + i : nullptr;
      if ((p && *p == 0) || (l && *l == 0)) continue;
      write_weighted(canvas_rows[row + i], source[at], combined_weight(p, l));
    }
  }
}

// Without a piece mask the selection, or else the whole canvas, is what moves. With one, the piece
// moves and an active selection only limits where it lands.
Status floating_piece_mode(PictureWindowState* s, uint32_t* canvas) {
  const int32_t w = s->canvas_width, h = s->canvas_height;
  const bool selection = flag(s, kPictureFlagSelectionActive) && s->selection_mask;
  Rect r{0, 0, w, h};
  const uint8_t* mask = nullptr;
  const uint8_t* limit = nullptr;
  int32_t x = s->piece_x, y = s->piece_y;
  if (!s->piece_mask) {
    if (selection) {
      r = s->selection_rect;
      mask = s->selection_mask;
    }
  } else {
    x += s->shift_x;
    y += s->shift_y;
    if (s->deformation_map) return deform(s, canvas, x, y);
    const bool lifted = flag(s, kPictureFlagPieceLifted);
    // Must come before the paste, or it would overwrite the new position wherever that overlaps
    // the old one.
    if (lifted) piece_restore(s, canvas);
    r = lifted ? s->piece_rect2 : s->piece_rect;
    mask = lifted && s->piece_mask2 ? s->piece_mask2 : s->piece_mask;
    if (selection) limit = s->selection_mask;
  }
  // The source rectangle stays on the picture, the destination on the canvas.
  r.x1 = std::max(r.x1, 0);
  r.y1 = std::max(r.y1, 0);
  r.x2 = std::min(r.x2, w);
  r.y2 = std::min(r.y2, h);
  // Example for a canvas 100 wide: columns 10 to 30 moved by -15 give dx1 = -5, so cut_x = -5 and
  // 15 columns remain. The paste then starts at source column 15 and writes from column 0.
  const int64_t dx1 = int64_t(r.x1) + x, dy1 = int64_t(r.y1) + y;
  const int32_t cut_x = int32_t(std::min<int64_t>(dx1, 0)), cut_y = int32_t(std::min<int64_t>(dy1, 0));
  const int64_t columns = std::min<int64_t>(int64_t(r.x2) + x, w) - std::max<int64_t>(dx1, 0);
  const int64_t rows = std::min<int64_t>(int64_t(r.y2) + y, h) - std::max<int64_t>(dy1, 0);
  if (columns <= 0 || rows <= 0) return STATUS_OK;
  // backup_picture only decides which source is used; the pixels themselves come from
  // piece_source.
  const uint32_t* source = s->backup_picture ? s->piece_source : canvas;
  if (!source) return STATUS_OK;
  // The paste reads its source rectangle from the state; mask and rectangle agree with it.
  PictureWindowState view = *s;
  // The clipped rectangle goes into the field that the paste will select by the same conditions.
  // Only the copy changes, so the caller's state keeps its unclipped rectangle.
  if (!s->piece_mask && selection) view.selection_rect = r;
  else if (s->piece_mask && flag(s, kPictureFlagPieceLifted)) view.piece_rect2 = r;
  else view.piece_rect = r;
  if (!mask) {
    // The whole picture: its origin is the clipped rectangle's own.
    floating_piece_paste(&view, canvas, source, nullptr, limit, x, y, cut_x - r.x1, cut_y - r.y1,
                         int32_t(columns), int32_t(rows));
    return STATUS_OK;
  }
  floating_piece_paste(&view, canvas, source, mask, limit, x, y, cut_x, cut_y, int32_t(columns), int32_t(rows));
  return STATUS_OK;
}

// Uses the shift alone, whereas floating_piece_mode adds piece_x and piece_y to it.
Status deformation_mode(PictureWindowState* s, uint32_t* canvas) { return deform(s, canvas, s->shift_x, s->shift_y); }

// Overwrites whole words, opacity included. A pattern takes precedence over a copy source, and
// that over the colour c.
Status region_fill(PictureWindowState* s, uint32_t* canvas, const Rect& r, uint32_t c) {
  bool wrote = false;
  if (s->fill_pattern_on) {
    // A missing or empty pattern paints nothing rather than falling back to c.
    if (!pattern_usable(s)) return STATUS_OK;
    marked_pixels(s, canvas, r, [&](uint32_t& p, int32_t x, int32_t y, int64_t i) {
      p = fill_pattern_word(s, x, y, i);
      // With a pattern, any painted pixel is reported, whether or not its word is a palette
      // colour.
      wrote = true;
    });
  } else if (s->fill_copy_on) {
    if (!s->fill_copy_source) return STATUS_OK;
    marked_pixels(s, canvas, r, [&](uint32_t& p, int32_t, int32_t, int64_t i) {
      p = s->fill_copy_source[i];
      wrote |= is_palette(p);
    });
  } else {
    marked_pixels(s, canvas, r, [&](uint32_t& p, int32_t, int32_t, int64_t) {
      p = c;
      wrote |= is_palette(c);
    });
  }
  return wrote ? STATUS_NONE : STATUS_OK;
}

// Keeps the painted shape: pixels without opacity stay untouched and the others take the new
// colour at their own opacity. Only a pattern also multiplies in its own opacity.
Status region_recolour_fill(PictureWindowState* s, uint32_t* canvas, const Rect& r, uint32_t c) {
  bool wrote = false;
  if (s->fill_pattern_on && !pattern_usable(s)) return STATUS_OK;
  if (!s->fill_pattern_on && s->fill_copy_on && !s->fill_copy_source) return STATUS_OK;
  marked_pixels(s, canvas, r, [&](uint32_t& p, int32_t x, int32_t y, int64_t i) {
    const int32_t o = opacity_of(p);
    if (o == 0) return;
    if (s->fill_pattern_on) {
      const uint32_t xw = fill_pattern_word(s, x, y, i);
      if (xw < kTransparent) {
        p = xw;
        return;
      }
      const bool direct = xw >= 0x1000000;
      // For example, o = 127 with a pattern alpha of 128 gives (128 * 128) >> 8 = 64.
      const int32_t n = ((o + 1) * (direct ? alpha_of(xw) : strength_of(xw))) >> 8;
      // Faint products round down to nothing, as o = 1 with alpha 100 gives 200 >> 8 = 0; the
      // pixel then becomes transparent.
      if (n == 0) {
        p = kTransparent;
        return;
      }
      p = direct ? with_alpha(xw, n) : with_strength(xw, n);
      wrote |= !direct;
    } else if (s->fill_copy_on) {
      const uint32_t xw = s->fill_copy_source[i];
      if (is_palette(xw)) {
        p = with_strength(xw, o);
        wrote = true;
      } else {
        p = with_alpha(xw, o);
      }
    } else if (c >= 0x1000000) {
      p = with_alpha(c, o);
    } else {
      p = with_strength(c, o);
      wrote |= is_palette(c);
    }
  });
  return wrote ? STATUS_NONE : STATUS_OK;
}

// Every case without a usable stored picture, such as a negative index, a list that is too short
// or another kind, ends in a fully transparent picture.
void sublayer_picture_load(PictureWindowState* s) {
  if (!s || !s->sublayer_picture) return;
  const int32_t w = s->canvas_width, h = s->canvas_height;
  const int64_t n = int64_t(w) * h;
  const SublayerEntry* entry = s->sublayer_index >= 0 ? s->sublayers : nullptr;
  // The walk stops at the end of the list, so an index past it leaves entry null.
  for (int32_t k = 0; entry && k < s->sublayer_index; ++k) entry = entry->next;
  // Bits 3 and 4 of kind must hold the value 1: 0x08 passes, 0x10 and 0x18 do not.
  if (entry && ((entry->kind >> 3) & 3) == 1 && entry->stored_data) {
    // The const is cast away because a failed decode clears a bit in the record's flags.
    auto* record = static_cast<AttributeRecord*>(const_cast<void*>(entry->stored_data));
    const auto* stored = reinterpret_cast<const uint32_t*>(attribute_data(record));
    // The record size is in bytes; the decoder is given the number of whole 32-bit words.
    const int64_t words = record->size / 4;
    // Damaged data shows what can be read over opaque red and stops the fast decoder from
    // taking this record again.
    if (picture_decode_expand_shown(stored, s->sublayer_picture, words, w, h) != STATUS_OK) record->flags &= 0x7F;
    return;
  }
  fill_words(s->sublayer_picture, kTransparent, n);
}
