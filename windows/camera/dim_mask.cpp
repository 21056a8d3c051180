// The camera view's dimming mask, built run-coded.
#include "windows/camera/dim_mask.h"

#include <algorithm>

#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "raster/raw_compositing.h"
#include "raster/runs_compositing.h"

namespace {

// Finds for each picture row the stretch inside the camera field and writes the dimming around it
// directly as run-coded words. dim_mask_build takes a row's clear stretch from row_span and hands
// it to put_row, while a row like the one above only lengthens a repeat count. Every row keeps its
// place at a multiple of the width, as in a raw picture. After dim_mask_apply has met a raw
// picture the mask is no longer run-coded and has to be built again.
constexpr int32_t kNoBound = 19999;

// Writes one stretch of n equal pixels at words[at]; answers the position after it.
int32_t put_run(uint32_t* words, int32_t at, int32_t n, uint32_t pixel) {
  if (n <= 0) return at;
  int32_t left = n;
  while (left > 0) {
    const int32_t part = std::min<int32_t>(left, int32_t(kRunCountMax) + 1);
    if (part >= 2) {
      // The count word holds the pixels after the first: 5 equal pixels become the words 4 and the
      // colour, and the three words behind them stay unwritten.
      words[at] = uint32_t(part - 1);
      words[at + 1] = pixel;
    } else {
      words[at] = pixel;
    }
    at += part;
    left -= part;
  }
  return at;
}

// The clear span of a row as [first, last], or first > last for a row dimmed whole.
struct Span {
  int32_t first, last;
  bool operator==(const Span& o) const { return first == o.first && last == o.last; }
};

void put_row(uint32_t* row, int32_t width, Span span) {
  if (span.first > span.last) {
    put_run(row, 0, width, kDimPixel);
    return;
  }
  int32_t at = put_run(row, 0, span.first, kDimPixel);
  at = put_run(row, at, span.last - span.first + 1, kClearPixel);
  put_run(row, at, width - at, kDimPixel);
}

// The bounds of row y: the corners on it and the crossings of the edges.
Span row_span(const DimCorner corners[4], int32_t y, int32_t width) {
  // The edges follow the outline; corners 0 and 3, like 1 and 2, face each other diagonally and
  // must not be joined.
  static constexpr int kEdges[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
  int32_t left = kNoBound, right = -kNoBound;
  auto take = [&](int32_t x) {
    left = std::min(left, x);
    right = std::max(right, x);
  };
  for (int i = 0; i < 4; ++i) {
    if (corners[i].y == y) take(corners[i].x);
  }
  for (const auto& e : kEdges) {
    const DimCorner a = corners[e[0]], b = corners[e[1]];
    const int32_t dy = b.y - a.y;
    if (dy == 0) continue;
    if (y < std::min(a.y, b.y) || y > std::max(a.y, b.y)) continue;
    // The edge from (10, 0) to (20, 4) crosses row 1 at 10 + 1 * 10 / 4 = 12.
    take(int32_t(a.x + int64_t(y - a.y) * (b.x - a.x) / dy));
  }
  if (left == kNoBound) return {1, 0};
  // The right bound is exclusive: crossings at 10 and 30 clear columns 10 to 29. A row touched at
  // one point still clears that pixel.
  const int32_t end = left < right ? right - 1 : right;
  Span span{std::max(left, 0), std::min(end, width - 1)};
  if (span.first > span.last) return {1, 0};
  return span;
}

}  // namespace

void dim_mask_build(uint32_t* words, int32_t width, int32_t height, DimCorner p0, DimCorner p1,
                    DimCorner p2) {
  if (width <= 0 || height <= 0) return;
  const DimCorner corners[4] = {p0, p1, p2, {p1.x + p2.x - p0.x, p1.y + p2.y - p0.y}};
  int32_t x_min = corners[0].x, x_max = x_min, y_min = corners[0].y, y_max = y_min;
  for (const DimCorner& c : corners) {
    x_min = std::min(x_min, c.x);
    x_max = std::max(x_max, c.x);
    y_min = std::min(y_min, c.y);
    y_max = std::max(y_max, c.y);
  }
  const int64_t area_a = int64_t(p0.x - p1.x) * (p0.y - p2.y);
  const int64_t area_b = int64_t(p0.x - p2.x) * (p0.y - p1.y);
  if (area_a == area_b || x_max < 1 || x_min >= width || y_min >= height || y_max < 0 ||
      width > kRunCodedMaxWidth || height > kRunCodedMaxHeight) {
    runs_put_uniform(words, kDimPixel, width, height);
    return;
  }
  const int32_t scan_first = std::max(y_min, 0), scan_end = std::min(y_max + 1, height);
  Span previous{0, -1};
  uint32_t* group = nullptr;
  for (int32_t y = 0; y < height; ++y) {
    const Span span = (y >= scan_first && y < scan_end) ? row_span(corners, y, width) : Span{1, 0};
    uint32_t* row = words + int64_t(y) * width;
    // A repeat word that has reached its last value cannot grow, so the row is written out in full
    // and the next equal row starts a new group.
    if (y > 0 && span == previous && !(group && *group == kRepeatWordLast)) {
      if (group) {
        ++*group;
      } else {
        group = row;
        *row = kRepeatWordFirst;
      }
      continue;
    }
    group = nullptr;
    put_row(row, width, span);
    previous = span;
  }
}

void dim_mask_apply(uint32_t* picture, bool picture_run_coded, uint32_t* mask, int32_t width,
                    int32_t height) {
  if (width <= 0 || height <= 0) return;
  if (picture_run_coded) {
    runs_over_flatten(picture, mask, width, height);
    return;
  }
  expand_runs(mask, width, height);
  raw_over_opaque(picture, mask, int64_t(width) * height);
}
