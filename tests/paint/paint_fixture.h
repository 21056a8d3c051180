// A canvas with its coverage mask and the picture window state that points at them, for the
// pen-mode tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "paint/pen_modes.h"

using Words = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

struct Paint {
  std::unique_ptr<PictureWindowState> state = std::make_unique<PictureWindowState>();
  Words canvas;
  Bytes coverage;
  Paint(int32_t w, int32_t h, uint32_t fill = 0xFFFF, uint8_t m = 255)
      : canvas(size_t(w) * h, fill), coverage(size_t(w) * h, m) {
    *state = PictureWindowState{};
    state->canvas_width = w;
    state->canvas_height = h;
    state->coverage_mask = coverage.data();
  }
  Status apply(int32_t mode, uint32_t colour, const Rect* rect = nullptr) {
    state->pen_mode = mode;
    state->pen_colour = colour;
    return pen_mode_apply_rect(state.get(), canvas.data(), rect);
  }
};


// One pixel painted with a mode, a pen colour and a second colour at coverage m.
struct OnePixel {
  int32_t mode;
  uint32_t colour, second, before;
  uint8_t m;
  uint32_t after;
  Status result;
};

inline void check_pixels(const std::vector<OnePixel>& cases, bool light = false) {
  for (const OnePixel& c : cases) {
    Paint p(1, 1, c.before, c.m);
    pen_curves_reset(p.state.get());
    p.state->light_correct = light;
    p.state->colour_slots[4] = c.second;
    const Status s = p.apply(c.mode, c.colour);
    EXPECT_EQ(p.canvas[0], c.after) << std::hex << "mode " << std::dec << c.mode << std::hex << " colour " << c.colour
                                    << " second " << c.second << " onto " << c.before << std::dec << " m " << int(c.m);
    EXPECT_EQ(s, c.result) << "mode " << c.mode;
  }
}
