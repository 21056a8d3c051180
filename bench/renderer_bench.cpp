// The frame renderer's picture paths at 1920 x 1080: a layer turned 10 degrees and scaled to
// 90% placed with bilinear sampling (Pixel16 "over" and the 32-bit map with transparency),
// beside pixman's bilinear transform of the same picture in the same run; and every layer
// blend mode. Argument 1 runs on one thread, 0 on all threads.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/log.h"
#include "foundation/loop_threads.h"
#include "renderer/affine_resampler.h"
#include "renderer/layer_blend.h"
#include "renderer/picture_map_affine.h"

namespace {

constexpr int64_t kWidth = 1920;
constexpr int64_t kHeight = 1080;
constexpr int64_t kPixels = kWidth * kHeight;
constexpr double kTurn = 10.0;
constexpr double kScale = 0.9;

void threads_set(benchmark::State& state) {
  log_setup(1, nullptr);
  openmp_cores_log(state.range(0) == 1 ? 0 : 2);
}

// A painted layer: opaque shapes with soft edges over transparency.
const std::vector<uint32_t>& layer32() {
  static const std::vector<uint32_t> p = [] {
    std::vector<uint32_t> out(kPixels, 0x0000FFFFu);
    std::mt19937 rng(5);
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        const double d = std::hypot(x - 960.0, y - 540.0);
        if (d > 500) continue;
        const uint32_t alpha = d > 480 ? uint32_t((500 - d) * 12) : 255;
        out[y * kWidth + x] = alpha << 24 | uint32_t(x * 255 / kWidth) << 16 | uint32_t(y * 255 / kHeight) << 8 | (rng() & 255);
      }
    return out;
  }();
  return p;
}

const std::vector<Pixel16>& layer16() {
  static const std::vector<Pixel16> p = [] {
    std::vector<Pixel16> out(kPixels);
    for (int64_t i = 0; i < kPixels; ++i) {
      const uint32_t w = layer32()[i];
      out[i] = {uint16_t((w >> 24) * 257), uint16_t(((w >> 16) & 255) * 257), uint16_t(((w >> 8) & 255) * 257),
                uint16_t((w & 255) * 257)};
    }
    return out;
  }();
  return p;
}

std::vector<Pixel16> frame16() {
  std::vector<Pixel16> out(kPixels);
  for (int64_t i = 0; i < kPixels; ++i) out[i] = {65535, uint16_t(i * 7), uint16_t(i * 13), uint16_t(30000)};
  return out;
}

// The three corners (pixel centres of the picture's corner pixels) of the turned, scaled layer.
void corners(double out[3][2]) {
  const double t = kTurn * M_PI / 180, c = std::cos(t) * kScale, s = std::sin(t) * kScale;
  const double hx = (kWidth - 1) / 2.0, hy = (kHeight - 1) / 2.0;
  const double pts[3][2] = {{-hx, -hy}, {hx, -hy}, {-hx, hy}};
  for (int k = 0; k < 3; ++k) {
    out[k][0] = 1024 * (hx + c * pts[k][0] - s * pts[k][1]);
    out[k][1] = 1024 * (hy + s * pts[k][0] + c * pts[k][1]);
  }
}

// The grown parallelogram of those corners (one source pixel around the picture).
ResampleGeometry grown() {
  double p[3][2];
  corners(p);
  const double w = kWidth, h = kHeight;
  const double ax = (p[1][0] - p[0][0]) / w, ay = (p[1][1] - p[0][1]) / w;
  const double bx = (p[2][0] - p[0][0]) / h, by = (p[2][1] - p[0][1]) / h;
  const double e1x = p[1][0] - p[0][0] + 2 * ax, e1y = p[1][1] - p[0][1] + 2 * ay;
  const double e2x = p[2][0] - p[0][0] + 2 * bx, e2y = p[2][1] - p[0][1] + 2 * by;
  return {p[0][0] - ax - bx, p[0][1] - ay - by, e1x, e1y, e2x, e2y, e1y + e2y};
}

// The layer laid over a frame with Pixel16 "over" (kind 11); the layer is already at the size
// its footprint asks for, as the placement driver leaves it after shrinking.
void BM_PlaceLayer16Turned(benchmark::State& state) {
  threads_set(state);
  std::vector<Pixel16> target = frame16();
  Placement p{};
  p.source_pixels = const_cast<Pixel16*>(layer16().data());
  p.target_pixels = target.data();
  p.source_width = kWidth, p.source_height = kHeight, p.target_width = kWidth, p.target_height = kHeight;
  const ResampleGeometry g = grown();
  for (auto _ : state) {
    resample_rows_run(&p, identity_weights(), kResampleOver, g, 0, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_PlaceLayer16Turned)->Arg(1)->Arg(0)->UseRealTime();

// The 32-bit layer drawn with transparency (kind 25, squared light) under the same map, with the
// area reduction to 90% that picture_map_affine does first; the source copy is not timed.
void BM_MapAffine32Turned(benchmark::State& state) {
  threads_set(state);
  std::vector<uint32_t> source(kPixels), target(kPixels);
  double p[3][2];
  corners(p);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(source.data(), layer32().data(), kPixels * 4);
    state.ResumeTiming();
    ResampleRequest r{source.data(), target.data(), int32_t(kWidth), int32_t(kHeight), int32_t(kWidth), int32_t(kHeight),
                      std::llround(p[0][0] / 1024), std::llround(p[0][1] / 1024), std::llround(p[1][0] / 1024),
                      std::llround(p[1][1] / 1024), std::llround(p[2][0] / 1024), std::llround(p[2][1] / 1024)};
    picture_map_affine(&r, 0x0000FFFFu);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_MapAffine32Turned)->Arg(1)->Arg(0)->UseRealTime();

// pixman's bilinear transform of the same 32-bit layer, composited OVER a frame (one thread).
void BM_PixmanBilinearTurned(benchmark::State& state) {
  std::vector<uint32_t> source(layer32()), target(kPixels, 0xFF406080u);
  for (uint32_t& w : source) w = (w >> 24) ? w : 0;  // pixman's transparent pixel is all-zero
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, source.data(), kWidth * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, target.data(), kWidth * 4);
  // Target to source: turn back by 10 degrees and scale by 1 / 0.9 about the centre.
  pixman_transform_t transform;
  pixman_transform_init_identity(&transform);
  pixman_transform_translate(&transform, nullptr, pixman_double_to_fixed(-kWidth / 2.0), pixman_double_to_fixed(-kHeight / 2.0));
  pixman_transform_rotate(&transform, nullptr, pixman_double_to_fixed(std::cos(-kTurn * M_PI / 180)),
                          pixman_double_to_fixed(std::sin(-kTurn * M_PI / 180)));
  pixman_transform_scale(&transform, nullptr, pixman_double_to_fixed(1 / kScale), pixman_double_to_fixed(1 / kScale));
  pixman_transform_translate(&transform, nullptr, pixman_double_to_fixed(kWidth / 2.0), pixman_double_to_fixed(kHeight / 2.0));
  pixman_image_set_transform(s, &transform);
  pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_PixmanBilinearTurned)->Arg(1)->UseRealTime();

// One layer blend over a whole frame; the frame is restored untimed between iterations.
void BM_LayerBlend(benchmark::State& state, uint32_t kind) {
  threads_set(state);
  const std::vector<Pixel16> first = frame16();
  std::vector<Pixel16> frame(first);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(frame.data(), first.data(), kPixels * sizeof(Pixel16));
    state.ResumeTiming();
    layer_blend(frame.data(), layer16().data(), kPixels, kind);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK_CAPTURE(BM_LayerBlend, over, 0u)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_LayerBlend, over_squared, 0x80u)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_LayerBlend, add, kBlendAdd)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_LayerBlend, add_squared, kBlendAdd | kBlendSquaredLight)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_LayerBlend, subtract, kBlendSubtract)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_LayerBlend, subtract_squared, kBlendSubtract | kBlendSquaredLight)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_LayerBlend, multiply, kBlendMultiply)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_LayerBlend, difference, kBlendDifference)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_LayerBlend, difference_squared, kBlendDifference | kBlendSquaredLight)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_LayerBlend, screen, kBlendScreen)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_LayerBlend, overlay, kBlendOverlay)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_LayerBlend, recolour, kBlendRecolour)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_LayerBlend, recolour_squared, kBlendRecolour | kBlendSquaredLight)->Arg(1)->Arg(0)->UseRealTime();

}  // namespace
