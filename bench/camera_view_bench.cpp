// The camera view's dimming outside the camera field over a 1920x1080 view: the run-coded mask
// built and laid over a raw composed picture and over a run-coded one, beside pixman's OVER
// composite of the same (expanded, premultiplied) mask onto the same picture.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <vector>

#include "image/run_coded_image.h"
#include "windows/camera/dim_mask.h"

namespace {

constexpr int32_t kViewWidth = 1920, kViewHeight = 1080;
// A turned camera field well inside the view.
constexpr DimCorner kFieldP0{560, 140}, kFieldP1{1500, 300}, kFieldP2{420, 900};

std::vector<uint32_t> composed_picture() {
  std::vector<uint32_t> picture(size_t(kViewWidth) * kViewHeight);
  for (int32_t y = 0; y < kViewHeight; ++y) {
    for (int32_t x = 0; x < kViewWidth; ++x) {
      picture[size_t(y) * kViewWidth + x] = 0xFF000000u | uint32_t(x * 7 + y * 3) * 0x010203u;
    }
  }
  return picture;
}

void BM_DimMaskOverRaw(benchmark::State& state) {
  const std::vector<uint32_t> original = composed_picture();
  std::vector<uint32_t> picture = original;
  std::vector<uint32_t> mask(original.size());
  for (auto _ : state) {
    dim_mask_build(mask.data(), kViewWidth, kViewHeight, kFieldP0, kFieldP1, kFieldP2);
    dim_mask_apply(picture.data(), false, mask.data(), kViewWidth, kViewHeight);
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(original.size()));
}
BENCHMARK(BM_DimMaskOverRaw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DimMaskOverRunCoded(benchmark::State& state) {
  // A flat background with a few bands, as the composed frame of a sparse scene.
  std::vector<uint32_t> original(size_t(kViewWidth) * kViewHeight, 0xFFE0E0E0);
  for (int32_t y = 300; y < 700; ++y) {
    for (int32_t x = 800; x < 1100; ++x) original[size_t(y) * kViewWidth + x] = 0xFF203040;
  }
  compress_runs(original.data(), kViewWidth, kViewHeight);
  std::vector<uint32_t> picture(original.size()), mask(original.size());
  for (auto _ : state) {
    state.PauseTiming();
    runs_copy(original.data(), picture.data(), kViewWidth, kViewHeight);
    state.ResumeTiming();
    dim_mask_build(mask.data(), kViewWidth, kViewHeight, kFieldP0, kFieldP1, kFieldP2);
    dim_mask_apply(picture.data(), true, mask.data(), kViewWidth, kViewHeight);
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(original.size()));
}
BENCHMARK(BM_DimMaskOverRunCoded)->Unit(benchmark::kMillisecond)->UseRealTime();

// pixman's OVER of the same mask, already expanded and premultiplied, onto the same picture.
void BM_PixmanOverDimMask(benchmark::State& state) {
  std::vector<uint32_t> picture = composed_picture();
  std::vector<uint32_t> mask(picture.size());
  dim_mask_build(mask.data(), kViewWidth, kViewHeight, kFieldP0, kFieldP1, kFieldP2);
  expand_runs(mask.data(), kViewWidth, kViewHeight);
  for (uint32_t& word : mask) word = word == kDimPixel ? 0x90000000u : 0u;
  pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kViewWidth, kViewHeight,
                                                    mask.data(), kViewWidth * 4);
  pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, kViewWidth, kViewHeight,
                                                    picture.data(), kViewWidth * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, 0, 0, 0, 0, 0, 0,
                             kViewWidth, kViewHeight);
    benchmark::DoNotOptimize(picture.data());
  }
  pixman_image_unref(source);
  pixman_image_unref(target);
  state.SetItemsProcessed(state.iterations() * int64_t(picture.size()));
}
BENCHMARK(BM_PixmanOverDimMask)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
