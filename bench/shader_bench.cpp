// MAPOUTLINE of radius 20 on a 1920 x 1080 map of a line drawing (the level decoded, the strength
// pass with its disc searches, thinning and marking), and, as a speed reference in the same run,
// ImageMagick's distance morphology with a Euclidean kernel of radius 20 on the same mask.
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
#include "vector/shader_program.h"
#include "vector/shader_run.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;
constexpr uint32_t kRadius = 20;

// Rings and slanted strokes three pixels wide: 255 on a line, 0 elsewhere.
const std::vector<uint8_t>& line_mask() {
  static const std::vector<uint8_t> mask = [] {
    std::vector<uint8_t> m(static_cast<size_t>(kPixels), 0);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const int cx = (x / 240) * 240 + 120, cy = (y / 270) * 270 + 135;
        const double d = std::hypot(x - cx, y - cy);
        const bool ring = std::fabs(d - 90) < 1.5;
        const bool stroke = std::abs((x + 2 * y) % 400 - 200) < 2;
        if (ring || stroke) m[size_t(y) * kWidth + size_t(x)] = 255;
      }
    }
    return m;
  }();
  return mask;
}

struct Outline {
  ShaderProgram* program = nullptr;
  ShaderNode group{};
  uint32_t words[3] = {2, uint32_t('R' - 'A') << 24 | kRadius << 3 | 3, 0};

  Outline() {
    std::vector<uint32_t> raw(static_cast<size_t>(kPixels));
    const std::vector<uint8_t>& mask = line_mask();
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = mask[i] ? 0xFF000000u : 0xFFFFu;
    program = shader_bench_program(std::move(raw), kWidth, kHeight);
    group.words = words;
  }
};

void BM_MapOutlineRadius20(benchmark::State& state) {
  static Outline outline;
  for (auto _ : state) {
    state.PauseTiming();
    shader_map_create(outline.program);
    state.ResumeTiming();
    benchmark::DoNotOptimize(map_outline(outline.program, &outline.group));
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_MapOutlineRadius20)->Unit(benchmark::kMillisecond);

void BM_MagickDistanceRadius20(benchmark::State& state) {
  magick_start();
  ExceptionInfo* exception = AcquireExceptionInfo();
  Image* image = ConstituteImage(kWidth, kHeight, "I", CharPixel, line_mask().data(), exception);
  magick_distance_time(state, image, exception, "Euclidean:20", kPixels);
}
BENCHMARK(BM_MagickDistanceRadius20)->Unit(benchmark::kMillisecond);

}  // namespace
