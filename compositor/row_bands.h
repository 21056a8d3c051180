// Band-parallel passes over run-coded pictures. The rows are cut into one band per thread at
// stored rows (a block of repeated rows stays with the stored row above it), so every band is a
// run-coded picture by itself: each band is changed in place by an ordinary serial kernel and
// nothing is joined afterwards. The split balances stored rows, not rows. Bands write disjoint
// rows and the last band runs to the bottom, so results never depend on the thread count.
//
// The band records are the one shared array of band_records_get: one band-parallel pass at a
// time, started on the main thread.
#pragma once
#include <cstdint>

#include "foundation/band_loop.h"
#include "image/palette_chunk.h"

// Stored rows of a run-coded picture: rows not covered by a repeat word.
int32_t runs_stored_rows(const uint32_t* picture, int32_t width, int32_t height);

// Splits the picture into bands that begin at stored rows; answers the band records and writes
// the band count, or answers null when the caller is to run its kernel once over the whole
// picture (narrower than 64 columns, lower than 128 rows, too few stored rows for two threads,
// no records). stored_rows is the exact count when the caller knows it, else 0 or less.
BandRecord* row_bands_split(uint32_t* picture, int32_t width, int32_t height, int32_t* band_count,
                            int32_t stored_rows);

// The band body rule shared by every band-parallel pass: kernel(first word, rows) once per band,
// the last band taking every row from its first to the bottom; serially over the whole picture
// when the split gives no bands.
template <class Kernel>
void row_bands_launch(uint32_t* picture, int32_t width, int32_t height, int32_t stored_rows,
                      Kernel&& kernel) {
  int32_t count = 0;
  const BandRecord* records = row_bands_split(picture, width, height, &count, stored_rows);
  if (!records) {
    kernel(picture, height);
    return;
  }
  band_pool_run(count, count, [&](int32_t k) {
    const BandRecord& band = records[k];
    kernel(band.start, k == count - 1 ? height - band.first_row : band.row_count);
  });
}

// Recolours the picture for a marked display: colours a, b, match value c, colour d, match
// value e, colour f, page byte g, colour h (see runs_tint_highlight).
void runcoded_colour_parallel(uint32_t* picture, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                              uint32_t e, uint32_t f, uint32_t g, uint32_t h, int32_t width,
                              int32_t height, int32_t stored_rows);
// Two tones by coverage (see runs_tint_two_tone).
void runcoded_coverage_parallel(uint32_t* picture, uint32_t a, uint32_t b, uint32_t threshold,
                                int32_t width, int32_t height, int32_t stored_rows);
// Flattens the picture onto a solid colour.
void runcoded_flatten_parallel(uint32_t* picture, uint32_t background, int32_t width, int32_t height,
                               int32_t stored_rows);
// Resolves palette references and marks every colour with its check pattern for the key; the
// pattern table is made on the calling thread before any band reads it.
void runcoded_tagged_parallel(uint32_t* picture, const ColourPageTable* pages, uint32_t key,
                              int32_t width, int32_t height, int32_t stored_rows);

// Lays source over destination, in light-correct form for blend kind 1 (low byte), plain for
// any other; serial. Answers the stored rows of the destination.
int32_t runcoded_merge(uint32_t* destination, const uint32_t* source, int32_t width, int32_t height,
                       uint32_t blend_kind);
// The same with the blended pixels made opaque.
int32_t runcoded_merge_flatten(uint32_t* destination, const uint32_t* source, int32_t width,
                               int32_t height, uint32_t blend_kind);
