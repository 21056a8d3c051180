// Band-parallel run-coding and the joining of its seams.
#include "image/run_compress_bands.h"

#include "foundation/loop_threads.h"
#include "image/pixel_word.h"
#include "image/run_coded_image.h"

namespace {

// Compresses bands of rows independently on the band pool, then merges equal stored rows across
// the band borders; narrow pictures and low thread counts take the serial coder. Each band leaves
// its first and last stored row in its record, which the seam join reads, so the join must wait
// for all bands.
constexpr int32_t kSerialWidth = 64;

// The rows of band k, or false when it has none.
bool band_rows(const CompressRunsBandData* data, int32_t k, BandRecord** record, int32_t* rows) {
  if (k < 0 || k >= data->count) return false;
  *record = data->records + k;
  int32_t first = (*record)->first_row;
  *rows = (*record)->row_count;
  if (*rows <= 0) return false;
  (*record)->start = data->image + int64_t(first) * data->width;
  return true;
}

// Item-by-item equality of two stored rows.
bool stored_rows_equal(const uint32_t* a, const uint32_t* b, int32_t width) {
  // Filler words inside a run are skipped, as they may differ between equal rows: a count word of
  // 4 moves on five words.
  int32_t i = 0;
  while (i < width) {
    uint32_t w = a[i];
    if (w != b[i]) return false;
    if (w > kRunCountMax) {
      ++i;
    } else {
      if (a[i + 1] != b[i + 1]) return false;
      i += int32_t(w) + 1;
    }
  }
  return true;
}

template <bool kCount>
int32_t launch(uint32_t* image, int32_t width, int32_t height) {
  int32_t serial_count = height;
  auto serial = [&] {
    if constexpr (kCount)
      compress_runs_counted_serial(image, width, height, &serial_count);
    else
      compress_runs_serial(image, width, height);
    return serial_count;
  };
  if (width < kSerialWidth) return serial();
  int32_t threads = loop_thread_count(height >> 6);
  if (threads < 2) return serial();
  int32_t count = band_count(threads, height, kBandRowsLeast);
  BandRecord* records = band_records_get(count);
  if (!records) return height;  // left raw: every row stored
  band_records_plan(records, count, height);
  CompressRunsBandData data{image, width, height, records, count};
  band_pool_run(threads, count, [&](int32_t k) {
    if constexpr (kCount)
      compress_runs_counted_band(&data, k);
    else
      compress_runs_band(&data, k);
  });
  int32_t joined = compress_runs_seams_join(&data);
  if constexpr (!kCount) return 0;
  int32_t total = 0;
  for (int32_t k = 0; k < count; ++k)
    if (records[k].start) total += records[k].row_count;
  // Each joined seam turned one counted stored row into a repeated one.
  return total - joined;
}

}  // namespace

void compress_runs_band(CompressRunsBandData* data, int32_t band) {
  BandRecord* record;
  int32_t rows;
  if (!band_rows(data, band, &record, &rows)) return;
  record->tail = compress_runs_serial(record->start, data->width, rows);
}

void compress_runs_counted_band(CompressRunsBandData* data, int32_t band) {
  BandRecord* record;
  int32_t rows;
  if (!band_rows(data, band, &record, &rows)) return;
  // row_count goes in as the band's rows and comes out as its stored rows, so the plan must be
  // made anew before another run.
  record->tail = compress_runs_counted_serial(record->start, data->width, rows, &record->row_count);
}

int32_t compress_runs_seams_join(const CompressRunsBandData* data) {
  int32_t width = data->width;
  const uint32_t* image_end = data->image + int64_t(data->height) * width;
  int32_t joined = 0;
  // Going upward lets a group spanning several bands grow: the lower join extends this band's
  // repeat word before the next join reads it.
  for (int32_t k = data->count - 1; k >= 1; --k) {
    const BandRecord& band = data->records[k];
    const BandRecord& above = data->records[k - 1];
    if (!band.start || !above.start) continue;
    if (!stored_rows_equal(above.tail, band.start, width)) continue;
    // If the tail is the last row of its band, this is band.start itself, so the rows must be
    // compared before the write.
    uint32_t* a = above.tail + width;
    const uint32_t* b_place = band.start + width;
    // A one-row band at the bottom has no row below to read.
    bool b_repeat = b_place < image_end && word_is_repeat(*b_place);
    uint32_t b = b_repeat ? *b_place : 0;
    // The merged group covers both groups and the joined row: 0x8002 (3 rows) on each side gives
    // 0x8006, 7 rows. Heights up to 32767 keep the word within kRepeatWordLast.
    if (!word_is_repeat(*a))
      *a = b_repeat ? b + 1 : kRepeatWordFirst;
    else
      *a = b_repeat ? *a + b - 0x7FFE : *a + 1;
    ++joined;
  }
  return joined;
}

void compress_runs_bands(uint32_t* image, int32_t width, int32_t height) {
  launch<false>(image, width, height);
}

int32_t compress_runs_counted_bands(uint32_t* image, int32_t width, int32_t height) {
  return launch<true>(image, width, height);
}
