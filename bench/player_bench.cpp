// Playback pacing: a 250-frame range at 25 frames a second played through the engine in ticks
// of 4 ms of wall-clock time, every drawing held two frames and each composition copying a
// 720 x 576 picture. Reports the wall time of the whole play, the pictures dropped and the
// largest lag in frames between the frame on screen and the clock.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gui/timer.h"
#include "player/playback.h"

namespace {

struct Pictures {
  std::vector<uint32_t> source, target;
  uint32_t prepared = 0;
};

uint32_t prepare(void* data, uint32_t frame, uint32_t limit) {
  static_cast<Pictures*>(data)->prepared = frame;
  return std::min<uint32_t>(2 - frame % 2, limit);
}
Status compose(void* data) {
  auto* p = static_cast<Pictures*>(data);
  std::memcpy(p->target.data(), p->source.data(), p->source.size() * 4);
  p->target[0] = p->prepared;
  benchmark::DoNotOptimize(p->target.data());
  return STATUS_OK;
}
void show(void*, uint32_t) {}

int64_t ticks_of(const timespec& t0) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return ((now.tv_sec - t0.tv_sec) * 1000000000LL + (now.tv_nsec - t0.tv_nsec)) / 4000000;
}

void BM_Play250FramesAt25(benchmark::State& state) {
  Pictures pictures;
  pictures.source.assign(720 * 576, 0xFF808080);
  pictures.target.resize(720 * 576);
  for (auto _ : state) {
    Playback play;
    playback_init(&play, {prepare, compose, show, &pictures}, kRateDefault);
    play.flags |= kPlayRealTime;
    playback_range(&play, 0, 250, 250);
    StepCounter counter{};
    step_counter_init(TICK_DIVISOR, play.effective_rate, &counter);
    timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    counter.last_tick = 0;
    int64_t clock_frames = 0, largest_lag = 0;
    playback_play(&play, 0);
    while (play.flags & kPlayPlaying) {
      const timespec pause = {0, 1000000};
      nanosleep(&pause, nullptr);
      const int64_t n = step_counter_advance(ticks_of(t0), &counter);
      if (n <= 0) continue;
      clock_frames += n;
      playback_tick(&play, uint32_t(n));
      if (play.flags & kPlayPlaying)
        largest_lag = std::max<int64_t>(largest_lag, clock_frames - int64_t(play.elapsed));
    }
    const double seconds = double(ticks_of(t0)) * 0.004;
    state.counters["play_seconds"] = seconds;
    state.counters["dropped"] = double(play.dropped);
    state.counters["largest_lag_frames"] = double(largest_lag);
    state.counters["pictures_shown"] = double(play.shown);
  }
}
BENCHMARK(BM_Play250FramesAt25)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
