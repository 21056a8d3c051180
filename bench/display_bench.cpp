// Converting a 1920 x 1080 frame to each display pixel format (plain and run-coded sources), and
// packing a frame in display format, without a display: the converters write into memory laid
// out as the X image would be.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "display/display_framebuffer.h"
#include "display/pixel_converters.h"
#include "image/frame_packer.h"
#include "image/palette_cube.h"
#include "image/run_coded_image.h"

namespace {

// A generated test picture is handed to a converter through a hand-filled device and image record,
// as if a display had been opened. Each display format is a row of numbers that picks the memory
// layout, and one shared timing function runs it twice, on plain words and on run-coded ones. The
// frame packer is timed apart on two copies of the same picture that differ in one square.
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// The fixed seed gives the same opaque picture on each call. Red steps up only every 7 or 8 pixels
// (x * 255 / 1920), so even the gradient holds short runs, and the filled squares add long ones.
std::vector<uint32_t> frame_make() {
  std::vector<uint32_t> p(size_t(kWidth) * kHeight);
  std::mt19937 rng(11);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      p[size_t(y) * kWidth + size_t(x)] =
          0xFF000000u | uint32_t(x * 255 / kWidth) << 16 | uint32_t(y * 255 / kHeight) << 8 | 90;
  for (int shape = 0; shape < 40; ++shape) {
    int32_t cx = int32_t(rng() % kWidth), cy = int32_t(rng() % kHeight);
    int32_t r = 30 + int32_t(rng() % 150);
    uint32_t fill = 0xFF000000u | (rng() & 0xFFFFFF);
    for (int32_t y = std::max(0, cy - r); y < std::min(kHeight, cy + r); ++y)
      for (int32_t x = std::max(0, cx - r); x < std::min(kWidth, cx + r); ++x)
        p[size_t(y) * kWidth + size_t(x)] = fill;
  }
  return p;
}

// A non-zero bytes selects the packed layout in convert; with 0, planes and unit describe the
// planar one instead.
struct Format {
  void (*converter)(FramebufferDevice*);
  int32_t bytes;   // per pixel; 0 planar
  int32_t planes;
  int32_t unit;
};

void convert(benchmark::State& state, Format format, bool run_coded) {
  static std::vector<uint32_t> plain = frame_make();
  // compress_runs rewrites its buffer in place, so each benchmark works on its own copy and the
  // shared static frame stays plain.
  std::vector<uint32_t> source = plain;
  if (run_coded) compress_runs(source.data(), kWidth, kHeight);
  std::vector<uint8_t> table(kPaletteTableSize);
  // An arithmetic filler cut to 8 bits, e.g. entry 128 gives 3968 + 1 = 3969, stored as 129; the
  // resulting colours carry no meaning.
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 31 + (i >> 7));
  FramebufferImage image{};
  FramebufferDevice device{};
  fb_device_init(&device);
  device.head.width = kWidth;
  device.head.height = kHeight;
  device.head.picture.words = source.data();
  // The form has to agree with whether compress_runs ran above, since it tells how the words are
  // to be read.
  device.head.picture.form = run_coded ? kPictureRunCoded : 0;
  device.device_data = &image;
  device.spare_pointer = table.data();
  std::vector<uint8_t> out;
  if (format.bytes) {
    // Rows are padded to 4 bytes: 1918 pixels of 3 bytes would take 5756 instead of 5754, while
    // 1920 needs no padding.
    int64_t line = (int64_t(kWidth) * format.bytes + 3) & ~int64_t(3);
    out.resize(size_t(line) * kHeight);
    device.output = out.data();
    device.row_stride = line;
    image.bytes_per_pixel = format.bytes;
    image.standard_layout = true;
  } else {
    int64_t line = (kWidth + 31) / 32 * 4;
    int64_t plane = line * kHeight;
    out.resize(size_t(plane * format.planes));
    image.plane_row_bytes = line;
    image.planes = format.planes;
    image.unit_bits = format.unit;
    // Output starts at the last plane and the negative stride steps back towards the first. With 8
    // planes of 240 * 1080 = 259200 bytes it starts at byte 1814400. Here row_stride is the
    // distance between planes; plane_row_bytes holds that between rows.
    device.output = out.data() + plane * (format.planes - 1);
    device.row_stride = -plane;
  }
  for (auto _ : state) {
    format.converter(&device);
    benchmark::DoNotOptimize(out.data());
  }
  // The image began zeroed, so a buffer that was never allocated is null and free ignores it.
  std::free(image.row_buffer);
  std::free(image.value_buffer);
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// The arguments after the name fill Format in order: converter, bytes, planes, unit. The second
// benchmark gets the suffix _runs.
#define TAMLO_CONVERT_BENCH(name, ...)                                          \
  BENCHMARK_CAPTURE(convert, name, Format{__VA_ARGS__}, false)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(convert, name##_runs, Format{__VA_ARGS__}, true)->Unit(benchmark::kMillisecond);

TAMLO_CONVERT_BENCH(truecolor32, fb_convert_truecolor32, 4, 0, 0)
TAMLO_CONVERT_BENCH(truecolor24, fb_convert_truecolor24, 3, 0, 0)
TAMLO_CONVERT_BENCH(highcolor16, fb_convert_highcolor16, 2, 0, 0)
TAMLO_CONVERT_BENCH(highcolor15, fb_convert_highcolor15, 2, 0, 0)
TAMLO_CONVERT_BENCH(chunky8, fb_convert_chunky8, 1, 0, 0)
TAMLO_CONVERT_BENCH(chunky8_dither, fb_convert_chunky8_dither, 1, 0, 0)
TAMLO_CONVERT_BENCH(chunky8_gray, fb_convert_chunky8_gray, 1, 0, 0)
TAMLO_CONVERT_BENCH(planar1bpp_32, fb_convert_planar1bpp_32, 0, 1, 32)
TAMLO_CONVERT_BENCH(planar_32, fb_convert_planar_32, 0, 8, 32)
TAMLO_CONVERT_BENCH(planar_32_dither, fb_convert_planar_32_dither, 0, 8, 32)

// Packing a frame as the difference to the one before (a moving shape) and unpacking it.
void pack_difference(benchmark::State& state) {
  std::vector<uint32_t> a = frame_make(), b = a;
  // The exclusive-or inverts the colour and keeps alpha, so exactly 200 * 200 = 40000 words differ
  // at the start.
  for (int32_t y = 400; y < 600; ++y)
    for (int32_t x = 800; x < 1000; ++x) b[size_t(y) * kWidth + size_t(x)] ^= 0x00FFFFFF;
  std::vector<uint32_t> packed(size_t(kWidth) * kHeight + 4);
  FramePacker packer;
  frame_packer_init(&packer);
  packer.words_per_row = kWidth;
  packer.rows = kHeight;
  // The stride counts bytes (7680), whereas words_per_row counts words.
  packer.row_stride = int64_t(kWidth) * 4;
  for (auto _ : state) {
    // Set anew in each pass, because the unpacking below points current at the other frame. The
    // time reported covers packing and unpacking together.
    packer.current = b.data();
    packer.previous = a.data();
    packer.packed = packed.data();
    benchmark::DoNotOptimize(frame_pack(&packer));
    packer.current = a.data();
    frame_unpack(&packer);
  }
  frame_packer_free(&packer);
}
BENCHMARK(pack_difference)->Unit(benchmark::kMillisecond);

}  // namespace
