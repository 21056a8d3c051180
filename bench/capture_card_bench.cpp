// The capture card's conversion of one 1920 x 1080 frame of 8-bit YUV 4:2:2 (U Y0 V Y1) into
// packed pixels, as the driver's thread runs it for every delivered frame, beside libyuv's
// UYVYToARGB (the speed reference, built only when libyuv is installed).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "capture/capture_card.h"

#if defined(TAMLO_BENCH_LIBYUV)
#include <libyuv/convert_argb.h>
#endif

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

const std::vector<uint8_t>& frame() {
  static const std::vector<uint8_t> f = [] {
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * 2);
    std::mt19937 random(122);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
  }();
  return f;
}

void BM_UyvyConvert(benchmark::State& state) {
  std::vector<uint32_t> out(size_t(kWidth) * kHeight);
  for (auto _ : state) {
    decklink_convert(frame().data(), kWidth * 2, kWidth, kHeight, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_UyvyConvert)->Unit(benchmark::kMillisecond);

#if defined(TAMLO_BENCH_LIBYUV)
void BM_UyvyConvertLibyuv(benchmark::State& state) {
  std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
  for (auto _ : state) {
    libyuv::UYVYToARGB(frame().data(), kWidth * 2, out.data(), kWidth * 4, kWidth, kHeight);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_UyvyConvertLibyuv)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
