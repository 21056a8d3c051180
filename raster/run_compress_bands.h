// Band-parallel run-coding: each band of rows is compressed on its own thread, then the seams
// are joined on the calling thread so that the result reads exactly as the serial one.
#pragma once
#include <cstdint>

#include "raster/band_loop.h"

// The data record of a run-coding region.
struct CompressRunsBandData {
  uint32_t* image;
  int32_t width;
  int32_t height;
  BandRecord* records;  // records[0 ... count-1]
  int32_t count;
};

void compress_runs_bands(uint32_t* image, int32_t width, int32_t height);
int32_t compress_runs_counted_bands(uint32_t* image, int32_t width, int32_t height);

// Band bodies: each thread compresses the rows of its record (the last granted thread takes
// every row to the end of the image).
void compress_runs_band(CompressRunsBandData* data);
void compress_runs_counted_band(CompressRunsBandData* data);

// Joins the bands at their seams, from the last to the first; answers the number of seams
// joined (each one stored row less).
int32_t compress_runs_seams_join(const CompressRunsBandData* data);
