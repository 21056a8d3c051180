// The band pool: every band of a pass runs exactly once whatever the thread and band counts,
// passes started from inside a band or from two threads at once complete on their own, and
// the band-parallel operations give the same words for 1, 2, 3 and 8 threads.
#include "foundation/band_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "foundation/band_loop.h"
#include "raster/blend_copy.h"
#include "raster/flatten.h"
#include "raster/halving.h"
#include "raster/raw_compositing.h"
#include "raster/resample.h"
#include "raster/runs_alpha_masks.h"
#include "raster/runs_compositing.h"
#include "raster/runs_light_blends.h"
#include "tests/raster/picture_fixture.h"

namespace {

std::vector<int> pass_counts(int32_t threads, int32_t bands) {
  std::vector<std::atomic<int>> runs(size_t(bands > 0 ? bands : 0));
  band_pool_run(threads, bands, [&](int32_t k) { runs[size_t(k)].fetch_add(1); });
  std::vector<int> counts;
  for (auto& r : runs) counts.push_back(r.load());
  return counts;
}

TEST(BandPool, EveryBandRunsExactlyOnce) {
  for (int32_t threads : {0, 1, 2, 3, 8, 64}) {
    for (int32_t bands : {0, 1, 2, 7, 32, 1000}) {
      EXPECT_EQ(pass_counts(threads, bands), std::vector<int>(size_t(bands), 1))
          << threads << " threads, " << bands << " bands";
    }
  }
}

// Workers asked to one pass may still be waking when the next pass, with fewer or more
// threads, hands out its bands: none of them may take a band of a pass it was not asked to
// twice, or leave one out.
TEST(BandPool, PassesOfChangingThreadCountsBackToBack) {
  const int32_t threads[] = {8, 2, 64, 3, 1, 5};
  for (int round = 0; round < 600; ++round) {
    const int32_t t = threads[round % 6];
    const int32_t bands = 1 + (round * 13) % 41;
    ASSERT_EQ(pass_counts(t, bands), std::vector<int>(size_t(bands), 1))
        << t << " threads, " << bands << " bands, round " << round;
  }
}

TEST(BandPool, SingleThreadRunsBandsInOrderOnTheCaller) {
  std::vector<int32_t> order;
  const std::thread::id caller = std::this_thread::get_id();
  band_pool_run(1, 5, [&](int32_t k) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    order.push_back(k);
  });
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST(BandPool, PassInsideABandRunsOnItsCaller) {
  std::atomic<int> inner{0};
  std::vector<std::atomic<int>> outer(16);
  band_pool_run(4, 16, [&](int32_t k) {
    const std::thread::id here = std::this_thread::get_id();
    band_pool_run(4, 8, [&](int32_t) {
      EXPECT_EQ(std::this_thread::get_id(), here);
      inner.fetch_add(1);
    });
    outer[size_t(k)].fetch_add(1);
  });
  EXPECT_EQ(inner.load(), 16 * 8);
  for (auto& o : outer) EXPECT_EQ(o.load(), 1);
}

TEST(BandPool, PassesFromTwoThreadsAtOnce) {
  auto work = [](uint32_t seed, bool* ok) {
    *ok = true;
    for (int round = 0; round < 300; ++round) {
      const int32_t bands = 1 + int32_t((seed + uint32_t(round) * 7) % 40);
      std::vector<int> counts = pass_counts(8, bands);
      if (counts != std::vector<int>(size_t(bands), 1)) *ok = false;
    }
  };
  bool ok_a = false, ok_b = false;
  std::thread a(work, 1u, &ok_a), b(work, 2u, &ok_b);
  a.join();
  b.join();
  EXPECT_TRUE(ok_a);
  EXPECT_TRUE(ok_b);
}

// A frame-sized job, so that every launcher splits it into bands at several thread counts; the
// band seams fall inside rows and inside runs of the pictures (between rows and repeat groups
// for the run-coded operations).
TEST(BandParallel, SameWordsForOneTwoThreeAndEightThreads) {
  const int32_t w = 613, h = 401;
  const int64_t n = int64_t(w) * h;
  const Words a = blocky_picture(w, h, 41), b = blocky_picture(w, h, 42);
  const Words opaque = blocky_picture(w, h, 43, false);
  const Words a_runs = compressed(a, w, h), b_runs = compressed(b, w, h), opaque_runs = compressed(opaque, w, h);
  // Rows of single pixels: enough merge work for the run-coded walks to split over every thread
  // count, where the blocky pictures are merged on the calling thread at eight threads.
  const Words dense_a_runs = compressed(blocky_picture(w, h, 44, true, 1), w, h);
  const Words dense_b_runs = compressed(blocky_picture(w, h, 45, true, 1), w, h);
  ResampleRequest turn{b.data(), nullptr, w, h, w, h, 40, -30, w - 20, 60, -10, h - 50};
  std::vector<std::pair<const char*, std::function<void(Words&)>>> ops = {
      {"raw_over", [&](Words& p) { p = a; raw_over(p.data(), b.data(), n); }},
      {"raw_over_opaque", [&](Words& p) { p = opaque; raw_over_opaque(p.data(), b.data(), n); }},
      {"raw_behind", [&](Words& p) { p = a; raw_behind(p.data(), b.data(), 140, n); }},
      {"blend_copy", [&](Words& p) { p = a; blend_copy(p.data(), b.data(), 90, n); }},
      {"blend_copy_gamma", [&](Words& p) { p = a; blend_copy_gamma(p.data(), b.data(), 90, n); }},
      {"flatten_on_colour", [&](Words& p) { p = a; flatten_on_colour(p.data(), 0xFF336699u, n); }},
      {"row_halve_alpha", [&](Words& p) { p = a; row_halve_alpha(p.data(), n / 2); }},
      {"resample_raw", [&](Words& p) {
         p.assign(size_t(n), 0);
         ResampleRequest r = turn;
         r.dest = p.data();
         resample_raw(&r, 0x0000FFFFu);
       }},
      {"resample_runs", [&](Words& p) {
         p.assign(size_t(n), 0);
         ResampleRequest r = turn;
         r.dest = p.data();
         resample_runs(&r);
         p = runs_expanded(p, w, h);
       }},
      {"runs_over", [&](Words& p) { p = a_runs; runs_over(p.data(), b_runs.data(), w, h); }},
      {"runs_over_flatten", [&](Words& p) { p = opaque_runs; runs_over_flatten(p.data(), b_runs.data(), w, h); }},
      {"runs_over_gamma", [&](Words& p) { p = a_runs; runs_over_gamma(p.data(), b_runs.data(), w, h); }},
      {"runs_over dense", [&](Words& p) { p = dense_a_runs; runs_over(p.data(), dense_b_runs.data(), w, h); }},
      {"runs_alpha_mask", [&](Words& p) { p = a_runs; runs_alpha_mask(p.data(), b_runs.data(), w, h); }},
      {"runs_blend_copy", [&](Words& p) { p = a_runs; runs_blend_copy(p.data(), b_runs.data(), 90, w, h); }},
  };
  for (auto& [name, op] : ops) {
    Words one;
    {
      ThreadScope t(1);
      op(one);
    }
    for (int threads : {2, 3, 8}) {
      ThreadScope t(threads);
      Words many;
      op(many);
      EXPECT_EQ(many, one) << name << " with " << threads << " threads";
    }
  }
}

}  // namespace
