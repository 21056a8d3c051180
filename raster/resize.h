// Resizing whole pictures: raw and run-coded pictures point-sampled with per-pixel step tables
// when the widths allow it (the narrower width at most 8,190 and the ratio at most 255), else by
// the parallelogram resampler; and in-place area reduction of rows or columns in squared light
// that keeps palette references and transparency apart. The source comes first, then the
// destination, then source width and height, then destination width and height.
#pragma once
#include <cstdint>

void image_resize(const uint32_t* source, uint32_t* destination, int32_t source_width, int32_t source_height,
                  int32_t destination_width, int32_t destination_height);
// On the resampler's road the source is expanded to its raw form in place and stays so.
void resize_runs(uint32_t* source, uint32_t* destination, int32_t source_width, int32_t source_height,
                 int32_t destination_width, int32_t destination_height);
void image_resize_sampled(const uint32_t* source, uint32_t* destination, int32_t source_width,
                          int32_t source_height, int32_t destination_width, int32_t destination_height);
// Always expands the source in place and resamples it.
void resize_runs_sampled(uint32_t* source, uint32_t* destination, int32_t source_width, int32_t source_height,
                         int32_t destination_width, int32_t destination_height);

// Reduce every row (column) of a raw picture in place from the source length to a smaller
// destination length; the result is packed with the new row length (or row count).
void stretch_rows(uint32_t* picture, uint32_t source_width, uint32_t rows, uint32_t destination_width);
void stretch_columns(uint32_t* picture, uint32_t width, uint32_t source_height, uint32_t destination_height);
