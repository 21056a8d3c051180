// ImageMagick as the reference of the shader benchmarks: the library started once, and its
// distance morphology timed on a picture the benchmark made.
#pragma once
#include <benchmark/benchmark.h>
#include <magick/MagickCore.h>

#include <cstdint>

inline void magick_start() {
  static const bool started = [] {
    MagickCoreGenesis(nullptr, MagickFalse);
    return true;
  }();
  benchmark::DoNotOptimize(started);
}

// Times DistanceMorphology with the kernel named by `kernel_text` (such as "Euclidean:20") on
// `image`, then destroys the image and `exception`.
inline void magick_distance_time(benchmark::State& state, Image* image, ExceptionInfo* exception,
                                 const char* kernel_text, int64_t pixels) {
  KernelInfo* kernel = AcquireKernelInfo(kernel_text);
  if (!image || !kernel) {
    state.SkipWithError("ImageMagick could not make the image or the kernel");
  } else {
    for (auto _ : state) {
      Image* result = MorphologyImage(image, DistanceMorphology, 1, kernel, exception);
      benchmark::DoNotOptimize(result);
      if (result) DestroyImage(result);
    }
  }
  state.SetItemsProcessed(state.iterations() * pixels);
  if (kernel) DestroyKernelInfo(kernel);
  if (image) DestroyImage(image);
  DestroyExceptionInfo(exception);
}
