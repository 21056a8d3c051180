// The picture mask builder. Runs are handled whole: one match test and one byte fill, or one
// segment of grow stamps, for every run. A row whose items reach past its width is cut at the
// width, so no write leaves the picture whatever the data holds.
#include "paint/picture_mask.h"

#include <algorithm>
#include <cstring>

#include "image/run_rows.h"
#include "paint/paint_rules.h"
#include "paint/stroke_segment.h"
#include "raster/square_table.h"

namespace {

using paint_rules::opacity_of;

// Calls item(x, y, n, P) for every item of every row, a run covering x ... x + n; repeated rows
// are visited again at their own y.
template <typename Item>
void picture_items(const uint32_t* pixels, int32_t width, int32_t height, Item&& item) {
  int32_t y = 0;
  const uint32_t* last = nullptr;
  auto row_items = [&](const uint32_t* row, int32_t at) {
    int32_t x = 0;
    while (x < width) {
      const uint32_t w = row[x];
      if (!word_is_count(w)) {
        item(x, at, 0, w);
        ++x;
        continue;
      }
      if (x + 1 >= width) return;  // a count word without its pixel: the row ends here
      const int32_t n = std::min(int32_t(w), width - 1 - x);
      item(x, at, n, row[x + 1]);
      x += n + 1;
    }
  };
  run_rows_walk(
      pixels, width, height,
      [&](const uint32_t* row) {
        row_items(row, y++);
        last = row;
        return true;
      },
      [&](const uint32_t*, int32_t k) {
        for (int32_t i = 0; i < k && y < height; ++i) row_items(last, y++);
      });
}

// The key's match: (P & f) == stored, or A(P) != 0 when f is 0.
struct KeyMatch {
  uint32_t f, stored;
  bool operator()(uint32_t p) const { return f == 0 ? (p >> 24) != 0 : (p & f) == stored; }
};

KeyMatch key_match(uint32_t key, int32_t mode) {
  uint32_t f;
  if (key == paint_rules::kTransparent) f = 0xFFFFFFFF;
  else if (key < 0x1000000) f = mode == 2 ? 0xFF00FF00 : 0xFF00FFFF;
  else f = mode == 2 ? 0 : 0x00FFFFFF;
  return KeyMatch{f, key & f};
}

// m + o (255 - m) / 255 through the square table.
inline uint8_t screen(const uint8_t* t, int32_t m, int32_t o) {
  if (o == 255) return 255;
  return uint8_t(m + t[(255 - m) + o] - t[o - (255 - m)]);
}

}  // namespace

void picture_mask_build(const uint32_t* pixels, uint8_t* mask, const Rect& clip, int32_t width, int32_t height,
                        int32_t w, int32_t h, int32_t shape, uint32_t key, int32_t mode) {
  if (!pixels || !mask || width <= 0 || height <= 0) return;
  mode &= 3;
  const bool grow = w != 0 || h != 0;
  const uint8_t* t = square_table();
  auto at = [&](int32_t x, int32_t y) { return mask + int64_t(y) * width + x; };
  auto stamp = [&](int32_t x, int32_t y, int32_t n, int32_t value) {
    const StrokeElement segment{x, y, x + n, y, 0, 0, 0, 0};
    pen_segment_draw(mask, clip, segment, width, w, h, w, h, uint8_t(value), uint8_t(value), shape & 0x1F);
  };
  if (key == 0) {
    picture_items(pixels, width, height, [&](int32_t x, int32_t y, int32_t n, uint32_t p) {
      const int32_t o = opacity_of(p);
      if (o == 0) return;
      if (grow) return stamp(x, y, n, o);
      uint8_t* m = at(x, y);
      for (int32_t i = 0; i <= n; ++i) m[i] = screen(t, m[i], o);
    });
    return;
  }
  const KeyMatch match = key_match(key, mode);
  if (grow) {
    if (mode == 1)
      picture_items(pixels, width, height, [&](int32_t x, int32_t y, int32_t n, uint32_t p) {
        if (p != paint_rules::kTransparent && !match(p)) std::memset(at(x, y), 0, size_t(n) + 1);
      });
    picture_items(pixels, width, height, [&](int32_t x, int32_t y, int32_t n, uint32_t p) {
      if (match(p)) stamp(x, y, n, 255);
    });
    return;
  }
  picture_items(pixels, width, height, [&](int32_t x, int32_t y, int32_t n, uint32_t p) {
    uint8_t* m = at(x, y);
    if (mode != 1) {
      if (match(p)) std::memset(m, 255, size_t(n) + 1);
      return;
    }
    if (p == paint_rules::kTransparent) return;
    if (!match(p)) {
      std::memset(m, 0, size_t(n) + 1);
      return;
    }
    const int32_t o = opacity_of(p);
    for (int32_t i = 0; i <= n; ++i) m[i] = screen(t, m[i], o);
  });
}
