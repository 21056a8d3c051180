// A picture window state with its capture record and peg frames for the capture tests, and
// small helpers over pixel words and bitmasks.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/capture_field.h"
#include "capture/capture_state.h"
#include "capture/capture_tables.h"
#include "paint/peg_recognition.h"
#include "paint/picture_window_state.h"

using CaptureWords = std::vector<uint32_t>;

// Owns the state and the capture record and links them by raw pointers. The state also points at
// the frames inside this object, so nothing may use the state after the window is gone.
struct CaptureWindow {
  std::unique_ptr<PictureWindowState> state = std::make_unique<PictureWindowState>();
  std::unique_ptr<CaptureState> capture = std::make_unique<CaptureState>();
  PegFrame frames[2];

  explicit CaptureWindow(int32_t width = 64, int32_t height = 48) {
    *state = PictureWindowState{};
    capture_state_init(capture.get());
    state->capture = capture.get();
    state->peg_frames = frames;
    state->picture_width = width;
    state->picture_height = height;
    state->picture_aspect_fraction = int32_t(frame_aspect_fraction(width, height));
    // The field aspect starts 100 above the capture parameter, so the two differ in a fresh
    // window.
    peg_frame_default(&frames[0], capture->parameters.values[kCapFieldAspect] + 100);
    frames[1] = frames[0];
  }
  ~CaptureWindow() { capture_state_release(capture.get()); }

  int32_t& parameter(int32_t i) { return capture->parameters.values[i]; }
  // Call this after setting parameters: the tables are built from the values at that moment.
  void build() { capture_tables_build(state.get()); }
};

inline uint32_t capture_alpha(uint32_t w) { return w >> 24; }
inline uint32_t capture_red(uint32_t w) { return (w >> 16) & 0xFF; }

// The stride is in bytes, so it is divided by 4 to count words, and bit 0 is the leftmost pixel:
// column 35 is bit 3 of word 1. Coordinates are not checked.
inline bool mask_bit(const Bitmask& mask, int32_t x, int32_t y) {
  return (mask.buffer[int64_t(y) * (mask.row_stride / 4) + (x >> 5)] >> (x & 31)) & 1;
}
inline void mask_set(Bitmask& mask, int32_t x, int32_t y) {
  mask.buffer[int64_t(y) * (mask.row_stride / 4) + (x >> 5)] |= 1u << (x & 31);
}
