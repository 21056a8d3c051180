// The Paint picture window the window benchmarks drive on a private X server: opened on a picture
// of several raster sublayers made from the benchmark drawings. And the monotonic clock they time
// single events with.
#pragma once
#include "tests/windows/picture/picture_window_fixture.h"  // first: gtest before the X headers

#include <time.h>

#include <cstring>
#include <functional>
#include <vector>

#include "bench/bench_drawings.h"
#include "tests/support/program_environment.h"

inline int64_t bench_clock_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct LayeredPictureWindow : PictureWindowTest {
  void TestBody() override {}
  using PictureWindowTest::TearDown;
  // The benchmark program has no test runner to start the program's environment: the first
  // window benchmark starts it, and it ends with the process.
  void SetUp() override {
    ProgramEnvironment* environment = program_environment();
    if (!environment->running) environment->SetUp();
    PictureWindowTest::SetUp();
  }

  // A width x height picture with `layers` raster sublayers, each its own drawing, in a window.
  PictureWindow* open_layers(int32_t width, int32_t height, int32_t layers) {
    const ObjectId id = picture_item("layers", drawing_raw(width, height, 11), width, height);
    AttributeRecord* head = object_head(object_slot_find(scene_, id));
    for (int32_t layer = 1; layer < layers; ++layer) {
      std::vector<uint32_t> raw = drawing_raw(width, height, uint32_t(11 + layer * 7));
      compress_runs(raw.data(), width, height);
      raw.resize(size_t(picture_encode(raw.data(), picture_pack(raw.data(), width, height))));
      AttributeRecord* f = attribute_add(&head->next, uint32_t(raw.size() * 4));
      f->tag = 'F';
      f->subtag = uint8_t(layer << 3);
      std::memcpy(attribute_data(f), raw.data(), raw.size() * 4);
    }
    return open_on_item(id);
  }
  // Runs `body` once the window has the keyboard focus, inside the window's event loop.
  void run_focused(const std::function<void()>& body) {
    run_steps({{[&] {
                  xtest_focus(observer_, xid());
                  return true;
                }, 50},
               {[&] {
                  body();
                  return true;
                }}});
  }
};
