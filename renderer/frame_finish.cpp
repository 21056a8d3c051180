// Compose, bars and overlay passes of rendered frames.
#include "renderer/frame_finish.h"

#include <algorithm>

#include "compositor/compositor_flags.h"
#include "image/pixel_word.h"
#include "image/run_rows.h"
#include "renderer/parallel_parts.h"
#include "renderer/pixel16_compose.h"

namespace {

constexpr Pixel16 kOpaqueBlack16{65535, 0, 0, 0};

inline Pixel16 widened(uint32_t w, uint16_t alpha) {
  return {alpha, uint16_t(((w >> 16) & 255) * 257), uint16_t(((w >> 8) & 255) * 257), uint16_t((w & 255) * 257)};
}

// n pixels of the frame under one overlay pixel word.
inline void overlay_pixels(Pixel16* frame, int64_t n, uint32_t w) {
  const uint32_t a = w >> 24;
  if (a != 0) compose_over_uniform(frame, widened(w, uint16_t(a * 257)), n);
}

// n pixels of the frame made one picture pixel word: what laying it over nothing gives.
inline void copy_pixels(Pixel16* frame, int64_t n, uint32_t w) {
  const uint32_t a = w >> 24;
  std::fill(frame, frame + n, a == 0 ? Pixel16{0, 0, 0, 0} : widened(w, uint16_t(a * 257)));
}

// One run-coded row laid into a frame row by lay(frame pixels, count, word).
template <typename Lay>
void row_lay(Pixel16* frame_row, const uint32_t* row, int32_t width, Lay lay) {
  int32_t x = 0;
  while (x < width) {
    const uint32_t w = row[x];
    if (word_is_count(w)) {
      const int32_t n = std::min<int32_t>(int32_t(w) + 1, width - x);
      lay(frame_row + x, n, row[x + 1]);
      x += int32_t(w) + 1;
    } else {
      lay(frame_row + x, 1, w);
      x += 1;
    }
  }
}

// The rows of a run-coded picture (width x rows) laid into the frame, repeated rows included.
template <typename Lay>
void rows_lay(Pixel16* frame, const uint32_t* picture, int32_t width, int32_t rows, Lay lay) {
  if (width <= 0 || rows <= 0) return;
  int32_t y = 0;
  const uint32_t* last = nullptr;
  run_rows_walk(
      picture, width, rows,
      [&](const uint32_t* row) {
        row_lay(frame + int64_t(y) * width, row, width, lay);
        last = row;
        ++y;
        return true;
      },
      [&](const uint32_t*, int32_t k) {
        for (int32_t i = 0; i < k && y < rows; ++i, ++y) row_lay(frame + int64_t(y) * width, last, width, lay);
      });
}

}  // namespace

void compose_over_run(Pixel16* destination, const Pixel16* source, int64_t n) {
  if (n < 1) return;
  const ComposeRows job{destination, source, n};
  parts_run_or_inline(n >> 12, compose_over_part, &job);
}

void render_letterbox_bars(CompositorContext* context, Pixel16* frame, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const int64_t b = context->bar_size, w = width, h = height;
  if (b <= 0) return;
  if (context->flags & kContextBarsBeside) {
    const int64_t m = std::min(b, w), lead = m >> 1, trail = m - lead;
    for (int64_t y = 0; y < h; ++y) {
      Pixel16* row = frame + y * w;
      std::fill(row, row + lead, kOpaqueBlack16);
      std::fill(row + w - trail, row + w, kOpaqueBlack16);
    }
    return;
  }
  const int64_t m = std::min(b, h), lead = m >> 1, trail = m - lead;
  std::fill(frame, frame + lead * w, kOpaqueBlack16);
  std::fill(frame + (h - trail) * w, frame + h * w, kOpaqueBlack16);
}

void runs_over_pixel16(Pixel16* frame, const uint32_t* overlay, int32_t width, int32_t rows) {
  rows_lay(frame, overlay, width, rows, overlay_pixels);
}

void runs_copy_pixel16(Pixel16* frame, const uint32_t* picture, int32_t width, int32_t rows) {
  rows_lay(frame, picture, width, rows, copy_pixels);
}
