// STROKE and OILIFY on a 1920 x 1080 map classified from a picture of coloured shapes with line
// work, and, as speed references for neighbourhood work of that size in the same run,
// ImageMagick's distance morphology (Euclidean, radius 5) and 11 x 11 median statistic on the
// same picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/magick_reference.h"
#include "bench/shader_bench_program.h"
#include "foundation/handle_memory.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "vector/map_commands.h"
#include "vector/oilify.h"
#include "vector/shader_program.h"
#include "vector/shader_run.h"
#include "vector/stroke_command.h"

namespace {

// Draws one test picture in memory and runs two shader commands and two ImageMagick filters on it.
// The picture words are built once. PatternRun stores a copy of them, encoded, in a shader
// program, and classify makes the map that a command then works on. The ImageMagick side converts
// the same words to RGBA bytes.
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;

// Packs the letter's index from A into the top byte, the value from bit 3 up and 3 into the low
// bits: option('S', 8) is 18 << 24 | 64 | 3 = 0x12000043. A value of 2^21 or more would run into
// the letter.
constexpr uint32_t option(char letter, uint32_t value) {
  return uint32_t(letter - 'A') << 24 | value << 3 | 3;
}

// Discs of a few colours with thin rings, on transparency.
const std::vector<uint32_t>& picture_words() {
  static const std::vector<uint32_t> words = [] {
    static const uint32_t colours[] = {0xFF2050A0, 0xFFC03020, 0xFF30A040, 0xE0E0C020};
    std::vector<uint32_t> raw(static_cast<size_t>(kPixels), 0xFFFFu);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        // Measures from the centre of the pixel's own 240 x 270 tile: x = 300, y = 100 belongs to
        // centre (360, 135). The ring ends at 101.5, within the half width of 120, so no shape
        // crosses into another tile.
        const int cx = (x / 240) * 240 + 120, cy = (y / 270) * 270 + 135;
        const double d = std::hypot(x - cx, y - cy);
        uint32_t& p = raw[size_t(y) * kWidth + size_t(x)];
        if (std::fabs(d - 100) < 1.5) p = 0xFF000000u;
        else if (d < 95) p = colours[size_t((x / 240 + y / 270 + (x + y) / 60) % 4)];
      }
    }
    return raw;
  }();
  return words;
}

struct PatternRun {
  ShaderProgram* program = nullptr;
  ShaderNode level_group{};
  uint32_t level_words[2] = {2, 0};

  PatternRun() {
    // Passes a copy, since the callee uses its vector up and the ImageMagick side still needs
    // these words.
    program = shader_bench_program(picture_words(), kWidth, kHeight);
    // Points into this same object, so a PatternRun must stay where it was built, as the static in
    // pattern_run does.
    level_group.words = level_words;
  }
  // A fresh map with the picture's classes and colours.
  void classify() {
    shader_map_create(program);
    map_level(program, &level_group);
  }
};

PatternRun& pattern_run() {
  static PatternRun run;
  return run;
}

void BM_StrokeSize8(benchmark::State& state) {
  PatternRun& run = pattern_run();
  uint32_t words[] = {1u << 8 | 2, option('S', 8), option('K', 0), 0};
  ShaderNode group{};
  group.words = words;
  // Runs before the loop starts the clock, so neither building the picture nor classifying it is
  // timed.
  run.classify();
  for (auto _ : state) benchmark::DoNotOptimize(stroke_command(run.program, &group));
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_StrokeSize8)->Unit(benchmark::kMillisecond);

void BM_OilifyFullNeighbourhood(benchmark::State& state) {
  PatternRun& run = pattern_run();
  uint32_t words[] = {option('R', 255), 0};
  ShaderNode group{};
  group.words = words;
  for (auto _ : state) {
    // Every iteration gets a newly classified map, and the pause keeps that work out of the
    // figure.
    state.PauseTiming();
    run.classify();
    state.ResumeTiming();
    benchmark::DoNotOptimize(oilify(run.program, &group));
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_OilifyFullNeighbourhood)->Unit(benchmark::kMillisecond);

// The picture as ImageMagick RGBA bytes.
Image* magick_picture(ExceptionInfo* exception) {
  magick_start();
  std::vector<uint8_t> bytes(static_cast<size_t>(kPixels) * 4);
  const std::vector<uint32_t>& words = picture_words();
  for (size_t i = 0; i < words.size(); ++i) {
    // The transparent word 0xFFFF has zero alpha but would unpack to green and blue of 255, so it
    // becomes all zero first.
    const uint32_t p = words[i] == 0xFFFFu ? 0 : words[i];
    bytes[4 * i] = uint8_t(p >> 16);
    bytes[4 * i + 1] = uint8_t(p >> 8);
    bytes[4 * i + 2] = uint8_t(p);
    bytes[4 * i + 3] = uint8_t(p >> 24);
  }
  return ConstituteImage(kWidth, kHeight, "RGBA", CharPixel, bytes.data(), exception);
}

void BM_MagickDistanceRadius5(benchmark::State& state) {
  ExceptionInfo* exception = AcquireExceptionInfo();
  magick_distance_time(state, magick_picture(exception), exception, "Euclidean:5", kPixels);
}
BENCHMARK(BM_MagickDistanceRadius5)->Unit(benchmark::kMillisecond);

void BM_MagickMedian11(benchmark::State& state) {
  ExceptionInfo* exception = AcquireExceptionInfo();
  Image* image = magick_picture(exception);
  if (!image) {
    state.SkipWithError("ImageMagick could not make the image");
  } else {
    for (auto _ : state) {
      Image* result = StatisticImage(image, MedianStatistic, 11, 11, exception);
      benchmark::DoNotOptimize(result);
      // Each call returns a new image; freeing it here keeps memory level but counts in the time.
      if (result) DestroyImage(result);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
  if (image) DestroyImage(image);
  DestroyExceptionInfo(exception);
}
BENCHMARK(BM_MagickMedian11)->Unit(benchmark::kMillisecond);

}  // namespace
