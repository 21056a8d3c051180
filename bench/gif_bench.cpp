// LZW-coding a 1920 x 1080 frame of 8-bit palette indices (a gradient with noise, as a reduced
// photograph gives) with our GIF encoder, beside gifsicle re-encoding the same frame from a GIF
// file in the same run (interlacing forces it to decode and code the image again; its time
// includes starting the process and reading and writing the file). The ratio is ours over
// gifsicle's time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/gif_lzw.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

const std::vector<uint32_t>& frame() {
  static const std::vector<uint32_t> pixels = [] {
    std::vector<uint32_t> p(size_t(kWidth) * kHeight);
    std::mt19937 rng(11);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t noise = rng() % 6;
        p[size_t(y) * kWidth + x] = (x * 160 / kWidth + y * 60 / kHeight + noise) & 0xFF;
      }
    }
    return p;
  }();
  return pixels;
}

// The frame as a GIF file with a grey table, written once.
const std::string& frame_file() {
  static const std::string path = [] {
    std::string p = "/tmp/tamlo_gif_bench_" + std::to_string(getpid()) + ".gif";
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', uint8_t(kWidth), uint8_t(kWidth >> 8),
                              uint8_t(kHeight), uint8_t(kHeight >> 8), 0xF7, 0, 0};
    for (int i = 0; i < 256; ++i) f.insert(f.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    f.insert(f.end(), {',', 0, 0, 0, 0, uint8_t(kWidth), uint8_t(kWidth >> 8), uint8_t(kHeight),
                       uint8_t(kHeight >> 8), 0});
    GifBytes out{};
    gif_lzw_encode(frame().data(), int64_t(frame().size()), 8, &out);
    f.insert(f.end(), out.data, out.data + out.size);
    gif_bytes_free(&out);
    f.push_back(';');
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(f.data()),
                                             std::streamsize(f.size()));
    return p;
  }();
  // Removed when the run ends.
  static const struct Remover {
    ~Remover() { std::remove(path.c_str()); }
  } remover;
  return path;
}

void BM_GifLzwEncode1080_Ours(benchmark::State& state) {
  const std::vector<uint32_t>& pixels = frame();
  size_t bytes = 0;
  for (auto _ : state) {
    GifBytes out{};
    if (gif_lzw_encode(pixels.data(), int64_t(pixels.size()), 8, &out) != STATUS_OK) {
      state.SkipWithError("no memory");
    }
    bytes = out.size;
    gif_bytes_free(&out);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_GifLzwEncode1080_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GifLzwEncode1080_Gifsicle(benchmark::State& state) {
  if (std::system("command -v gifsicle >/dev/null 2>&1") != 0) {
    state.SkipWithError("gifsicle missing");
    return;
  }
  const std::string out = frame_file() + ".out.gif";
  const std::string command = "gifsicle --interlace '" + frame_file() + "' -o '" + out + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("gifsicle failed");
  }
  std::remove(out.c_str());
}
BENCHMARK(BM_GifLzwEncode1080_Gifsicle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
