// The monotonic clock the benchmarks that time a step themselves read, in nanoseconds.
#pragma once
#include <time.h>

#include <cstdint>

inline int64_t bench_now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}
