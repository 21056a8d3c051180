// Band-parallel loops: thread counts from the amount of work, band formulas, the shared record
// array, and run-coding in bands, whose result must equal the serial one for any thread count.
#include "foundation/band_loop.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <vector>

#include "foundation/loop_threads.h"
#include "image/run_coded_image.h"
#include "image/run_compress_bands.h"
#include "tests/image/run_form.h"
#include "tests/support/thread_count.h"

namespace {

TEST(LoopThreadCount, AllThreadsOrNoneByTheAmountOfWork) {
  Threads eight(8);
  EXPECT_EQ(loop_thread_count(1), 1);
  EXPECT_EQ(loop_thread_count(0), 0);
  EXPECT_EQ(loop_thread_count(3), 0);
  EXPECT_EQ(loop_thread_count(4), 8);
  EXPECT_EQ(loop_thread_count(1000), 8);
  openmp_cores_log(1);
  EXPECT_EQ(loop_thread_count(2), 4);
  EXPECT_EQ(loop_thread_count(1), 1);
  openmp_cores_log(0);
  EXPECT_EQ(loop_thread_count(2), 0);
  EXPECT_EQ(loop_thread_count(100000), 0);
  EXPECT_EQ(loop_thread_count(1), 1);
}

TEST(LoopThreadCount, WorkMeasuresOfRowAndFlatOperations) {
  Threads eight(8);
  EXPECT_LT(loop_thread_count(8191 >> 12), 2);   // a flat operation of 8,191 words: serial
  EXPECT_LT(loop_thread_count(16383 >> 12), 2);
  EXPECT_EQ(loop_thread_count(16384 >> 12), 8);  // 4,096 x max(2, 8 / 2) words
  EXPECT_LT(loop_thread_count(255 >> 6), 2);     // a row operation of 255 rows: serial
  EXPECT_EQ(loop_thread_count(256 >> 6), 8);
}

TEST(BandFormulas, RowAndFlatBandsCoverTheJobWithoutGaps) {
  for (int32_t h : {1, 7, 127, 128, 1080}) {
    for (int32_t n : {1, 2, 3, 8}) {
      int32_t expect_first = 0;
      for (int32_t t = 0; t < n; ++t) {
        int32_t first, end;
        row_band(h, t, n, &first, &end);
        EXPECT_EQ(first, expect_first);
        EXPECT_EQ(first, h * t / n);
        expect_first = end;
      }
      EXPECT_EQ(expect_first, h);
    }
  }
  int64_t first, end;
  flat_band(int64_t(3) << 32, 1, 3, &first, &end);
  EXPECT_EQ(first, int64_t(1) << 32);
  EXPECT_EQ(end, int64_t(2) << 32);
}

TEST(BandFormulas, FourBandsPerThreadUnlessBandsGetTooSmall) {
  struct Case {
    int32_t threads;
    int64_t items, least;
    int32_t bands;
  };
  const Case cases[] = {
      {8, 1920 * 1080, 4096, 32},  // a frame of pixel words
      {8, 16384, 4096, 4},         // the smallest flat job on 8 threads wakes 3 helpers
      {2, 128, 16, 8},             // the smallest row job on 2 threads
      {8, 256, 16, 16},
      {8, 5, 16, 1},
      {3, 2, 1, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(band_count(c.threads, c.items, c.least), c.bands) << c.threads << " threads, " << c.items << " items";
}

TEST(BandRecords, PlanFollowsTheRowFormulaAndTheArrayOnlyGrows) {
  BandRecord* four = band_records_get(4);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(band_records_get(2), four);
  band_records_plan(four, 4, 130);
  const int32_t firsts[] = {0, 32, 65, 97};
  const int32_t counts[] = {32, 33, 32, 33};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(four[k].start, nullptr);
    EXPECT_EQ(four[k].first_row, firsts[k]);
    EXPECT_EQ(four[k].row_count, counts[k]);
  }
  BandRecord* more = band_records_get(64);
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(band_records_get(64), more);
  band_records_free();
}

TEST(BandLoops, FlatAndRowBandsCallTheLeafOncePerNonEmptyBand) {
  Threads four(4);
  std::vector<int> rows(100, 0);
  row_bands_run(4, 100, [&](int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) ++rows[size_t(y)];
  });
  EXPECT_EQ(rows, std::vector<int>(100, 1));
  std::atomic<int> calls{0};
  flat_bands_run(4, 2, [&](int64_t first, int64_t end) {
    EXPECT_LT(first, end);
    ++calls;
  });
  EXPECT_EQ(calls.load(), 2);
  flat_bands_run(1, 0, [&](int64_t, int64_t) { ++calls; });
  EXPECT_EQ(calls.load(), 2);
}

// Raw pictures that put every kind of seam between bands.
std::vector<uint32_t> seam_picture(int kind, int32_t width, int32_t height) {
  std::vector<uint32_t> p(size_t(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint32_t v = 0;
      switch (kind) {
        case 0: v = 0xFF000000; break;                                      // all rows equal
        case 1: v = (y / 5) % 2 ? 0xFF00FF00 : 0x0000FFFF; break;           // short groups
        case 2: v = y < height / 2 ? 0xFF0000FF : 0xFFFF0000; break;        // one change
        case 3: v = 0xFF000000 | uint32_t((x / 3 + y) * 2654435761u) >> 8; break;  // no repeats
        case 4: v = (y % 97 == 0) ? 0xFF111111 : 0xFF222222; break;         // long groups
        default: v = (y * 7 / height) % 2 ? 0xFF123456 : 0xFF654321; break;
      }
      p[size_t(int64_t(y) * width + x)] = v;
    }
  }
  return p;
}

TEST(CompressRunsBands, SameMeaningfulWordsAndCountForOneAndManyThreads) {
  for (int kind = 0; kind < 6; ++kind) {
    for (auto [w, h] : {std::pair{63, 1000}, {64, 128}, {64, 256}, {200, 777}, {1920, 1080}}) {
      std::vector<uint32_t> serial = seam_picture(kind, w, h);
      int32_t serial_count;
      {
        Threads one(1);
        serial_count = compress_runs_counted(serial.data(), w, h);
      }
      RunForm expect = run_form_read(serial.data(), w, h);
      ASSERT_TRUE(expect.valid);
      for (int threads : {2, 3, 4, 8}) {
        SCOPED_TRACE("kind " + std::to_string(kind) + " " + std::to_string(w) + "x" +
                     std::to_string(h) + " threads " + std::to_string(threads));
        Threads many(threads);
        std::vector<uint32_t> p = seam_picture(kind, w, h);
        EXPECT_EQ(compress_runs_counted(p.data(), w, h), serial_count);
        RunForm got = run_form_read(p.data(), w, h);
        ASSERT_TRUE(got.valid) << got.problem;
        EXPECT_EQ(got.meaningful, expect.meaningful);
        std::vector<uint32_t> q = seam_picture(kind, w, h);
        compress_runs(q.data(), w, h);
        EXPECT_EQ(run_form_read(q.data(), w, h).meaningful, expect.meaningful);
      }
    }
  }
}

TEST(CompressRunsBands, AllEqualRowsInFourBandsEndAsOneRepeatWord) {
  Threads four(4);
  std::vector<uint32_t> p(size_t(100) * 1024, 0xFF808080);
  EXPECT_EQ(compress_runs_counted(p.data(), 100, 1024), 1);
  EXPECT_EQ(p[0], 99u);
  EXPECT_EQ(p[100], 0x7FFFu + 1023);
}

TEST(CompressRunsBands, ThresholdsOfWidthAndHeight) {
  Threads two(2);
  // Room for every band two threads use, so that the launcher reuses this array.
  BandRecord* records = band_records_get(2 * kBandsPerThread);
  ASSERT_NE(records, nullptr);
  auto untouched = [&] {
    records[0].start = nullptr;
    records[0].first_row = -5;
  };
  untouched();
  std::vector<uint32_t> p = seam_picture(1, 63, 4096);
  compress_runs(p.data(), 63, 4096);  // width 63: serial
  EXPECT_EQ(records[0].first_row, -5);
  std::vector<uint32_t> q = seam_picture(1, 1000, 127);
  compress_runs(q.data(), 1000, 127);  // 127 rows: one work item, serial
  EXPECT_EQ(records[0].first_row, -5);
  std::vector<uint32_t> r = seam_picture(1, 64, 128);
  compress_runs(r.data(), 64, 128);  // 128 rows ask for 2 work items: bands with 2 threads
  EXPECT_EQ(records[0].first_row, 0);
  EXPECT_NE(records[0].start, nullptr);
  EXPECT_NE(records[1].start, nullptr);
}

// Bands may be many and run in any order on any thread: after the seams are joined the
// picture reads as the serial one, and the counted total matches.
TEST(CompressRunsBands, AnyBandSplitAndOrderGivesTheSerialResult) {
  for (int kind = 0; kind < 6; ++kind) {
    const int32_t w = 80, h = 400;
    std::vector<uint32_t> serial = seam_picture(kind, w, h);
    int32_t serial_count = 0;
    compress_runs_counted_serial(serial.data(), w, h, &serial_count);
    for (int32_t count : {2, 3, 7, 40, 400}) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " bands " + std::to_string(count));
      std::vector<uint32_t> p = seam_picture(kind, w, h);
      std::vector<BandRecord> records(static_cast<size_t>(count));
      band_records_plan(records.data(), count, h);
      CompressRunsBandData data{p.data(), w, h, records.data(), count};
      for (int32_t k = count - 1; k >= 0; --k) compress_runs_counted_band(&data, k);
      int32_t joined = compress_runs_seams_join(&data);
      int32_t total = 0;
      for (const BandRecord& r : records) total += r.row_count;
      EXPECT_EQ(total - joined, serial_count);
      EXPECT_EQ(run_form_read(p.data(), w, h).meaningful, run_form_read(serial.data(), w, h).meaningful);
    }
  }
}

TEST(CompressRunsBands, GroupAcrossTheSeamJoinsThreeGroupsIntoOne) {
  // Band 0 ends in a repeat group of its last stored row, band 1 starts with the same row and
  // goes on with its own group: one repeat word covers them all.
  const int32_t w = 70, h = 8;
  std::vector<uint32_t> p(size_t(w) * h, 0xFF00AA00);
  std::fill_n(p.begin(), w, 0xFF000001);
  std::vector<BandRecord> records(2);
  band_records_plan(records.data(), 2, h);
  CompressRunsBandData data{p.data(), w, h, records.data(), 2};
  band_pool_run(2, 2, [&](int32_t k) { compress_runs_counted_band(&data, k); });
  ASSERT_NE(records[1].start, nullptr);
  EXPECT_EQ(p[size_t(2 * w)], 0x8001u);  // band 0: rows 2-3 repeat row 1
  EXPECT_EQ(compress_runs_seams_join(&data), 1);
  EXPECT_EQ(p[size_t(2 * w)], 0x7FFFu + 6);
  RunForm f = run_form_read(p.data(), w, h);
  ASSERT_TRUE(f.valid) << f.problem;
  EXPECT_EQ(f.stored_rows, 2);
}

}  // namespace
