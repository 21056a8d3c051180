// The display speed test (see speed_test.h).
#include "app/speed_test.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "display/view_colour.h"
#include "foundation/log.h"
#include "image/image_descriptor.h"
#include "windows/view_window.h"

namespace {

constexpr int32_t kPhaseSeconds = 6;
constexpr uint32_t kPlainPicture = 0;

uint32_t next_colour(uint32_t colour) { return (colour + 0x10101) | 0xFF000000; }

// Puts the buffer into the view as a picture of the form and shows it.
void frame_show(FramebufferView* view, uint32_t* words, uint32_t form, int32_t length) {
  FramebufferDevice& d = view->device;
  d.head.picture.words = words;
  d.head.picture.form = form;
  d.head.picture.length = length;
  view_colour_apply(&d, nullptr, kDisplayTypeAuto);
  d.head.control(d.head.target, kFbRender, 0);
  view_refresh(view);
}

// Runs a frame step until six whole seconds have passed; answers the frames per second.
template <class Step>
long phase(Step step) {
  std::time_t start = std::time(nullptr);
  long frames = 0;
  while (std::time(nullptr) < start + kPhaseSeconds) {
    step();
    ++frames;
  }
  return (frames + 3) / kPhaseSeconds;
}

// Runs of 1, 2 ... 20 pixels, again from 1, each keeping its pixel positions; a run cut at a
// row's end goes on one longer in the next row.
void runs_fill(uint32_t* words, int32_t w, int32_t h, uint32_t* colour) {
  int32_t run = 1;
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = words + int64_t(y) * w;
    int32_t x = 0;
    while (x < w) {
      int32_t n = std::min(run, w - x);
      if (n > 1) {
        row[x] = uint32_t(n - 1);
        row[x + 1] = *colour;
      } else {
        row[x] = *colour;
      }
      *colour = next_colour(*colour);
      x += n;
      run = n + 1 > 20 ? 1 : n + 1;
    }
  }
}

}  // namespace

Status speed_test(int32_t width, int32_t height) {
  width = std::max(width, 10);
  height = std::max(height, 10);
  auto* window = static_cast<ViewWindow*>(std::calloc(1, sizeof(ViewWindow)));
  if (!window) {
    log_error("PerfTest: no memory");
    return STATUS_NO_MEMORY;
  }
  if (view_create(window, nullptr, nullptr, 0, 0, false) != STATUS_OK) {
    log_error("PerfTest: cannot open window");
    std::free(window);
    return STATUS_DENIED;
  }
  FramebufferView* view = &window->view;
  view->device.flags |= kFbFixedSize;
  view->device.fixed_size = FbSize{width, height};
  view_window_layout(window);
  // The device's own size decides the buffer, so a device that did not take the size asked for
  // is never written past.
  int32_t w = view->device.head.width, h = view->device.head.height;
  auto* words = static_cast<uint32_t*>(std::calloc(size_t(std::max(w, 1)) * size_t(std::max(h, 1)), 4));
  if (!words || w < 2 || h < 2) {
    log_error("Cannot allocate memory\n");
    std::free(words);
    view_window_close(window, false);
    std::free(window);
    return STATUS_NO_MEMORY;
  }
  std::printf(": Performance test for (%dx%d) size\n", width, height);
  std::printf(": Framebuffer: ATTRPIX->hwdepend->display\n");
  std::fflush(stdout);
  const int32_t length = w * h;
  uint32_t colour = 0xFFFFFFFF;
  long rate = phase([&] {
    words[0] = uint32_t(w - 1);
    words[1] = colour;
    words[w] = uint32_t(h + 0x7FFE);
    colour = next_colour(colour);
    frame_show(view, words, kPictureRunCoded, length);
  });
  std::printf(": Compressed blank: %ld/s\n", rate);
  rate = phase([&] {
    for (int32_t i = 0; i < length; ++i) {
      words[i] = colour;
      colour = next_colour(colour);
    }
    frame_show(view, words, kPlainPicture, length);
  });
  std::printf(": Uncompressed: %ld/s\n", rate);
  rate = phase([&] {
    runs_fill(words, w, h, &colour);
    frame_show(view, words, kPictureRunCoded, length);
  });
  std::printf(": Compressed, (1:10) : %ld/s\n", rate);
  rate = phase([&] { view_refresh(view); });
  std::printf(": Display only: %ld/s\n", rate);
  std::fflush(stdout);
  std::free(words);
  view_window_close(window, false);
  std::free(window);
  return STATUS_OK;
}
