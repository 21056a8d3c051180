// The frame renderer's softening filters at 1920 x 1080: the Gaussian blur at radii 4, 20 and
// 100 pixels (sigma a third of the radius) beside ImageMagick's -gaussian-blur (and its
// separable -blur) on the same picture in the same run, and the feather and spreading blur. Argument 1 runs on one thread, 0 on all
// threads; the ImageMagick rows give its thread limit the same way and include reading the
// picture file, whose time the "convert read only" row shows. Also the unfocus map blur by method
// and the full-weight morph warp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "foundation/log.h"
#include "foundation/loop_threads.h"
#include "renderer/column_unfocus.h"
#include "renderer/feather_spread.h"
#include "renderer/gaussian_blur.h"
#include "renderer/morph_render.h"
#include "renderer/morph_warp.h"
#include "renderer/placement.h"
#include "scene/morph_map.h"

namespace {

constexpr int64_t kWidth = 1920;
constexpr int64_t kHeight = 1080;
constexpr int64_t kPixels = kWidth * kHeight;

void threads_set(int64_t arg) {
  log_setup(1, nullptr);
  openmp_cores_log(arg == 1 ? 0 : 2);
}

// A painted frame: soft discs of colour over a gradient with transparent holes.
const std::vector<Pixel16>& picture() {
  static const std::vector<Pixel16> p = [] {
    std::vector<Pixel16> out(kPixels);
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        const double d = std::hypot(double(x % 480) - 240, double(y % 360) - 180);
        const uint16_t a = d < 100 ? 0 : d < 110 ? uint16_t((d - 100) * 6553) : 65535;
        out[size_t(y * kWidth + x)] = {a, uint16_t(x * 34), uint16_t(y * 60), uint16_t((x * y) & 0xFFFF)};
      }
    return out;
  }();
  return p;
}

// The blur strength whose kernel has the standard deviation r / 3 (a radius of 3 sigma): the
// kernel's values exp(-16 (i + 1/2)^2 / D^2) have sigma about D / (4 sqrt 2), D = s / 128 + 1.
uint64_t strength_of_radius(double radius) {
  const double sigma = radius / 3, d = 4 * std::sqrt(2.0) * sigma;
  const uint64_t s = uint64_t((d - 1) * 128);
  return ((uint64_t(kHeight) << 16) / s) - 1;
}

void BM_GaussianBlur(benchmark::State& state) {
  threads_set(state.range(1));
  const uint64_t a = strength_of_radius(double(state.range(0)));
  const int64_t d = aspect_fraction(kWidth, kHeight);
  std::vector<Pixel16> p;
  for (auto _ : state) {
    state.PauseTiming();
    p = picture();
    state.ResumeTiming();
    gaussian_blur(p.data(), a, kWidth, kHeight, d, 16);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_GaussianBlur)->ArgsProduct({{4, 20, 100}, {1, 0}})->UseRealTime()->Unit(benchmark::kMillisecond);

// The same picture as a 16-bit RGBA PAM file (straight alpha), written once.
const std::string& picture_file() {
  static const std::string path = [] {
    const std::string name = "/tmp/tamlo_blur_bench_" + std::to_string(getpid()) + ".pam";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return std::string();
    std::fprintf(f, "P7\nWIDTH %lld\nHEIGHT %lld\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                 (long long)kWidth, (long long)kHeight);
    std::vector<unsigned char> bytes;
    bytes.reserve(size_t(kPixels) * 8);
    for (const Pixel16& q : picture())
      for (const uint16_t w : {q.r, q.g, q.b, q.a}) bytes.insert(bytes.end(), {uint8_t(w >> 8), uint8_t(w & 255)});
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    std::atexit([] { std::remove(("/tmp/tamlo_blur_bench_" + std::to_string(getpid()) + ".pam").c_str()); });
    return ok ? name : std::string();
  }();
  return path;
}

void run_convert(benchmark::State& state, const std::string& operation) {
  const std::string& file = picture_file();
  if (file.empty() || std::system("command -v convert >/dev/null 2>&1") != 0) {
    state.SkipWithError("ImageMagick's convert is not available");
    return;
  }
  const std::string limit = state.range(1) == 1 ? "-limit thread 1 " : "";
  const std::string command = "convert " + limit + file + " " + operation + " null: 2>/dev/null";
  // On a busy machine real time says little: the processor time of the child is counted too.
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
  getrusage(RUSAGE_CHILDREN, &after);
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  const double cpu = ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime);
  state.counters["child_cpu_ms"] = cpu / double(std::max<int64_t>(state.iterations(), 1));
  state.SetItemsProcessed(state.iterations() * kPixels);
}

std::string gaussian_operation(int64_t radius, const char* option) {
  return std::string(option) + " " + std::to_string(radius) + "x" + std::to_string(double(radius) / 3);
}

void BM_ImageMagickGaussianBlur(benchmark::State& state) {
  run_convert(state, gaussian_operation(state.range(0), "-gaussian-blur"));
}
// -gaussian-blur convolves with the whole square kernel (201 x 201 taps at radius 100, minutes a
// frame), so radius 100 is left to the separable -blur below.
BENCHMARK(BM_ImageMagickGaussianBlur)
    ->Args({4, 1})->Args({4, 0})->Args({20, 1})->Args({20, 0})
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ImageMagickSeparableBlur(benchmark::State& state) {
  run_convert(state, gaussian_operation(state.range(0), "-blur"));
}
BENCHMARK(BM_ImageMagickSeparableBlur)
    ->ArgsProduct({{4, 20, 100}, {1, 0}})->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ImageMagickReadOnly(benchmark::State& state) { run_convert(state, ""); }
BENCHMARK(BM_ImageMagickReadOnly)->Args({0, 1})->Args({0, 0})->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Feather and spreading blur with a strength of about 40 pixels of softening (128 x h / a).
void soften_bench(benchmark::State& state, void (*filter)(Pixel16*, int64_t, int64_t, int64_t, int64_t)) {
  threads_set(state.range(0));
  std::vector<Pixel16> p;
  for (auto _ : state) {
    state.PauseTiming();
    p = picture();
    state.ResumeTiming();
    filter(p.data(), 128 * kHeight / 40, kWidth, kHeight, aspect_fraction(kWidth, kHeight));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_Feather(benchmark::State& state) { soften_bench(state, pixel16_feather); }
BENCHMARK(BM_Feather)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SpreadBlur(benchmark::State& state) { soften_bench(state, pixel16_spread_blur); }
BENCHMARK(BM_SpreadBlur)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// An unfocus map rising from 0 at the left edge to 65535 at the right.
const std::vector<uint16_t>& ramp_map() {
  static const std::vector<uint16_t> m = [] {
    std::vector<uint16_t> out(kPixels);
    for (int64_t i = 0; i < kPixels; ++i) out[size_t(i)] = uint16_t(65535 * (i % kWidth) / (kWidth - 1));
    return out;
  }();
  return m;
}

// The unfocus map blur by method: 0 Gaussian scatter, 1 quick smear, 2 outline peel; argument 2
// chooses one thread (1) or all (0).
void BM_UnfocusMap(benchmark::State& state) {
  threads_set(state.range(1));
  const int64_t method = state.range(0);
  const uint32_t mode = method == 2 ? kFocusPeel : 0;
  std::vector<Pixel16> p;
  for (auto _ : state) {
    state.PauseTiming();
    p = picture();
    state.ResumeTiming();
    unfocus_map_blur(p.data(), ramp_map().data(), kWidth, kHeight, aspect_fraction(kWidth, kHeight), mode,
                     method == 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_UnfocusMap)->ArgsProduct({{0, 1, 2}, {1, 0}})->UseRealTime()->Unit(benchmark::kMillisecond);

// The full-weight morph through a code map that mirrors the frame left to right (row-restart
// layout), on one thread (1) or all (0).
void BM_MorphWarp(benchmark::State& state) {
  threads_set(state.range(0));
  std::vector<uint32_t> plain(kPixels);
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) plain[size_t(y * kWidth + x)] = 0xFF000000u | uint32_t(y * kWidth + kWidth - 1 - x);
  morph_map_code(plain.data(), int32_t(kWidth), int32_t(kHeight), 1);
  std::vector<Pixel16> out(kPixels);
  const MorphJob job{picture().data(), out.data(), plain.data(), nullptr, kWidth, kHeight, kMorphRows, 65535, false};
  for (auto _ : state) {
    morph_apply(&job);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_MorphWarp)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
