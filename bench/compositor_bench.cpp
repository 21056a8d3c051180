// Layer effect passes and palette resolution of the compositor on 1920 x 1080 pictures, with one
// thread (argument 1) and all threads (argument 0): the colour, matte, alpha and expanding
// chains, the radial blur in place and from a copy, the resampling radial blur with its centre
// outside the frame, and the resolution of a painted picture's palette references.
//
// As a speed reference measured in the same run, ImageMagick's -rotational-blur on the same
// picture (raw RGBA in and out of a temporary folder), beside ImageMagick only reading and
// writing it, so that the difference is its blur. ImageMagick's own threads are limited to one
// for argument 1. Without a convert program these two report an error and are skipped.
//
// Each iteration restores its input picture untimed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "camera/column_layer.h"
#include "compositor/compositor_context.h"
#include "compositor/layer_effects.h"
#include "compositor/layer_radial_blur.h"
#include "compositor/palette_tables.h"
#include "compositor/row_bands.h"
#include "foundation/loop_threads.h"
#include "image/run_coded_image.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int64_t kWords = int64_t(kWidth) * kHeight;
constexpr uint32_t kAspect = 65536 * 16 / 25;  // 16:9
using Words = std::vector<uint32_t>;

// A painted drawing: filled shapes of short and long runs on transparency, with soft edges,
// repeated rows where the shapes are flat; palette references when painted is set.
Words drawing_make(bool painted) {
  Words p(kWords, 0x0000FFFF);
  std::mt19937 rng(17);
  for (int shape = 0; shape < 90; ++shape) {
    const int32_t cx = int32_t(rng() % kWidth), cy = int32_t(rng() % kHeight);
    const int32_t rx = 40 + int32_t(rng() % 260), ry = 30 + int32_t(rng() % 200);
    const uint32_t colour = painted ? 0x00FF0000u | uint32_t(rng() % 4) << 8 | (rng() & 0xFF)
                                    : 0xFF000000u | (rng() & 0xFFFFFF);
    for (int32_t y = std::max(0, cy - ry); y < std::min(kHeight, cy + ry); ++y) {
      const double dy = double(y - cy) / ry;
      const int32_t half = int32_t(rx * std::sqrt(std::max(0.0, 1 - dy * dy)));
      for (int32_t x = std::max(0, cx - half); x < std::min(kWidth, cx + half); ++x) {
        const bool edge = x == cx - half || x == cx + half - 1;
        p[size_t(y) * kWidth + x] = edge && !painted ? (colour & 0xFFFFFF) | 0x80000000u : colour;
      }
    }
  }
  compress_runs(p.data(), kWidth, kHeight);
  return p;
}

const Words& drawing() {
  static const Words p = drawing_make(false);
  return p;
}

void threads_for(benchmark::State& state) { openmp_cores_log(state.range(0) == 1 ? 0 : 2); }

template <class Pass>
void run_pass(benchmark::State& state, const Words& input, Pass pass) {
  threads_for(state);
  Words p = input;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(p.data(), input.data(), input.size() * 4);
    state.ResumeTiming();
    pass(p.data());
    benchmark::DoNotOptimize(p.data());
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}

LayerColourSettings busy() {
  LayerColourSettings s = kLayerColourNeutral;
  s.hue_shift = 0x30;
  s.saturation = 190;
  s.range_lift = 0x00101010;
  s.range_cut = 0x00202020;
  s.gain = 20;
  s.alpha_source = 8;
  s.alpha_gain = 2;
  s.alpha_curve = 40;
  s.alpha_levels = 0xF010;
  s.opacity = 200;
  return s;
}

void BM_ColourChain(benchmark::State& state) {
  const LayerColourSettings s = busy();
  run_pass(state, drawing(), [&](uint32_t* p) {
    layer_colour_pass(p, 0x0C, s.saturation, 0, s.alpha_curve, s.gain, s.alpha_gain, s.opacity, 0, s.hue_shift,
                      s.alpha_levels, s.alpha_threshold, s.range_cut, s.range_lift, kWidth, kHeight);
  });
}

void BM_MatteChain(benchmark::State& state) {
  const LayerColourSettings s = busy();
  run_pass(state, drawing(), [&](uint32_t* p) {
    layer_matte_pass(p, 0x08, s.saturation, s.alpha_source, s.alpha_curve, s.gain, s.alpha_gain, s.opacity, 1,
                     s.hue_shift, s.alpha_levels, s.alpha_threshold, s.range_cut, s.range_lift, kWidth, kHeight, 0);
  });
}

void BM_AlphaChain(benchmark::State& state) {
  const LayerColourSettings s = busy();
  run_pass(state, drawing(), [&](uint32_t* p) {
    layer_alpha_pass(p, 1, s.alpha_curve, s.alpha_gain, s.opacity, 1, s.alpha_levels, 0x40, kWidth, kHeight, 0);
  });
}

void BM_ExpandingChain(benchmark::State& state) {
  const LayerColourSettings s = busy();
  run_pass(state, drawing(), [&](uint32_t* p) {
    row_bands_launch(p, kWidth, kHeight, 0,
                     [&](uint32_t* first, int32_t rows) { layer_expanding_chain(first, kWidth, rows, s); });
  });
}

// A zoom streak from a centre a little right of and above the middle.
const RadialBlurSettings kBlur{0.4, 0.2, 0, 0.25};

void BM_RadialBlur(benchmark::State& state) {
  PixelMap work;
  pixmap_init(&work);
  const uint32_t flags = state.range(1);
  run_pass(state, drawing(), [&](uint32_t* p) { layer_radial_blur(p, &work, kWidth, kHeight, kAspect, &kBlur, flags); });
  pixmap_release(&work);
}

void BM_ResampleRadialBlurOutside(benchmark::State& state) {
  threads_for(state);
  Words source = drawing();
  expand_runs(source.data(), kWidth, kHeight);
  const RadialBlurSettings outside{-3.5, 0.5, 0, 0.25};
  PixelMap first, second;
  pixmap_init(&first);
  pixmap_init(&second);
  for (auto _ : state) {
    first.requested = kWords;
    ResampleRequest request{source.data(), pixmap_reserve(&first), kWidth, kHeight, kWidth, kHeight,
                            0, 0, kWidth, 0, 0, kHeight};
    layer_resample_radial_blur(&first, &second, kAspect, &outside, &request, 0);
    benchmark::DoNotOptimize(request.dest);
  }
  state.SetItemsProcessed(state.iterations() * kWords);
  pixmap_release(&first);
  pixmap_release(&second);
}

void BM_PaletteResolve(benchmark::State& state) {
  static const Words painted = drawing_make(true);
  std::vector<uint32_t> words(256 * 256);
  ColourPageTable pages;
  for (int page = 0; page < 256; ++page) {
    pages.pages[page] = words.data() + page * 256;
    for (int i = 0; i < 256; ++i) pages.pages[page][i] = 0xFF000000u | uint32_t(page << 16 | i << 8 | (i ^ page));
  }
  ColumnLayer layer{};
  layer.palette_table = const_cast<const uint32_t**>(pages.pages);
  AttributeRecord item{};
  item.tag = 'F';
  run_pass(state, painted, [&](uint32_t* p) { picture_palette_resolve(&layer, &item, p, kWidth, kHeight, 0); });
}

// ImageMagick on the same picture, expanded to RGBA bytes in a temporary folder.
struct MagickFiles {
  std::string folder, input, output;
  bool ready = false;
  MagickFiles() {
    char pattern[] = "/tmp/tamlo-bench-XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder = pattern;
    input = folder + "/in.rgba";
    output = folder + "/out.rgba";
    Words raw = drawing();
    expand_runs(raw.data(), kWidth, kHeight);
    std::vector<uint8_t> bytes(size_t(kWords) * 4);
    for (int64_t i = 0; i < kWords; ++i) {
      const uint32_t w = raw[size_t(i)] < 0x01000000u ? 0 : raw[size_t(i)];
      bytes[size_t(i) * 4] = uint8_t(w >> 16);
      bytes[size_t(i) * 4 + 1] = uint8_t(w >> 8);
      bytes[size_t(i) * 4 + 2] = uint8_t(w);
      bytes[size_t(i) * 4 + 3] = uint8_t(w >> 24);
    }
    FILE* f = std::fopen(input.c_str(), "wb");
    if (!f) return;
    ready = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ready = std::fclose(f) == 0 && ready;
  }
  ~MagickFiles() {
    std::remove(input.c_str());
    std::remove(output.c_str());
    if (!folder.empty()) rmdir(folder.c_str());
  }
};

void magick_run(benchmark::State& state, const char* operation) {
  static MagickFiles files;
  if (!files.ready || std::system("command -v convert >/dev/null 2>&1") != 0) {
    state.SkipWithError("ImageMagick's convert is not installed");
    return;
  }
  const std::string limit = state.range(0) == 1 ? "MAGICK_THREAD_LIMIT=1 " : "";
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  const std::string command = limit + "convert -size " + size + " -depth 8 rgba:'" + files.input + "' " + operation +
                              " rgba:'" + files.output + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("convert failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}

void BM_MagickRotationalBlur(benchmark::State& state) { magick_run(state, "-rotational-blur 7"); }
void BM_MagickReadWrite(benchmark::State& state) { magick_run(state, ""); }

}  // namespace

BENCHMARK(BM_ColourChain)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatteChain)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlphaChain)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandingChain)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RadialBlur)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleRadialBlurOutside)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaletteResolve)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickRotationalBlur)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MagickReadWrite)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
