// Band-parallel run-coding: each band of rows is compressed on its own thread, then the seams
// are joined on the calling thread so that the result reads exactly as the serial one.
#pragma once
#include <cstdint>

#include "foundation/band_loop.h"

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

// Band bodies: compress the rows of record `band` (any thread, in any order; a band that never
// runs keeps start = null and is passed over at the seams).
void compress_runs_band(CompressRunsBandData* data, int32_t band);
void compress_runs_counted_band(CompressRunsBandData* data, int32_t band);

// Joins the bands at their seams, from the last to the first; answers the number of seams
// joined (each one stored row less).
int32_t compress_runs_seams_join(const CompressRunsBandData* data);
