// Drawing a scene's stored preview pictures in list rows.
#include "compositor/preview_thumbnail.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "compositor/display_views.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"
#include "image/picture_data.h"
#include "raster/halving.h"
#include "raster/resize.h"
#include "scene/movie_contents.h"
#include "scene/thumbnail_record.h"

// Turns a stored preview picture into framed pixels in a list row. Drawing looks up the record,
// reads its size from the header word, fits that size into the row, decodes and scales the pixels,
// then shows them and draws the frame around them. A missing record, or a header that is the mark
// or gives no size, ends the drawing before anything appears.
bool preview_record_size(const EntrySettingsBlock* record, int32_t* width, int32_t* height) {
  return record && record->word != kThumbnailHeaderMark && thumbnail_header_size(record->word, width, height);
}

// Keeps the proportions and fills the room in one direction; w and h must be positive. Comparing
// products in 64 bits avoids rounding and overflow: 320 by 240 in 100 by 50 gives 16000 against
// 24000, so the height is 50 and the width 66.
void preview_thumbnail_fit(int32_t w, int32_t h, int32_t room_w, int32_t room_h, int32_t* width,
                           int32_t* height) {
  room_w = std::max(room_w, 2);
  room_h = std::max(room_h, 2);
  if (int64_t(w) * room_h > int64_t(h) * room_w) {
    *width = room_w;
    *height = std::max(1, int32_t(int64_t(h) * room_w / w));
  } else {
    *height = room_h;
    *width = std::max(1, int32_t(int64_t(w) * room_h / h));
  }
}

// The caller provides width * height words in out. The low twelve bits of the header word hold the
// number of data words less one.
Status preview_thumbnail_pixels(const EntrySettingsBlock* record, int32_t width, int32_t height,
                                uint32_t* out) {
  int32_t w = 0, h = 0;
  if (!preview_record_size(record, &w, &h) || width < 1 || height < 1) return STATUS_DAMAGED;
  const auto* stored = reinterpret_cast<const uint32_t*>(entry_settings_data(record));
  std::vector<uint32_t> raw(size_t(w) * size_t(h));
  // Damaged data leaves what could be read over opaque red.
  picture_decode_expand_shown(stored, raw.data(), int64_t(record->word & 0xFFF) + 1, w, h);
  if (width >= w && height >= h) {
    image_resize(raw.data(), out, w, h, width, height);
    return STATUS_OK;
  }
  // Shrinking in either direction goes through twice the target size and is then halved both ways,
  // which averages pixels. For 66 by 50 the buffer holds 132 by 100.
  std::vector<uint32_t> doubled(size_t(4) * size_t(width) * size_t(height));
  image_resize(raw.data(), doubled.data(), w, h, 2 * width, 2 * height);
  // The whole picture is halved as one long row; this works because its rows have even length, so
  // no pair spans two rows.
  row_halve_opaque_gamma(doubled.data(), int64_t(2) * width * height);
  rows_halve_gamma(doubled.data(), width, height);
  std::copy(doubled.begin(), doubled.begin() + int64_t(width) * height, out);
  return STATUS_OK;
}

void preview_thumbnail_draw(WindowRecord* window, const SceneEntry* entry, MovieRecord* movie,
                            uint32_t index, const Rect& rect, uint32_t code) {
  const EntrySettingsBlock* record = entry ? thumbnail_record_at(entry, index) : nullptr;
  int32_t w = 0, h = 0;
  if (!window || !preview_record_size(record, &w, &h)) return;
  const int32_t f = theme_frame(code), fs = theme_frame_scaled(code);
  const int32_t room_w = rect.x2 - rect.x1 - 2 * f, room_h = rect.y2 - rect.y1 - 2 * fs;
  int32_t width = 0, height = 0;
  preview_thumbnail_fit(w, h, room_w, room_h, &width, &height);
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  if (preview_thumbnail_pixels(record, width, height, pixels.data()) != STATUS_OK) return;
  // Centring uses the same minimum of 2 as the fit, so the offset cannot become negative in a tiny
  // row.
  const int32_t x = rect.x1 + f + (std::max(room_w, 2) - width) / 2;
  const int32_t y = rect.y1 + fs + (std::max(room_h, 2) - height) / 2;
  picture_words_show(window, pixels.data(), 0, width, height, movie, x, y);
  const Rect inner{x, y, x + width, y + height};
  // The frame surrounds the fitted picture, not the whole row.
  const Rect outer{x - f, y - fs, x + width + f, y + height + fs};
  frame_draw_styled(&outer, &inner, code, theme_style(code), code);
}
