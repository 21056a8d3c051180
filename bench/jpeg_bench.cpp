// JPEG decoding and encoding of one 1920 x 1080 photograph-like picture, ours beside
// libjpeg-turbo (the speed reference). Our runs take one thread (first argument 1) or all (0);
// libjpeg-turbo decodes and encodes on one thread. Decoding takes the baseline file (last
// argument 0) or the progressive one (1); on one thread it is also timed beside libjpeg-turbo's,
// in turn, for the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <omp.h>
#include <random>
#include <vector>


#include "bench/beside_rounds.h"
#include "bench/bench_clock.h"
#include "bench/picture_checksum.h"
#include "bench/turbo_jpeg.h"
#include "codecs/jpeg_encoder.h"
#include "codecs/jpeg_memory.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

std::vector<uint32_t> photo_make(int32_t width = kWidth, int32_t height = kHeight) {
  std::vector<uint32_t> p(size_t(width) * height);
  std::mt19937 rng(5);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      int32_t noise = int32_t(rng() % 24);
      uint32_t r = uint32_t((x * 200 / width + noise) & 255);
      uint32_t g = uint32_t((y * 180 / height + 40 + noise / 2) & 255);
      uint32_t b = uint32_t(((x ^ y) & 0x3F) + 100);
      p[size_t(y) * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return p;
}

const std::vector<uint32_t>& photo() {
  static const std::vector<uint32_t> p = photo_make();
  return p;
}

// libjpeg-turbo's 4:2:0 file of the picture at quality 85: baseline with optimised tables, or
// progressive.
std::vector<uint8_t> turbo_encode(const std::vector<uint32_t>& pixels, bool progressive,
                                  int32_t width = kWidth, int32_t height = kHeight) {
  TurboEncoding how;
  how.progressive = progressive;
  return turbo_encode(pixels.data(), width, height, how);
}

const std::vector<uint8_t>& photo_file(bool progressive) {
  static const std::vector<uint8_t> baseline = turbo_encode(photo(), false);
  static const std::vector<uint8_t> stepped = turbo_encode(photo(), true);
  return progressive ? stepped : baseline;
}

void threads_from(benchmark::State& state) {
  omp_set_num_threads(state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0)));
}

// FNV-1a over the visible pixels of the last decoded picture.
uint64_t picture_hash(const JpegState* decoder) {
  uint64_t hash = kChecksumStart;
  for (int32_t y = 0; y < decoder->height; ++y)
    hash = words_checksum(decoder->pixels + int64_t(y) * decoder->frame_width, decoder->width, hash);
  return hash;
}

// The hash of the picture as the decoder gave it before its kernels were vectorised (the
// baseline and progressive files hold the same coefficients): faster kernels must give the
// same bits.
constexpr uint64_t kDecodedHash = 0x7f7dc19a78f4e27cull;

void BM_JpegDecode_Ours(benchmark::State& state) {
  threads_from(state);
  const std::vector<uint8_t>& file = photo_file(state.range(1) != 0);
  JpegState* decoder = nullptr;
  if (jpeg_decode_memory(file.data(), int64_t(file.size()), nullptr, 0, 0, 0, 0, &decoder) !=
      STATUS_OK) {
    state.SkipWithError("decode failed");
  } else if (picture_hash(decoder) != kDecodedHash) {
    state.SkipWithError("decoded pixels differ from the recorded picture");
  }
  for (auto _ : state) {
    Status status = jpeg_decode_memory(file.data(), int64_t(file.size()), nullptr, 0, 0, 0, 0,
                                       &decoder);
    if (status != STATUS_OK) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(decoder->pixels);
  }
  jpeg_decode_memory(nullptr, 0, nullptr, 0, 0, 0, 0, &decoder);
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_JpegDecode_Ours)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

void BM_JpegDecode_LibjpegTurbo(benchmark::State& state) {
  const std::vector<uint8_t>& file = photo_file(state.range(0) != 0);
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  for (auto _ : state) {
    turbo_decode(file.data(), int64_t(file.size()), kWidth, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_JpegDecode_LibjpegTurbo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Our decode on one thread beside libjpeg-turbo's, their passes taken in turn (see
// beside_rounds.h); the argument takes the baseline file (0) or the progressive one (1).
void BM_JpegDecodeBesideTurbo(benchmark::State& state) {
  omp_set_num_threads(1);
  const std::vector<uint8_t>& file = photo_file(state.range(0) != 0);
  JpegState* decoder = nullptr;
  if (jpeg_decode_memory(file.data(), int64_t(file.size()), nullptr, 0, 0, 0, 0, &decoder) != STATUS_OK ||
      picture_hash(decoder) != kDecodedHash) {
    state.SkipWithError("decoded pixels differ from the recorded picture");
    jpeg_decode_memory(nullptr, 0, nullptr, 0, 0, 0, 0, &decoder);
    return;
  }
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  BesideTimes t{};
  for (auto _ : state) {
    t = beside_rounds(
        7, 10, [] {},
        [&] {
          jpeg_decode_memory(file.data(), int64_t(file.size()), nullptr, 0, 0, 0, 0, &decoder);
          benchmark::DoNotOptimize(decoder->pixels);
        },
        [&] {
          turbo_decode(file.data(), int64_t(file.size()), kWidth, pixels.data());
          benchmark::DoNotOptimize(pixels.data());
        });
  }
  jpeg_decode_memory(nullptr, 0, nullptr, 0, 0, 0, 0, &decoder);
  state.counters["ms_ours"] = t.ours_ms;
  state.counters["ms_turbo"] = t.reference_ms;
  state.counters["speed_of_turbo"] = t.reference_ms / t.ours_ms;
}
BENCHMARK(BM_JpegDecodeBesideTurbo)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegEncode_Ours(benchmark::State& state) {
  threads_from(state);
  const std::vector<uint32_t>& pixels = photo();
  for (auto _ : state) {
    JpegSink sink{-1, nullptr, 0, 0, nullptr};
    // Quality 100 of 255 gives 4:2:0 like the reference file.
    if (jpeg_encode(pixels.data(), kWidth, kHeight, 100, 0, 0, &sink) != STATUS_OK)
      state.SkipWithError("encode failed");
    std::free(sink.data);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_JpegEncode_Ours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_JpegEncode_LibjpegTurbo(benchmark::State& state) {
  const std::vector<uint32_t>& pixels = photo();
  for (auto _ : state) benchmark::DoNotOptimize(turbo_encode(pixels, false));
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_JpegEncode_LibjpegTurbo)->Unit(benchmark::kMillisecond);

// JPEG encoding beside libjpeg-turbo at matched quality, one thread on both sides, at 0.5, 2, 8
// and 32 megapixels (argument: the width; 16:9). libjpeg-turbo writes 4:2:0 at quality 85 with
// optimised tables; ours takes the lowest quality whose file, decoded by libjpeg-turbo, is at
// least as close to the picture (PSNR over the three colour channels). Each of 5 rounds times
// both encoders in turn; the figures are the medians: milliseconds, milliseconds per megapixel
// (constant when the cost is linear in pixels) and the speed ratio (libjpeg-turbo's time over
// ours: above 1 ours is faster).

// The picture libjpeg-turbo decodes from a file.
std::vector<uint32_t> turbo_decoded(const std::vector<uint8_t>& file, int32_t width, int32_t height) {
  std::vector<uint32_t> pixels(size_t(width) * height);
  turbo_decode(file.data(), int64_t(file.size()), width, pixels.data());
  return pixels;
}

double psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8) {
      const double d = double(a[i] >> shift & 255) - double(b[i] >> shift & 255);
      sum += d * d;
    }
  const double mse = sum / (3.0 * double(a.size()));
  return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// Our file of the picture at a quality, or empty on a failure.
std::vector<uint8_t> ours_encode(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, int32_t quality) {
  JpegSink sink{-1, nullptr, 0, 0, nullptr};
  std::vector<uint8_t> file;
  if (jpeg_encode(pixels.data(), width, height, quality, 0, 0, &sink) == STATUS_OK)
    file.assign(sink.data, sink.data + sink.size);
  std::free(sink.data);
  return file;
}

void BM_JpegEncodeMatched(benchmark::State& state) {
  omp_set_num_threads(1);
  const int32_t width = int32_t(state.range(0)), height = width * 9 / 16;
  const std::vector<uint32_t> pixels = photo_make(width, height);
  const std::vector<uint8_t> reference = turbo_encode(pixels, false, width, height);
  const double reference_psnr = psnr(pixels, turbo_decoded(reference, width, height));
  // The lowest quality as close as libjpeg-turbo's file: closeness grows with quality.
  int32_t lo = 0, hi = 255;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    const std::vector<uint8_t> file = ours_encode(pixels, width, height, mid);
    if (!file.empty() && psnr(pixels, turbo_decoded(file, width, height)) >= reference_psnr)
      hi = mid;
    else
      lo = mid + 1;
  }
  const std::vector<uint8_t> matched = ours_encode(pixels, width, height, lo);
  if (matched.empty()) {
    state.SkipWithError("encode failed");
    omp_set_num_threads(omp_get_num_procs());
    return;
  }
  const double matched_psnr = psnr(pixels, turbo_decoded(matched, width, height));
  std::vector<double> ours_ms, turbo_ms;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      int64_t start = bench_now_ns();
      const std::vector<uint8_t> file = ours_encode(pixels, width, height, lo);
      ours_ms.push_back(double(bench_now_ns() - start) / 1e6);
      if (file != matched) state.SkipWithError("our file changed from run to run");
      start = bench_now_ns();
      benchmark::DoNotOptimize(turbo_encode(pixels, false, width, height));
      turbo_ms.push_back(double(bench_now_ns() - start) / 1e6);
    }
  }
  omp_set_num_threads(omp_get_num_procs());
  std::sort(ours_ms.begin(), ours_ms.end());
  std::sort(turbo_ms.begin(), turbo_ms.end());
  const double ours = ours_ms[ours_ms.size() / 2], turbo = turbo_ms[turbo_ms.size() / 2];
  const double megapixels = double(width) * height / 1e6;
  state.counters["quality"] = lo;
  state.counters["psnr_ours"] = matched_psnr;
  state.counters["psnr_turbo"] = reference_psnr;
  state.counters["kb_ours"] = double(matched.size()) / 1024;
  state.counters["kb_turbo"] = double(reference.size()) / 1024;
  state.counters["ms_ours"] = ours;
  state.counters["ms_turbo"] = turbo;
  state.counters["ms_per_mp_ours"] = ours / megapixels;
  state.counters["ms_per_mp_turbo"] = turbo / megapixels;
  state.counters["speed_vs_turbo"] = turbo / ours;
}
BENCHMARK(BM_JpegEncodeMatched)->Arg(960)->Arg(1920)->Arg(3840)->Arg(7680)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
