// The thread choice of the picture benchmarks (argument 1: one thread, 0: all threads) and the
// loop that times an in-place operation on a fresh copy of its input each iteration, the copy
// itself untimed. The idle band workers sleep during the copy, so all-threads figures include
// their wake-up.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/log.h"
#include "foundation/loop_threads.h"

inline void bench_threads_set(benchmark::State& state) {
  log_setup(1, nullptr);
  openmp_cores_log(state.range(0) == 1 ? 0 : 2);
}

// Runs op(words) on a copy of first each iteration; items counts the pixels of one run.
template <class Op>
void timed_on_copy(benchmark::State& state, const std::vector<uint32_t>& first, int64_t items, Op op) {
  bench_threads_set(state);
  std::vector<uint32_t> work(first.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), first.data(), work.size() * 4);
    state.ResumeTiming();
    op(work.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * items);
}
