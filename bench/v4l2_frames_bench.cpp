// A video device's 1920 x 1080 frame from its arrival in the driver's buffer to the capture
// card's converted 32-bit picture, on one thread on both sides, the two sides interleaved in
// every round: a YUYV frame (the driver's byte swap and the card's conversion) beside libyuv's
// YUY2ToARGB, and a 4:2:2 motion-JPEG frame (the program's decoder into planes, packed and
// converted) beside libjpeg-turbo's decode into BGRA. Each benchmark prints both times and the
// ratio of the reference's time to ours (at least 1 is as fast as the reference).
#include <benchmark/benchmark.h>
#include <linux/videodev2.h>
#include <omp.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/turbo_jpeg.h"
#include "capture/capture_card.h"
#include "capture/v4l2_device.h"
#include "codecs/jpeg_frames.h"

#if defined(TAMLO_BENCH_LIBYUV)
#include <libyuv/convert_argb.h>
#endif

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// A camera-like picture: smooth gradients with sensor noise, as BGRX words.
std::vector<uint32_t> scene_make() {
  std::vector<uint32_t> p(size_t(kWidth) * kHeight);
  std::mt19937 random(19);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const uint32_t noise = random() % 12;
      const uint32_t r = (uint32_t(x) * 220 / kWidth + noise) & 255;
      const uint32_t g = (uint32_t(y) * 200 / kHeight + 30 + noise) & 255;
      const uint32_t b = ((uint32_t(x + y) >> 3) & 0x7F) + 60;
      p[size_t(y) * kWidth + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return p;
}

// The frame a motion-JPEG webcam sends: 4:2:2 at quality 85 with the standard tables.
std::vector<uint8_t> motion_jpeg_make() {
  const std::vector<uint32_t> pixels = scene_make();
  TurboEncoding how;
  how.optimize = false;
  how.chroma_rows = false;
  return turbo_encode(pixels.data(), kWidth, kHeight, how);
}

std::vector<uint8_t> yuyv_make() {
  std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * 2);
  std::mt19937 random(23);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

// The driver's record of a device streaming the format at 1080p.
void device_prepare(V4l2Device* device, uint32_t format) {
  device->format = format;
  device->width = kWidth;
  device->height = kHeight;
  device->bytes_per_line = int64_t(kWidth) * 2;
  device->frame.resize(size_t(v4l2_packed_row_bytes(kWidth) * kHeight));
}

// Runs ours and the reference in turn each round and reports both times and their ratio.
template <typename Ours, typename Reference>
void interleaved(benchmark::State& state, Ours ours, Reference reference) {
  omp_set_num_threads(1);
  int64_t ours_ns = 0, reference_ns = 0;
  for (auto _ : state) {
    const int64_t t0 = bench_now_ns();
    if (!ours()) {
      state.SkipWithError("our conversion gave no picture");
      break;
    }
    const int64_t t1 = bench_now_ns();
    reference();
    const int64_t t2 = bench_now_ns();
    ours_ns += t1 - t0;
    reference_ns += t2 - t1;
  }
  const double rounds = double(state.iterations() ? state.iterations() : 1);
  state.counters["ours_ms"] = double(ours_ns) / rounds / 1e6;
  state.counters["reference_ms"] = double(reference_ns) / rounds / 1e6;
  state.counters["reference_over_ours"] = ours_ns ? double(reference_ns) / double(ours_ns) : 0.0;
}

// The frame of the format from the device's buffer to the card's picture, beside the
// reference's work on the same frame.
template <typename Reference>
void frame_path(benchmark::State& state, uint32_t format, const std::vector<uint8_t>& frame,
                Reference reference) {
  static V4l2Device device;
  device_prepare(&device, format);
  std::vector<uint32_t> picture(size_t(kWidth) * kHeight);
  interleaved(
      state,
      [&] {
        int64_t row_bytes = 0;
        const uint8_t* uyvy = v4l2_frame_convert(&device, frame.data(), frame.size(), &row_bytes);
        if (!uyvy) return false;
        decklink_convert(uyvy, row_bytes, kWidth, kHeight, picture.data());
        benchmark::DoNotOptimize(picture.data());
        return true;
      },
      reference);
}

#if defined(TAMLO_BENCH_LIBYUV)
void BM_V4l2YuyvFrame_VsLibyuv(benchmark::State& state) {
  static const std::vector<uint8_t> frame = yuyv_make();
  std::vector<uint8_t> reference(size_t(kWidth) * kHeight * 4);
  frame_path(state, V4L2_PIX_FMT_YUYV, frame, [&] {
    libyuv::YUY2ToARGB(frame.data(), kWidth * 2, reference.data(), kWidth * 4, kWidth, kHeight);
    benchmark::DoNotOptimize(reference.data());
  });
}
BENCHMARK(BM_V4l2YuyvFrame_VsLibyuv)->Unit(benchmark::kMillisecond)->MinTime(1.0);
#endif

void BM_V4l2MotionJpegFrame_VsLibjpegTurbo(benchmark::State& state) {
  static const std::vector<uint8_t> file = motion_jpeg_make();
  std::vector<uint32_t> reference(size_t(kWidth) * kHeight);
  frame_path(state, V4L2_PIX_FMT_MJPEG, file, [&] {
    turbo_decode(file.data(), int64_t(file.size()), kWidth, reference.data());
    benchmark::DoNotOptimize(reference.data());
  });
}
BENCHMARK(BM_V4l2MotionJpegFrame_VsLibjpegTurbo)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
