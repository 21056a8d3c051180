// Our work timed beside its speed reference in one run: rounds that each take a few passes of
// ours and of the reference in turn, so that a change in the machine's load falls on both
// alike; each side's figure is the median of its rounds' means.
#pragma once
#include <algorithm>
#include <vector>

#include "bench/bench_clock.h"

struct BesideTimes {
  double ours_ms;
  double reference_ms;
};

// ready() runs before every pass of either side, outside the timing (it puts back what a pass
// changed).
template <typename Ready, typename Ours, typename Reference>
BesideTimes beside_rounds(int rounds, int passes, Ready&& ready, Ours&& ours, Reference&& reference) {
  std::vector<double> ours_ms, reference_ms;
  for (int round = 0; round < rounds; ++round) {
    int64_t took[2] = {};
    for (int pass = 0; pass < passes; ++pass) {
      ready();
      int64_t start = bench_now_ns();
      ours();
      took[0] += bench_now_ns() - start;
      ready();
      start = bench_now_ns();
      reference();
      took[1] += bench_now_ns() - start;
    }
    ours_ms.push_back(double(took[0]) / 1e6 / passes);
    reference_ms.push_back(double(took[1]) / 1e6 / passes);
  }
  std::sort(ours_ms.begin(), ours_ms.end());
  std::sort(reference_ms.begin(), reference_ms.end());
  return {ours_ms[ours_ms.size() / 2], reference_ms[reference_ms.size() / 2]};
}
