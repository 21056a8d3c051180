// Raster filters on a 1920 x 1080 cel, with one thread (argument 1) and all threads (argument
// 0): the recursive blur (plain, light-correct, one colour), the alpha feathering, the blur
// steered by a strength picture, the radial blur (which traces its rays on the calling thread),
// bend and taper. As the speed reference in the same run: pixman's convolution filter (a 7 x 7
// box) over the same picture, on one thread.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/copy_timing.h"
#include "foundation/log.h"
#include "raster/alpha_feather.h"
#include "raster/bend_taper.h"
#include "raster/radial_blur.h"
#include "raster/recursive_blur.h"
#include "raster/strength_filters.h"

namespace {

constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;
constexpr int64_t kN = int64_t(kW) * kH;
constexpr int64_t kAspect169 = 41943;
using Pixels = std::vector<uint32_t>;

// Transparent paper with 60 painted rectangles, each with a one-pixel half-transparent rim;
// `one_colour` paints them all alike.
Pixels cel_with_rectangles(uint32_t seed, bool one_colour) {
  Pixels p(kN, 0x0000FFFFu);
  std::mt19937 rng(seed);
  for (int i = 0; i < 60; ++i) {
    const int32_t x0 = int32_t(rng() % (kW - 200)), y0 = int32_t(rng() % (kH - 200));
    const int32_t x1 = x0 + 20 + int32_t(rng() % 180), y1 = y0 + 20 + int32_t(rng() % 180);
    const uint32_t colour = one_colour ? 0x3060A0u : rng() & 0xFFFFFF;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        const bool rim = x == x0 || y == y0 || x == x1 - 1 || y == y1 - 1;
        p[int64_t(y) * kW + x] = (rim ? 0x80000000u : 0xFF000000u) | colour;
      }
  }
  return p;
}

const Pixels& cel() {
  static const Pixels p = cel_with_rectangles(5, false);
  return p;
}
const Pixels& one_colour_cel() {
  static const Pixels p = cel_with_rectangles(5, true);
  return p;
}
const Pixels& matte() {
  static const Pixels p = cel_with_rectangles(9, false);
  return p;
}

template <class Op>
void filtered(benchmark::State& state, const Pixels& input, Op op) {
  timed_on_copy(state, input, kN, op);
}

void BM_RecursiveBlur(benchmark::State& state) {
  filtered(state, cel(), [](uint32_t* p) { raw_blur(p, 230, kW, kH, kAspect169, 2, 0); });
}
BENCHMARK(BM_RecursiveBlur)->Arg(1)->Arg(0)->UseRealTime();

void BM_RecursiveBlurGamma(benchmark::State& state) {
  filtered(state, cel(), [](uint32_t* p) { raw_blur_gamma(p, 230, kW, kH, kAspect169, 2, 0); });
}
BENCHMARK(BM_RecursiveBlurGamma)->Arg(1)->Arg(0)->UseRealTime();

void BM_RecursiveBlurOneColour(benchmark::State& state) {
  filtered(state, one_colour_cel(), [](uint32_t* p) { raw_blur(p, 230, kW, kH, kAspect169, 0xFF3060A0u, 0); });
}
BENCHMARK(BM_RecursiveBlurOneColour)->Arg(1)->Arg(0)->UseRealTime();

void BM_AlphaFeather(benchmark::State& state) {
  filtered(state, cel(), [](uint32_t* p) { raw_feather(p, 230, kW, kH, kAspect169, 2, 0); });
}
BENCHMARK(BM_AlphaFeather)->Arg(1)->Arg(0)->UseRealTime();

void BM_BlurMapped(benchmark::State& state) {
  filtered(state, cel(), [](uint32_t* p) { blur_mapped(p, matte().data(), kW, kH, kAspect169, 2, 0); });
}
BENCHMARK(BM_BlurMapped)->Arg(1)->Arg(0)->UseRealTime();

void BM_RadialBlur(benchmark::State& state) {
  filtered(state, cel(), [](uint32_t* p) { radial_blur(p, 960, 540, kW, kH, kW, kH, kAspect169, 512 * 20, 0); });
}
BENCHMARK(BM_RadialBlur)->Arg(1)->UseRealTime();

void BM_RadialBlurTwoImages(benchmark::State& state) {
  Pixels destination(kN);
  filtered(state, cel(), [&](uint32_t* p) {
    std::fill(destination.begin(), destination.end(), 0x0000FFFFu);
    radial_blur_two_images(p, destination.data(), 960, 540, 0, 0, kW, kH, kW, kH, kAspect169, -512 * 20, 1);
  });
}
BENCHMARK(BM_RadialBlurTwoImages)->Arg(1)->UseRealTime();

void BM_BendAndTaper(benchmark::State& state) {
  const TransformParams t{0.5, 0.3, 0.4, 1};
  filtered(state, cel(), [&](uint32_t* p) { bend_and_taper(p, kW, kH, &t); });
}
BENCHMARK(BM_BendAndTaper)->Arg(1)->Arg(0)->UseRealTime();

// pixman's convolution filter with a 7 x 7 box kernel, the cel onto a cleared picture.
void BM_PixmanBoxBlur7(benchmark::State& state) {
  log_setup(1, nullptr);
  Pixels source = cel(), destination(kN);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, source.data(), kW * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, destination.data(), kW * 4);
  std::vector<pixman_fixed_t> params = {pixman_int_to_fixed(7), pixman_int_to_fixed(7)};
  for (int i = 0; i < 49; ++i) params.push_back(pixman_double_to_fixed(1.0 / 49));
  pixman_image_set_filter(s, PIXMAN_FILTER_CONVOLUTION, params.data(), int(params.size()));
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetItemsProcessed(state.iterations() * kN);
}
BENCHMARK(BM_PixmanBoxBlur7)->Arg(1)->UseRealTime();

}  // namespace
