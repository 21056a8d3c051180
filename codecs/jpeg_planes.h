// The encoder's first stage: 32-bit pixels (0xAARRGGBB) converted into component planes padded
// to whole MCUs, grey, or Y with Cb and Cr averaged over the chroma subsampling.
#pragma once
#include <cstdint>

// One component of the picture being encoded.
struct JpegEncodePlane {
  uint8_t* samples = nullptr;
  int32_t width = 0, height = 0;  // padded to whole MCUs
  int32_t h = 1, v = 1;           // blocks of the MCU
  int32_t quant = 0;              // table 0 or 1
};

// Fills luma rows first to end - 1 of planes[0] (first and end multiples of v_ratio) and, unless
// grey, the rows of Cb and Cr (planes[1] and [2]) under them, averaged over the chroma
// subsampling: halved horizontally (h_ratio 2) pixel pairs are averaged, then halved vertically
// (v_ratio 2) the averaged rows, each as (a + b) >> 1; an odd last column or row keeps its own
// value. The samples of each plane hold only those rows, beginning with the first. Samples right
// of or below the picture repeat the last column and row. Runs on the calling thread.
void jpeg_fill_plane_rows(const uint32_t* pixels, int32_t width, int32_t height, bool grey,
                          int32_t h_ratio, int32_t v_ratio, int32_t first, int32_t end,
                          JpegEncodePlane* planes);
