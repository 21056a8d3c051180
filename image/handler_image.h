// The image record that the picture format handlers hand to the codecs: a picture's size, its
// frame aspect and the pixel buffers read into and written from.
#pragma once
#include <cstdint>

struct HandlerImage {
  uint32_t* destination;  // filled by readers: width x height raw pixel words
  int32_t width;
  int32_t height;
  int64_t pixel_count;
  uint32_t aspect;        // frame aspect fraction w/(w+h) x 65536, 16 bits; 0 for none
  uint32_t* source;       // read by writers
  uint32_t flags;         // bit 3: source holds a run-coded picture, else raw words
};
