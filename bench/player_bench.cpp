// Playing a scene in the player window: 250 frames at 25 frames a second of a painted
// background, two levels of 1280 x 720 drawings each held two frames and a sound level, played
// in real time by the player window on a private X server with its sound on ALSA's "null"
// device, the frames following the sound clock the player reads from the device. The window is
// made as large as the screen allows, so the frames are composed near the pictures' own size.
//
// Reports the wall time from the play request to the playback's stop, the frames whose picture
// never reached the screen, how far pictures reached the screen before and after their sound
// was heard (the largest of both, in frames and ms), the compositions made while playing, the
// time from the play request to the device's start, the size frames were composed at, and the
// load average when the play began.
#include "tests/compositor/fx_fixture.h"  // first: gtest before the X headers

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_drawings.h"
#include "player/player_window.h"
#include "tests/compositor/compositor_fixture.h"
#include "tests/sound/test_backend.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr uint32_t kAspect = 65536 * 16 / 25;
constexpr uint32_t kFrames = 250;
constexpr uint32_t kRate = 6400;  // 25 frames a second
constexpr uint32_t kHold = 2;
constexpr int kDrawingLevels = 2;
constexpr uint32_t kSoundRate = 22050;
// The player window over the private server's screen of 1280 x 1024.
constexpr int32_t kWindowWidth = 1280, kWindowHeight = 1000;

int64_t now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Scene : CompositorTest {
  void TestBody() override {}

  ObjectId stored(const std::string& name, std::vector<uint32_t> raw) {
    const ObjectId id = picture(name.c_str(), kWidth, kHeight, kAspect);
    store_picture_data(id, std::move(raw), kWidth, kHeight);
    return id;
  }

  // Level 0 the background (the drawing shapes over an opaque sky, held the whole scene), levels
  // 1 and 2 a new drawing every kHold frames, level 3 the sound.
  void build() {
    format(kWidth, kHeight, kAspect, kRate);
    std::vector<uint32_t> background = drawing_raw(kWidth, kHeight, 1);
    for (size_t i = 0; i < background.size(); ++i)
      if (background[i] == 0x0000FFFF) background[i] = 0xFF6080C0u + uint32_t(i / kWidth / 8);
    expose(0, {{kFrames, stored("background", std::move(background))}});
    for (int level = 1; level <= kDrawingLevels; ++level) {
      std::vector<ExposureRun> runs;
      for (uint32_t frame = 0; frame < kFrames; frame += kHold) {
        const uint32_t seed = uint32_t(level) * 1000 + frame;
        const std::string name = "drawing_" + std::to_string(seed);
        runs.push_back({kHold, stored(name, drawing_raw(kWidth, kHeight, seed))});
      }
      expose(level, runs);
    }
    const uint32_t samples = kFrames * kSoundRate * 256 / kRate + kSoundRate;
    expose(3, {{kFrames, sound("track", {sine(samples, 50, 8000)}, kSoundRate)}});
    entry(0);
  }
};

// What a play put on screen. The playback's picture source and the player's sound fill are
// wrapped: the first fill starts the stopped device, which from then on plays its stream at
// the real-time rate, so the sound of a frame is heard at a known moment; each frame's picture
// is timed as it reaches the screen while playing.
struct PlayWatch {
  PlaybackPictures inner;
  SoundFillFn inner_fill;
  PlayerWindow* player;
  std::vector<int64_t> shown_ns;  // a frame's: the moment its picture reached the screen, or 0
  std::vector<bool> hold_start;   // the frame was the first of the picture shown
  uint64_t compositions = 0;
  int64_t started_ns = 0, stopped_ns = 0, device_started_ns = 0;
  // Where the player's sound began: the frame, and its sample in the device's stream at its rate.
  uint32_t sound_start = 0, sound_rate = 0;
  uint64_t sound_anchor = 0;
  int32_t frame_width = 0, frame_height = 0;  // the size the play composed at
};

PlayWatch* g_watch;  // the watch of the play running (the sound fill has no data word of ours)

PlayWatch* watch_of(void* data) { return static_cast<PlayWatch*>(data); }

uint32_t watch_prepare(void* data, uint32_t frame, uint32_t limit) {
  PlayWatch* w = watch_of(data);
  return w->inner.prepare(w->inner.data, frame, limit);
}

Status watch_compose(void* data) {
  PlayWatch* w = watch_of(data);
  if (w->started_ns && !w->stopped_ns) w->compositions += 1;
  return w->inner.compose(w->inner.data);
}

void watch_fill(SoundSource* source, int64_t halves) {
  PlayWatch* w = g_watch;
  if (!w->device_started_ns) w->device_started_ns = now_ns();
  w->inner_fill(source, halves);
}

// The picture shown holds from `frame` up to the playback's hold end; its frames not seen yet
// are seen now.
void watch_show(void* data, uint32_t frame) {
  PlayWatch* w = watch_of(data);
  w->inner.show(w->inner.data, frame);
  const int64_t at = now_ns();
  const Playback& play = w->player->play;
  if (!w->started_ns || w->stopped_ns) return;
  if (!(play.flags & kPlayPlaying)) {
    const PlayerWindow* p = w->player;
    w->stopped_ns = at;
    w->sound_start = p->sound_start;
    w->sound_anchor = p->sound_anchor;
    w->sound_rate = p->sound.player ? p->sound.player->rate : 0;
    return;
  }
  for (uint32_t f = frame; f < std::min(play.hold_end, play.end); ++f) {
    if (w->shown_ns[f]) continue;
    w->shown_ns[f] = at;
    w->hold_start[f] = f == frame;
  }
}

// How far the pictures came before and after their sound, in ms, the largest of each: the first
// frame of each picture shown counts early or late, the held frames after it only late (a hold
// is on screen before its later frames are due). The sound of a frame is heard at the player's
// anchor in the device's stream plus the frame's time.
struct Offsets {
  double ahead_ms = 0, behind_ms = 0;
};

Offsets picture_offsets(const PlayWatch& w) {
  const double rate = w.sound_rate, frame_s = 256.0 / kRate;
  Offsets o;
  for (uint32_t f = 0; f < w.shown_ns.size(); ++f) {
    if (!w.shown_ns[f]) continue;
    const double heard_s = double(w.sound_anchor) / rate + double(f - w.sound_start) * frame_s;
    const double late_ms = double(w.shown_ns[f] - w.device_started_ns) * 1e-6 - heard_s * 1e3;
    o.behind_ms = std::max(o.behind_ms, late_ms);
    if (w.hold_start[f]) o.ahead_ms = std::max(o.ahead_ms, -late_ms);
  }
  return o;
}

class PlayerBench : public FxFixture {
 public:
  void TestBody() override {}

  // The display, the scene and the player window; false when one of them does not come up.
  bool start() {
    FxFixture::SetUp();
    display_up_ = !HasFatalFailure();
    if (!display_up_) return false;
    scene_.SetUp();
    if (HasFatalFailure()) return false;
    scene_.build();
    if (audio_player_acquire() != STATUS_OK) return false;
    audio_held_ = true;
    fx_settings()->player_options = kPlayerOptionsDefault;
    if (open_player(&player_, scene_.list(), nullptr, 0, 0, 0) != STATUS_OK) return false;
    return player_.sound_wanted;
  }

  void finish() {
    player_close(&player_);
    if (audio_held_) audio_player_release();
    scene_.TearDown();
    if (display_up_) FxFixture::TearDown();
  }

  // Lays the window out at its size, plays the range once through and answers what was seen;
  // false when the script did not run to its end.
  bool play(PlayWatch* watch, double* load) {
    watch->player = &player_;
    watch->inner = player_.play.pictures;
    watch->shown_ns.assign(player_.play.end, 0);
    watch->hold_start.assign(player_.play.end, false);
    watch->inner_fill = player_.sound.fill;
    player_.sound.fill = watch_fill;
    g_watch = watch;
    player_.play.pictures = {watch_prepare, watch_compose, watch_show, watch};
    const Window xid = player_.window.platform.x_window;
    std::vector<Step> steps = {
        {[&] {
           XMoveResizeWindow(observer_, xid, 0, 0, kWindowWidth, kWindowHeight);
           XFlush(observer_);
           return true;
         }},
        {[&] {
           if (player_.window.width != kWindowWidth) return false;
           // The sizer beside the layer list dragged to its left end: the view takes the rest.
           player_.split = kWindowWidth;
           player_layout(&player_);
           return true;
         }},
        {[&] { return !player_.view_resized && player_.screen_head.width == player_.view_width; },
         50},
        {[&] {
           getloadavg(load, 1);
           watch->frame_width = player_.context.output->head.width;
           watch->frame_height = player_.context.output->head.height;
           watch->started_ns = now_ns();
           player_play(&player_, player_.play.first);
           return true;
         }},
        {[&] { return (player_.play.flags & kPlayPlaying) == 0; }},
    };
    return run_steps(steps, 100000000);
  }

  void script_ending() override { player_close(&player_); }

 private:
  PlayerWindow player_{};
  Scene scene_;
  BackendScope backend_{audio_backend_alsa("null"), 0};
  bool display_up_ = false, audio_held_ = false;
};

void BM_PlayScene250FramesAt25(benchmark::State& state) {
  for (auto _ : state) {
    PlayerBench bench;
    PlayWatch watch;
    double load = 0;
    if (!bench.start() || !bench.play(&watch, &load) || !watch.stopped_ns ||
        !watch.device_started_ns || !watch.sound_rate) {
      bench.finish();
      state.SkipWithError("the player did not open with sound or did not play to the end");
      break;
    }
    const double seconds = double(watch.stopped_ns - watch.started_ns) * 1e-9;
    state.SetIterationTime(seconds);
    const Offsets offsets = picture_offsets(watch);
    const double frame_ms = 256000.0 / kRate, lag_ms = std::max(offsets.ahead_ms, offsets.behind_ms);
    state.counters["play_seconds"] = seconds;
    state.counters["dropped_frames"] =
        double(std::count(watch.shown_ns.begin(), watch.shown_ns.end(), 0));
    state.counters["largest_lag_ms"] = lag_ms;
    state.counters["largest_lag_frames"] = lag_ms / frame_ms;
    state.counters["picture_ahead_ms"] = offsets.ahead_ms;
    state.counters["picture_behind_ms"] = offsets.behind_ms;
    state.counters["compositions"] = double(watch.compositions);
    state.counters["sound_start_ms"] = double(watch.device_started_ns - watch.started_ns) * 1e-6;
    state.counters["frame_width"] = watch.frame_width;
    state.counters["frame_height"] = watch.frame_height;
    state.counters["load_average"] = load;
    bench.finish();
  }
}
BENCHMARK(BM_PlayScene250FramesAt25)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
