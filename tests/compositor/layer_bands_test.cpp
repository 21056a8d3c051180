// Plain layers laid onto the frame together in one band pass: the frame, down to its run-coded
// words, is the one a single thread composes layer by layer, on any thread count, with layers
// that are not plain composed in their place between the plain ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "compositor/compositor_flags.h"
#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "renderer/frame_pipeline.h"
#include "tests/compositor/render_fixture.h"
#include "tests/support/pixel_words.h"
#include "tests/support/thread_count.h"

namespace {

// Wide enough that one thread, whose bands are cut small enough for the processor's cache,
// lays the layers on in several bands.
constexpr int32_t kBandsWidth = 1024, kBandsHeight = 320;
constexpr int kBandLayers = 6;

// A drawing of filled shapes with outlines in a stretch of rows of its own (layer l lower down
// than layer l - 1), on transparency; rows go in threes of the same width, so a picture repeats
// rows inside its shapes and over the long empty stretches above and below them, and a frame
// composed of the first layers repeats rows where only later layers draw.
std::vector<uint32_t> band_drawing(int l, uint32_t seed) {
  std::vector<uint32_t> p(size_t(kBandsWidth * kBandsHeight), kTransparentWord);
  std::mt19937 rng(seed);
  const int32_t top = 20 + l * 40;
  for (int s = 0; s < 3; ++s) {
    const int32_t cx = 20 + int32_t(rng() % (kBandsWidth - 40)), cy = top + int32_t(rng() % 50);
    const int32_t rx = 8 + int32_t(rng() % 30), ry = 6 + int32_t(rng() % 25);
    const uint32_t fill = (s % 2 ? 0x90000000u : 0xFF000000u) | (rng() & 0xFFFFFF);
    for (int32_t y = std::max(0, cy - ry); y < std::min(kBandsHeight, cy + ry); ++y) {
      const double dy = double(y - y % 3 - cy) / ry;
      const int32_t half = int32_t(rx * std::sqrt(std::max(0.0, 1 - dy * dy)));
      for (int32_t x = std::max(0, cx - half); x < std::min(kBandsWidth, cx + half); ++x)
        p[size_t(y * kBandsWidth + x)] = x < cx - half + 2 ? 0xFF101010u : fill;
    }
  }
  return p;
}

// Dense strokes over the whole picture: short stretches of a few colours, some of them
// translucent, so that each row holds a few hundred items and a frame of them takes more steps
// of the item walk a row than it merges raw.
std::vector<uint32_t> dense_drawing(uint32_t seed) {
  std::vector<uint32_t> p(size_t(kBandsWidth * kBandsHeight));
  std::mt19937 rng(seed);
  const uint32_t colours[] = {0xFF2040C0u, 0x90E0A010u, 0xFF101010u, kTransparentWord};
  for (int32_t y = 0; y < kBandsHeight; ++y)
    for (int32_t x = 0; x < kBandsWidth;) {
      const int32_t n = 2 + int32_t(rng() % 6);
      const uint32_t c = colours[rng() % 4];
      for (int32_t i = x; i < std::min(kBandsWidth, x + n); ++i) p[size_t(y * kBandsWidth + i)] = c;
      x += n;
    }
  return p;
}

// The words of a run-coded picture that carry meaning, row by row: each stored row's items
// (counts with their pixels, literals), each repeat word. Two frames equal in these are the
// same run-coded picture.
std::vector<uint32_t> meaningful_words(const uint32_t* picture, int32_t width, int32_t height) {
  std::vector<uint32_t> words;
  for (int32_t y = 0; y < height;) {
    const uint32_t* row = picture + int64_t(y) * width;
    if (y > 0 && word_is_repeat(row[0])) {
      words.push_back(row[0]);
      y += int32_t(row[0] - kRepeatWordBase);
      continue;
    }
    for (int32_t x = 0; x < width;) {
      words.push_back(row[x]);
      if (word_is_count(row[x])) {
        words.push_back(row[x + 1]);
        x += int32_t(row[x]) + 1;
      } else {
        ++x;
      }
    }
    ++y;
  }
  return words;
}

// Each case makes one layer (or none) not plain: a blend kind other than over, which must be
// laid on in its place between the plain layers around it, at the bottom (the plain layers then
// go onto a frame already holding a picture) or in the middle; or a picture of another size,
// which is placed. On the white background and on transparency.
struct LayerBandsCase {
  const char* name;
  int odd_layer;     // -1: every layer plain
  uint8_t kind;      // level kind of the odd layer (0: over)
  bool smaller;      // the odd layer's picture is smaller than the frame
  bool transparent;  // composed on transparent pixels
  bool dense;        // the layers are dense strokes
};

const LayerBandsCase kLayerBandsCases[] = {
    {"AllPlain", -1, 0, false, false},
    {"AllPlainOnTransparency", -1, 0, false, true},
    {"AddAtTheBottom", 0, 7, false, false},
    {"ScreenInTheMiddle", 3, 21, false, false},
    {"MultiplySecondOnTransparency", 1, 16, false, true},
    {"SmallerPictureInTheMiddle", 2, 0, true, false},
    {"DenseStrokes", -1, 0, false, false, true},
    {"DenseStrokesOnTransparency", -1, 0, false, true, true},
    {"DenseStrokesScreenInTheMiddle", 3, 21, false, false, true},
};

void PrintTo(const LayerBandsCase& c, std::ostream* out) { *out << c.name; }

class LayerBands : public RenderFrame, public testing::WithParamInterface<LayerBandsCase> {};

// Every frame is rendered twice on each thread count: the first render, on one thread, lays on
// the pictures whole and records their decode points, the later ones start from them.
TEST_P(LayerBands, PlainLayersTogetherGiveTheFrameOfOneThreadAroundLayersThatAreNotPlain) {
  const LayerBandsCase& c = GetParam();
  for (int l = 0; l < kBandLayers; ++l) {
    const std::string name = "band" + std::to_string(l);
    const bool smaller = l == c.odd_layer && c.smaller;
    const int32_t w = smaller ? kBandsWidth / 2 : kBandsWidth, h = smaller ? kBandsHeight / 2 : kBandsHeight;
    ObjectId id = picture(name.c_str(), uint16_t(w), uint16_t(h), 37449);
    std::vector<uint32_t> raw = c.dense ? dense_drawing(uint32_t(70 + l)) : band_drawing(l, uint32_t(70 + l));
    raw.resize(size_t(w * h));
    picture_data(id, raw, w, h);
    expose(l, {{4, id}});
    if (l == c.odd_layer) level(l)->settings[6] = c.kind;
  }
  entry(0, 0, 4);
  begin(kBandsWidth, kBandsHeight);
  if (c.transparent) context.flags |= kContextNoBackground;
  struct Frame {
    std::vector<uint32_t> shown, words;
  };
  auto render = [&](int threads) {
    Threads scope(threads);
    shown.clear();
    EXPECT_EQ(render_frame(&context), STATUS_OK);
    return Frame{shown, meaningful_words(context.work_maps[3].buffer, kBandsWidth, kBandsHeight)};
  };
  {
    Threads scope(1);
    ASSERT_EQ(next_picture(), STATUS_CONTINUE);  // the records are checked
  }
  const Frame serial = render(1);
  ASSERT_EQ(serial.shown.size(), size_t(kBandsWidth * kBandsHeight));
  // The frame holds about as many items as its pixels coded afresh: no row the walks wrote out
  // raw on the way stays raw.
  std::vector<uint32_t> coded(context.work_maps[3].buffer, context.work_maps[3].buffer + serial.shown.size());
  expand_runs(coded.data(), kBandsWidth, kBandsHeight);
  compress_runs_serial(coded.data(), kBandsWidth, kBandsHeight);
  EXPECT_LE(serial.words.size(), meaningful_words(coded.data(), kBandsWidth, kBandsHeight).size() * 5 / 4);
  for (int threads : kThreadCounts) {
    for (int i = 0; i < 2; ++i) {
      const Frame banded = render(threads);
      EXPECT_EQ(banded.shown, serial.shown) << threads << " threads, render " << i;
      EXPECT_EQ(banded.words, serial.words) << threads << " threads, render " << i;
    }
  }
  // A run of frames, as a player renders them: the passes go on different thread counts as
  // the pace tries them, and every one gives the same frame.
  for (int i = 0; i < 40; ++i) {
    const Frame banded = render(kThreadCounts[std::size(kThreadCounts) - 1]);
    ASSERT_EQ(banded.words, serial.words) << "render " << i << " of a run";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerBands, testing::ValuesIn(kLayerBandsCases),
                         [](const testing::TestParamInfo<LayerBandsCase>& info) { return info.param.name; });

}  // namespace
