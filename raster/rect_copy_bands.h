// Copying a rectangle of rows out of one picture into another that does not overlap it, in
// bands of rows on the band pool when it is large: the canvas's visible window into the view's
// compose buffer, a rectangle of a sublayer into its undo step.
#pragma once
#include <cstdint>

// Copies w words of each of rows rows, advancing source and destination by their own strides
// (in words); the two must not overlap. w or rows below 1 does nothing.
void rect_copy_bands(const uint32_t* source, uint32_t* destination, int32_t w, int32_t rows, int64_t source_stride,
                     int64_t destination_stride);
