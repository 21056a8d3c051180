// Whole-picture operations on a 1920 x 1080 picture of four sublayers: a quarter turn and a
// resize to 1280 x 720 of every sublayer, beside pixman doing the same with a 90-degree
// transform and a bilinear scaling transform; both on one thread.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

#include "capture/whole_picture_transforms.h"
#include "foundation/handle_memory.h"
#include "foundation/loop_threads.h"
#include "raster/turns_mirrors.h"

namespace {

constexpr int32_t kWholeWidth = 1920, kWholeHeight = 1080, kWholeLayers = 4;
constexpr int32_t kResizedWidth = 1280, kResizedHeight = 720;

std::vector<std::vector<uint32_t>> whole_layers() {
  std::vector<std::vector<uint32_t>> layers(kWholeLayers);
  uint32_t s = 7;
  for (auto& l : layers) {
    l.resize(size_t(kWholeWidth) * kWholeHeight);
    for (size_t k = 0; k < l.size(); ++k) {
      s = s * 1664525u + 1013904223u;
      l[k] = 0xFF000000u | (uint32_t(k % kWholeWidth) << 8 & 0xFF00) | (s >> 24);
    }
  }
  return layers;
}

void BM_WholePictureQuarterTurn(benchmark::State& state) {
  openmp_cores_log(0);
  auto layers = whole_layers();
  std::vector<uint32_t> out(size_t(kWholeWidth) * kWholeHeight);
  for (auto _ : state) {
    for (auto& l : layers) rotate_quarter(l.data(), out.data(), kWholeWidth, kWholeHeight, true);
    benchmark::DoNotOptimize(out[0]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWholeWidth) * kWholeHeight * kWholeLayers);
}
BENCHMARK(BM_WholePictureQuarterTurn)->UseRealTime();

void BM_WholePictureResize(benchmark::State& state) {
  openmp_cores_log(0);
  init_mem();  // the resampler's weight tables live in the scratch memory
  const auto layers = whole_layers();
  std::vector<uint32_t> work(size_t(kWholeWidth) * kWholeHeight), out(size_t(kResizedWidth) * kResizedHeight);
  for (auto _ : state) {
    for (const auto& l : layers) {
      state.PauseTiming();
      work = l;  // the resize reduces its source in place
      state.ResumeTiming();
      picture_resize(work.data(), kWholeWidth, kWholeHeight, out.data(), kResizedWidth, kResizedHeight);
    }
    benchmark::DoNotOptimize(out[0]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWholeWidth) * kWholeHeight * kWholeLayers);
}
BENCHMARK(BM_WholePictureResize)->UseRealTime();

// pixman composites each layer through a transform (SRC, one thread).
void pixman_transformed(benchmark::State& state, const pixman_transform_t& transform, int32_t tw, int32_t th,
                        pixman_filter_t filter) {
  auto layers = whole_layers();
  std::vector<pixman_image_t*> sources;
  for (auto& l : layers)
    sources.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kWholeWidth, kWholeHeight, l.data(), kWholeWidth * 4));
  std::vector<uint32_t> out(size_t(tw) * th);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, tw, th, out.data(), tw * 4);
  for (pixman_image_t* s : sources) {
    pixman_image_set_transform(s, &transform);
    pixman_image_set_filter(s, filter, nullptr, 0);
  }
  for (auto _ : state) {
    for (pixman_image_t* s : sources) pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, tw, th);
    benchmark::DoNotOptimize(out[0]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWholeWidth) * kWholeHeight * kWholeLayers);
  for (pixman_image_t* s : sources) pixman_image_unref(s);
  pixman_image_unref(d);
}

void BM_PixmanQuarterTurn(benchmark::State& state) {
  // Destination (x, y) of the 1080 x 1920 result reads source (y, 1079 - x): clockwise.
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = 0;
  t.matrix[0][1] = pixman_fixed_1;
  t.matrix[1][0] = -pixman_fixed_1;
  t.matrix[1][1] = 0;
  t.matrix[1][2] = pixman_int_to_fixed(kWholeHeight);
  pixman_transformed(state, t, kWholeHeight, kWholeWidth, PIXMAN_FILTER_NEAREST);
}
BENCHMARK(BM_PixmanQuarterTurn)->UseRealTime();

void BM_PixmanBilinearResize(benchmark::State& state) {
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kWholeWidth) / kResizedWidth),
                              pixman_double_to_fixed(double(kWholeHeight) / kResizedHeight));
  pixman_transformed(state, t, kResizedWidth, kResizedHeight, PIXMAN_FILTER_BILINEAR);
}
BENCHMARK(BM_PixmanBilinearResize)->UseRealTime();

}  // namespace
