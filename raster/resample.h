// Resampling: a raw source picture placed into a destination under a parallelogram map, each
// destination pixel taking the nearest source pixel found by integer stepping. The source's
// top-left, top-right and bottom-left corners are given as destination pixel positions (of its
// corner pixels, or of its edges for the placed forms); pixels outside the parallelogram are the
// fill (raw) or transparent (run-coded). Pixel words are copied unchanged. Row engines write
// given row ranges; the whole-picture launchers clip the work to the rows the parallelogram
// touches and spread them over threads.
#pragma once
#include <cstdint>

struct ResampleRequest {
  const uint32_t* source;  // raw source, source_width x source_height words
  uint32_t* dest;          // destination, dest_width x dest_height words
  int32_t source_width;
  int32_t source_height;
  int32_t dest_width;
  int32_t dest_height;
  int64_t x0, y0;  // destination position of source pixel (0, 0)
  int64_t x1, y1;  // of source pixel (source_width - 1, 0)
  int64_t x2, y2;  // of source pixel (0, source_height - 1)
};

// A request whose corners span the whole destination: every destination pixel is sampled.
ResampleRequest resample_whole_request(const uint32_t* source, uint32_t* dest, int32_t source_width,
                                       int32_t source_height, int32_t dest_width, int32_t dest_height);
// A picture placed with its corners on its edges (its right edge one past its last column, its
// bottom edge one past its last row) drawn into the whole destination, raw with the fill outside
// it or run-coded with transparent words. Each destination pixel whose centre lies on the picture
// takes the source pixel under that centre, so a picture scaled by a whole factor, mirrored,
// flipped or turned by a quarter covers its place and nothing beside it and shows each of its
// columns and rows where it belongs. A picture only moved (at its own size, neither mirrored nor
// turned) is copied to its place word for word. Corners farther than 2^24 pixels out draw
// nothing.
void resample_placed_raw(const ResampleRequest& placed, uint32_t fill);
void resample_placed_runs(const ResampleRequest& placed);

void resample_raw(const ResampleRequest* request, uint32_t fill);
void resample_runs(const ResampleRequest* request);
int32_t resample_runs_counted(const ResampleRequest* request);

// Row engines: fill (or transparent) rows_above rows ending at first_row, sample rows
// first_row ... end_row - 1, fill rows_below rows starting at end_row. The run-coded engines
// answer the start of the last stored row they wrote; the counted one also its stored rows.
void resample_rows(const ResampleRequest* request, uint32_t fill, int32_t first_row, int32_t end_row,
                   int32_t rows_above, int32_t rows_below);
uint32_t* resample_rows_runs(const ResampleRequest* request, int32_t first_row, int32_t end_row,
                             int32_t rows_above, int32_t rows_below);
uint32_t* resample_rows_runs_counted(const ResampleRequest* request, int32_t first_row, int32_t end_row,
                                     int32_t rows_above, int32_t rows_below, int32_t* count);
