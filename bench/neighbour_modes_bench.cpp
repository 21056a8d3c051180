// SHARPNESS and THICKNESS over a whole 1920 x 1080 canvas at full coverage (both run on the
// calling thread), and as speed references in the same run ImageMagick's ConvolveImage with a
// 3 x 3 kernel and MorphologyImage's Dilate with a 3 x 3 square on an image of the same size.
#include <benchmark/benchmark.h>
#include <magick/MagickCore.h>

#include <memory>
#include <random>
#include <vector>

#include "paint/pen_modes.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;

// A painted canvas of lines over transparency, where both modes have work at the edges.
std::vector<uint32_t> drawing() {
  std::vector<uint32_t> w(kPixels, 0xFFFF);
  std::mt19937 rng(9);
  for (int64_t i = 0; i < kPixels; ++i)
    if ((i / kWidth) % 7 < 3 || (i % kWidth) % 11 < 2) w[size_t(i)] = 0xFF000000u | (rng() & 0xFFFFFF);
  return w;
}

void run_mode(benchmark::State& state, int32_t mode, uint32_t colour) {
  const std::vector<uint32_t> start = drawing();
  std::vector<uint32_t> canvas = start;
  std::vector<uint8_t> mask(kPixels, 255);
  auto s = std::make_unique<PictureWindowState>();
  *s = PictureWindowState{};
  s->canvas_width = kWidth;
  s->canvas_height = kHeight;
  s->coverage_mask = mask.data();
  s->pen_mode = mode;
  s->pen_colour = colour;
  for (auto _ : state) {
    state.PauseTiming();
    canvas = start;
    state.ResumeTiming();
    benchmark::DoNotOptimize(pen_mode_apply_rect(s.get(), canvas.data(), nullptr));
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_Sharpness(benchmark::State& state) { run_mode(state, kPenSharpness, 0xFFFFFFFF); }
void BM_Thickness(benchmark::State& state) { run_mode(state, kPenThickness, 0xFFFFFFFF); }

// The same drawing as an ImageMagick image.
Image* magick_image(ExceptionInfo* exception) {
  const std::vector<uint32_t> w = drawing();
  std::vector<uint8_t> rgba(size_t(kPixels) * 4);
  for (int64_t i = 0; i < kPixels; ++i) {
    rgba[size_t(i) * 4] = uint8_t(w[size_t(i)] >> 16);
    rgba[size_t(i) * 4 + 1] = uint8_t(w[size_t(i)] >> 8);
    rgba[size_t(i) * 4 + 2] = uint8_t(w[size_t(i)]);
    rgba[size_t(i) * 4 + 3] = uint8_t(w[size_t(i)] >> 24);
  }
  return ConstituteImage(kWidth, kHeight, "RGBA", CharPixel, rgba.data(), exception);
}

void BM_MagickConvolve3x3(benchmark::State& state) {
  MagickCoreGenesis(nullptr, MagickFalse);
  ExceptionInfo* exception = AcquireExceptionInfo();
  Image* image = magick_image(exception);
  const double kernel[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
  for (auto _ : state) {
    Image* out = ConvolveImage(image, 3, kernel, exception);
    benchmark::DoNotOptimize(out);
    DestroyImage(out);
  }
  DestroyImage(image);
  DestroyExceptionInfo(exception);
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_MagickDilate3x3(benchmark::State& state) {
  MagickCoreGenesis(nullptr, MagickFalse);
  ExceptionInfo* exception = AcquireExceptionInfo();
  Image* image = magick_image(exception);
  KernelInfo* kernel = AcquireKernelInfo("Square:1");
  for (auto _ : state) {
    Image* out = MorphologyImage(image, DilateMorphology, 1, kernel, exception);
    benchmark::DoNotOptimize(out);
    DestroyImage(out);
  }
  DestroyKernelInfo(kernel);
  DestroyImage(image);
  DestroyExceptionInfo(exception);
  state.SetItemsProcessed(state.iterations() * kPixels);
}

BENCHMARK(BM_Sharpness)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Thickness)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickConvolve3x3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickDilate3x3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
