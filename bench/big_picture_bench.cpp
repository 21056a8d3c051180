// How long input waits on a 6000 x 4500 line drawing (black rings and a frame on white paper) in
// a Paint picture window on a private X server: the drawing chosen in the item strip after a
// 320 x 240 one (the item switch, the canvas load and the idle pass that draws the view), a fill
// click inside a ring and one on the paper around them (each followed by the idle pass that
// draws the view again), and the stepped read of the drawing as a PNG file, whose longest step
// is the one input waits for. Each reports its worst and mean time.
#include "bench/layered_picture_window.h"  // first: gtest before the X headers

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "capture/area_fill.h"
#include "capture/item_switch.h"
#include "display/png_glue.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/side_panel.h"
#include "windows/picture/picture_operations.h"

namespace {

constexpr int32_t kBigW = 6000, kBigH = 4500, kSmallW = 320, kSmallH = 240, kRounds = 5;

// White paper, three black rings 9 pixels wide around the middle and a frame a tenth in.
std::vector<uint32_t> line_drawing(int32_t w, int32_t h) {
  std::vector<uint32_t> p(size_t(w) * h, 0xFFFFFFFFu);
  const int64_t cx = w / 2, cy = h / 2;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int64_t d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      bool ink = false;
      for (int64_t r : {int64_t(h) / 8, int64_t(h) / 4, int64_t(h) * 3 / 8})
        ink = ink || (d2 >= (r - 4) * (r - 4) && d2 <= (r + 4) * (r + 4));
      const bool frame_x = (x >= w / 10 && x < w / 10 + 9) || (x >= w * 9 / 10 - 9 && x < w * 9 / 10);
      const bool frame_y = (y >= h / 10 && y < h / 10 + 9) || (y >= h * 9 / 10 - 9 && y < h * 9 / 10);
      ink = ink || (frame_x && y >= h / 10 && y < h * 9 / 10) || (frame_y && x >= w / 10 && x < w * 9 / 10);
      if (ink) p[size_t(y) * w + x] = 0xFF000000u;
    }
  return p;
}

struct Times {
  int64_t worst = 0, total = 0, count = 0;
  void add(int64_t t) {
    worst = std::max(worst, t);
    total += t;
    ++count;
  }
  void report(benchmark::State& state, const char* name) const {
    state.counters[std::string(name) + "_worst_ms"] = double(worst) / 1e6;
    state.counters[std::string(name) + "_mean_ms"] = count ? double(total) / double(count) / 1e6 : 0;
  }
};

struct BigPictureWindow : LayeredPictureWindow {
  ObjectId small = 0, big = 0;
  PictureWindow* open_both() {
    small = picture_item("small", line_drawing(kSmallW, kSmallH), kSmallW, kSmallH);
    big = picture_item("big", line_drawing(kBigW, kBigH), kBigW, kBigH);
    return open_on_item(small);
  }
  // Set up with both items and the window open on the small one; null, the benchmark skipped
  // and the fixture torn down, when the window did not open.
  PictureWindow* opened(benchmark::State& state) {
    SetUp();
    PictureWindow* w = open_both();
    if (!w) {
      state.SkipWithError("the picture window did not open");
      TearDown();
    }
    return w;
  }
  // The item chosen in the strip, and the idle pass that draws it.
  void choose(PictureWindow* w, ObjectId item) {
    level_->current_item = item;
    picture_item_switch(&w->state, 2);
    panel_idle_pass(w);
  }
};

void BM_BigPictureChosenInTheStrip(benchmark::State& state) {
  BigPictureWindow fixture;
  PictureWindow* w = fixture.opened(state);
  if (!w) return;
  Times taken;
  for (auto _ : state) {
    fixture.run_focused([&] {
      for (int32_t round = 0; round < kRounds; ++round) {
        fixture.choose(w, fixture.small);
        const int64_t t0 = bench_clock_ns();
        fixture.choose(w, fixture.big);
        taken.add(bench_clock_ns() - t0);
      }
    });
  }
  taken.report(state, "choose");
  fixture.TearDown();
}
BENCHMARK(BM_BigPictureChosenInTheStrip)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BigPictureFillClick(benchmark::State& state) {
  BigPictureWindow fixture;
  PictureWindow* w = fixture.opened(state);
  if (!w) return;
  PictureWindowState& s = w->state;
  Times inner, outer, drawn;
  for (auto _ : state) {
    fixture.run_focused([&] {
      fixture.choose(w, fixture.big);
      s.tool_page = kToolFill;
      s.pen_colour = 0;
      s.colour_slot_index = 0;
      for (int32_t round = 0; round < kRounds; ++round) {
        // Inside the inner ring, then on the paper between the outer ring and the frame.
        for (const auto& [x, y, times] : {std::tuple{kBigW / 2, kBigH / 2, &inner},
                                          std::tuple{kBigW / 2, kBigH / 10 + 50, &outer}}) {
          s.colour_slots[0] = round % 2 ? 0xFFC02020u : 0xFF2040C0u;
          s.fill_segment = Rect{x, y, x + 1, y + 1};
          const int64_t t0 = bench_clock_ns();
          tool_gesture_apply(w);
          const int64_t t1 = bench_clock_ns();
          panel_idle_pass(w);
          times->add(t1 - t0);
          drawn.add(bench_clock_ns() - t1);
        }
      }
    });
  }
  inner.report(state, "fill_in_ring");
  outer.report(state, "fill_on_paper");
  drawn.report(state, "view_after_fill");
  fixture.TearDown();
}
BENCHMARK(BM_BigPictureFillClick)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The PNG file of the drawing, written by the program's own PNG writer.
std::string big_png() {
  std::vector<uint32_t> pixels = line_drawing(kBigW, kBigH);
  HandlerImage image{};
  image.width = kBigW;
  image.height = kBigH;
  image.pixel_count = int64_t(kBigW) * kBigH;
  image.source = pixels.data();
  PngState state{};
  std::string path;
  if (png_write_file(&state, &image, 0, 128, 0) == STATUS_CONTINUE && png_write_file(&state, &image, 0, 0, 1) == 0) {
    char name[] = "/tmp/tamlo_bench_big_XXXXXX";
    const int fd = mkstemp(name);
    bool ok = fd >= 0;
    uint64_t left = state.position;
    for (PngBlock* b = state.head; ok && b && left; b = b->next) {
      const size_t n = left < kPngBlockBytes ? size_t(left) : kPngBlockBytes;
      ok = ::write(fd, b->data, n) == ssize_t(n);
      left -= n;
    }
    if (fd >= 0) close(fd);
    if (ok) path = name;
    else unlink(name);
  }
  png_write_file(&state, &image, 0, 0, 2);
  return path;
}

void BM_BigPngReadStep(benchmark::State& state) {
  if (png_library_load() != STATUS_OK) {
    state.SkipWithError("libpng did not load");
    return;
  }
  const std::string path = big_png();
  if (path.empty()) {
    state.SkipWithError("the PNG file could not be written");
    return;
  }
  Times steps;
  for (auto _ : state) {
    // Fresh memory, as the handler's pixel map is: its pages are mapped as the rows reach them.
    auto* pixels = static_cast<uint32_t*>(std::malloc(size_t(kBigW) * kBigH * 4));
    const int fd = open(path.c_str(), O_RDONLY);
    uint8_t head[12] = {};
    if (!pixels || fd < 0 || ::read(fd, head, 12) != 12) {
      state.SkipWithError("the PNG file could not be read");
      std::free(pixels);
      if (fd >= 0) close(fd);
      break;
    }
    PngState png{};
    HandlerImage image{};
    Status status = png_read_file(&png, &image, head, fd, 0);
    image.destination = pixels;
    while (status == STATUS_CONTINUE) {
      const int64_t t0 = bench_clock_ns();
      status = png_read_file(&png, &image, head, fd, 1);
      steps.add(bench_clock_ns() - t0);
    }
    png_read_file(&png, &image, head, fd, 2);
    close(fd);
    benchmark::DoNotOptimize(pixels[0]);
    std::free(pixels);
  }
  steps.report(state, "read_step");
  unlink(path.c_str());
}
BENCHMARK(BM_BigPngReadStep)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
