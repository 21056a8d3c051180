// Gradient lines filling a 1920 x 1080 coverage mask, Linear and Radial, and, as a speed reference
// in the same run, pixman's linear and radial gradient images composited (OVER) onto an a8 image
// of the same size.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "paint/gradient_fill.h"

namespace {

// Fills a byte-per-pixel mask with a linear or radial gradient, through gradient_mask_fill and
// through pixman. Each side has one shared body that its two thin benchmarks call with the kind of
// gradient. Mask and gradient are set up before the timed loop, and both sides count a pixel as an
// item, so their rates compare directly.
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

void gradient(benchmark::State& st, int32_t type) {
  std::vector<uint8_t> mask(size_t(kWidth) * kHeight, 0);
  PictureWindowState s;
  std::memset(&s, 0, sizeof(s));
  s.canvas_width = kWidth;
  s.canvas_height = kHeight;
  s.picture_aspect = 0;
  // Radial: the ellipse covers the whole canvas from its centre.
  const StrokeElement line = type == kGradientRadial ? StrokeElement{960, 540, 1920, 1080, 0, 0, 0, 0}
                                                     : StrokeElement{1700, 900, 200, 100, 0, 0, 0, 0};
  for (auto _ : st) {
    // The call takes a pointer it could write through, so a fresh rectangle each round makes every
    // fill start from the whole canvas.
    Rect r{0, 0, kWidth, kHeight};
    gradient_mask_fill(&s, mask.data(), &r, line, type);
    benchmark::DoNotOptimize(mask.data());
  }
  st.SetItemsProcessed(st.iterations() * int64_t(kWidth) * kHeight);
}

void BM_GradientLinear(benchmark::State& st) { gradient(st, kGradientLinear); }
void BM_GradientRadial(benchmark::State& st) { gradient(st, kGradientRadial); }

void pixman_gradient(benchmark::State& st, bool radial) {
  std::vector<uint8_t> mask(size_t(kWidth) * kHeight, 0);
  // The image draws straight into the mask's memory, so the mask must outlive it. The stride is in
  // bytes, one per a8 pixel, and pixman wants a multiple of 4, which 1920 is.
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight, reinterpret_cast<uint32_t*>(mask.data()),
                                               kWidth);
  // Only alpha counts on an a8 target: full at the start, none at the end, about half midway.
  const pixman_gradient_stop_t stops[2] = {{pixman_int_to_fixed(0), {0, 0, 0, 0xFFFF}},
                                           {pixman_int_to_fixed(1), {0, 0, 0, 0}}};
  pixman_image_t* g;
  if (radial) {
    const pixman_point_fixed_t c{pixman_int_to_fixed(960), pixman_int_to_fixed(540)};
    // Both circles share the canvas centre, so alpha falls evenly from radius 0 to 1100, just
    // short of the corners about 1101 pixels away.
    g = pixman_image_create_radial_gradient(&c, &c, 0, pixman_int_to_fixed(1100), stops, 2);
  } else {
    const pixman_point_fixed_t p1{pixman_int_to_fixed(1700), pixman_int_to_fixed(900)};
    const pixman_point_fixed_t p2{pixman_int_to_fixed(200), pixman_int_to_fixed(100)};
    g = pixman_image_create_linear_gradient(&p1, &p2, stops, 2);
  }
  for (auto _ : st) {
    pixman_image_composite32(PIXMAN_OP_OVER, g, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(mask.data());
  }
  pixman_image_unref(g);
  pixman_image_unref(d);
  st.SetItemsProcessed(st.iterations() * int64_t(kWidth) * kHeight);
}

void BM_PixmanLinearGradient(benchmark::State& st) { pixman_gradient(st, false); }
void BM_PixmanRadialGradient(benchmark::State& st) { pixman_gradient(st, true); }

}  // namespace

BENCHMARK(BM_GradientLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradientRadial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanLinearGradient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanRadialGradient)->Unit(benchmark::kMillisecond);
