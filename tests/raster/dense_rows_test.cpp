// The run walk over rows that a layer covers with many items, which it merges raw: layer after
// layer of dense strokes, sparse rows and whole rows between them, give what the item walk gives
// on the same rows, keep the form, and keep the item starts right for the layers after.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "raster/runs_compositing.h"
#include "tests/raster/picture_fixture.h"

namespace {

struct OverOp {
  const char* name;
  RunsBlendOperation fresh;
  RunsKeptOperation kept;
};
const OverOp kOverOps[] = {{"over", runs_over, runs_over_kept}, {"over_flatten", runs_over_flatten, runs_over_flatten_kept}};

// A first picture: runs of one to forty pixels, rows of single literals (raw rows) and rows of
// one run; opaque, or with partial alphas and transparent pixels.
Words first_picture(int w, int h, uint32_t seed, bool opaque) {
  std::mt19937 rng(seed);
  Words p(size_t(w) * h);
  const uint32_t alphas[] = {0xFF, 0xFF, 0x80, 0x01, 0x00};
  for (int y = 0; y < h; ++y) {
    uint32_t* row = p.data() + size_t(y) * w;
    const int kind = y % 7;
    for (int x = 0; x < w;) {
      const int n = kind == 3 ? w : kind == 5 ? 1 : 1 + int(rng() % 40);
      uint32_t v = (opaque ? 0xFFu : alphas[rng() % 5]) << 24 | (rng() & 0xFFFFFF);
      if (v >> 24 == 0) v = rng() % 2 ? 0x0000FFFFu : 0x00FF0000u | (v & 0xFFFF);
      for (int i = 0; i < n && x < w; ++i) row[x++] = v;
    }
  }
  return p;
}

// A layer of strokes: on most rows spans of one to six literals of every kind of alpha between
// transparent gaps, with opaque and half-transparent runs of two to forty pixels among them; on
// some rows a few marks only (which rows, changes from layer to layer), on some nothing, and
// rows equal to the row above.
Words strokes_picture(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  Words p(size_t(w) * h, 0x0000FFFFu);
  const uint32_t literals[] = {0x80FF2010u, 0xFF102030u, 0x01ABCDEFu, 0xFE405060u, 0x0000FFFFu, 0x00FF1234u};
  for (int y = 0; y < h; ++y) {
    uint32_t* row = p.data() + size_t(y) * w;
    if (y % 9 == 4) {
      std::copy(row - w, row, row);
      continue;
    }
    if (y % 11 == 7) continue;
    const bool sparse = (y + seed) % 5 == 2;
    for (int x = int(rng() % 8); x < w;) {
      const int gap = sparse ? 100 + int(rng() % 300) : 1 + int(rng() % 12);
      x += gap;
      const uint32_t kind = rng() % 8;
      const int n = kind < 2 ? 2 + int(rng() % 39) : 1 + int(rng() % 6);
      for (int i = 0; i < n && x < w; ++i, ++x)
        row[x] = kind == 0 ? 0xFF00A0B0u : kind == 1 ? 0x90406080u : literals[(rng() >> 4) % 6] + uint32_t(i);
    }
  }
  return p;
}

// The same rows with so wide a transparent stretch on their right that no row of the layer is
// dense: walked item by item.
Words widened(const Words& p, int w, int h, int wide, uint32_t fill) {
  Words out(size_t(wide) * h, fill);
  for (int y = 0; y < h; ++y) std::copy(p.begin() + int64_t(y) * w, p.begin() + int64_t(y + 1) * w, out.begin() + int64_t(y) * wide);
  return out;
}

// The first w columns of a run-coded picture's pixels.
Words left_columns(const Words& runs, int wide, int w, int h) {
  const Words all = runs_expanded(runs, wide, h);
  Words out(size_t(w) * h);
  for (int y = 0; y < h; ++y) std::copy(all.begin() + int64_t(y) * wide, all.begin() + int64_t(y) * wide + w, out.begin() + int64_t(y) * w);
  return out;
}

// A layer as the walks take it: run-coded in its own width and widened.
struct Layer {
  Words raw, runs, wide_runs;
};

// Ten layers onto one first picture: plainly and with kept item starts (which must give the
// same words), and widened so that every row goes item by item (which must give the same
// pixels, for over onto a picture that is not opaque too, whose runs turn opaque where literals
// change them). Over, and over onto an opaque first picture, also give the per-pixel result of
// the raw pictures. On one thread and in bands; widths that leave a part of four columns at the
// rows' end.
TEST(DenseRows, LayersGiveWhatTheItemWalkGives) {
  for (auto [w, h] : {std::pair{1301, 48}, std::pair{322, 40}}) {
    const int wide = 24 * w;
    std::vector<Layer> layers;
    for (int k = 0; k < 10; ++k) {
      Layer l;
      l.raw = strokes_picture(w, h, uint32_t(k * 131 + w));
      l.runs = runs_scribbled(compressed(l.raw, w, h), w, h);
      l.wide_runs = runs_scribbled(compressed(widened(l.raw, w, h, wide, 0x0000FFFFu), wide, h), wide, h);
      layers.push_back(l);
    }
    for (int threads : {1, 8}) {
      ThreadScope scope(threads);
      for (const OverOp& op : kOverOps) {
        for (bool opaque : {true, false}) {
          const Words first_raw = first_picture(w, h, uint32_t(w + h), opaque);
          Words plain = runs_scribbled(compressed(first_raw, w, h), w, h), kept = plain, raw = first_raw;
          Words walked = runs_scribbled(compressed(widened(first_raw, w, h, wide, 0xFF000000u), wide, h), wide, h);
          ItemStarts starts{};
          for (int k = 0; k < 10; ++k) {
            const Layer& l = layers[size_t(k)];
            op.fresh(plain.data(), l.runs.data(), w, h);
            op.kept(kept.data(), l.runs.data(), w, h, &starts);
            op.fresh(walked.data(), l.wide_runs.data(), wide, h);
            op.fresh(raw.data(), l.raw.data(), w, h);
            const std::string at = std::string(op.name) + (opaque ? " opaque " : " ") + std::to_string(w) +
                                   " layer " + std::to_string(k) + " threads " + std::to_string(threads);
            ASSERT_EQ(runs_form_error(plain, w, h), "") << at;
            ASSERT_EQ(kept, plain) << at;
            ASSERT_EQ(runs_expanded(plain, w, h), left_columns(walked, wide, w, h)) << at;
            if (opaque || op.fresh == runs_over) ASSERT_EQ(runs_expanded(plain, w, h), raw) << at;
          }
          item_starts_release(&starts);
        }
      }
    }
  }
}

}  // namespace
