// The test device of the capture-card layer: one 1280x720 progressive mode at 25 frames a
// second, its frames made on the device's thread in 8-bit YUV 4:2:2 (U Y0 V Y1), paced by the
// monotonic clock.
#include "capture/card_test_device.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr int64_t kFrameNs = 40000000;  // 25 frames a second
constexpr int32_t kBarShift = 16;       // pixels the bars move a frame
constexpr int32_t kSquare = 96;

// Eight bars: white, yellow, cyan, green, magenta, red, blue, black, as Y, U, V.
struct Yuv {
  uint8_t y, u, v;
};
constexpr Yuv kBars[8] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                          {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};

struct TestDevice {
  CardSource source;
  CardMode mode;
  CardInputCallback* callback;
  std::atomic<bool> running;
  pthread_t thread;
  bool started;
  std::vector<uint8_t> frame;
};

TestDevice g_device{};

// The pattern of frame n: the bars scrolled right by n steps, a white square moving along the
// middle row of the picture, one step a frame.
void pattern_make(TestDevice* d, uint64_t n) {
  const int64_t row_bytes = int64_t(kWidth) * 2;
  const int32_t shift = int32_t((n * kBarShift) % kWidth);
  const int32_t square_x = int32_t((n * 8) % (kWidth - kSquare));
  const int32_t square_y = (kHeight - kSquare) / 2;
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = d->frame.data() + y * row_bytes;
    const bool square_row = y >= square_y && y < square_y + kSquare;
    for (int32_t x = 0; x < kWidth; x += 2) {
      Yuv c = kBars[((x - shift + kWidth) % kWidth) * 8 / kWidth];
      if (square_row && x >= square_x && x < square_x + kSquare) c = {235, 128, 128};
      uint8_t* p = row + x * 2;
      p[0] = c.u;
      p[1] = c.y;
      p[2] = c.v;
      p[3] = c.y;
    }
  }
}

void* run(void* argument) {
  auto* d = static_cast<TestDevice*>(argument);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (uint64_t n = 0; d->running.load(); ++n) {
    pattern_make(d, n);
    const CardFrame frame{0, kWidth, kHeight, d->frame.data(), int64_t(kWidth) * 2};
    d->callback->frame_arrived(d->callback, &frame, nullptr);
    next.tv_nsec += kFrameNs;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  return nullptr;
}

void device_stop(CardSource* source) {
  auto* d = static_cast<TestDevice*>(source->data);
  d->running = false;
  if (d->started) pthread_join(d->thread, nullptr);
  d->started = false;
}

void device_start(CardSource* source, const CardMode*, CardInputCallback* callback) {
  auto* d = static_cast<TestDevice*>(source->data);
  device_stop(source);
  if (d->frame.empty()) d->frame.resize(size_t(int64_t(kWidth) * 2 * kHeight));
  d->callback = callback;
  d->running = true;
  d->started = pthread_create(&d->thread, nullptr, run, d) == 0;
  if (!d->started) d->running = false;
}

bool asked_for() {
  const char* value = std::getenv(kCardTestDeviceVariable);
  return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace

CardSource* card_test_device() {
  if (!asked_for()) return nullptr;
  TestDevice* d = &g_device;
  d->mode = CardMode{1, kWidth, kHeight, true, 1000, 25000, kCardProgressive};
  d->source = CardSource{kCardTestDeviceModel, &d->mode, 1, device_start, device_stop, d, nullptr, false, nullptr};
  return &d->source;
}
