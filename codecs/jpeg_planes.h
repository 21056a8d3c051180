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
  int16_t* coef = nullptr;        // quantised, natural order, 64 a block
  uint64_t* nonzero = nullptr;    // a block's non-zero coefficients, bit k for zig-zag index k
};

// Fills planes[0] (and planes[1] and [2], Cb and Cr, with jpeg_downsample unless grey) from
// the picture. Samples right of or below the picture repeat the last column and row.
// Band-parallel; the result does not depend on the thread count.
void jpeg_fill_planes(const uint32_t* pixels, int32_t width, int32_t height, bool grey,
                      int32_t h_ratio, int32_t v_ratio, JpegEncodePlane* planes);
// Fills the Cb and Cr planes from the picture, averaged over the chroma subsampling: halved
// horizontally (h_ratio 2) pixel pairs are averaged, then halved vertically (v_ratio 2) the
// averaged rows, each as (a + b) >> 1; an odd last column or row keeps its own value.
void jpeg_downsample(const uint32_t* pixels, int32_t width, int32_t height, int32_t h_ratio,
                     int32_t v_ratio, JpegEncodePlane* cb_plane, JpegEncodePlane* cr_plane);
