// Picture tests that compare results across thread counts: a scope in which parallel loops use
// the given number of threads (1 means serial), restoring all threads when it ends.
#pragma once
#include <omp.h>

#include "foundation/loop_threads.h"

// The thread counts results are compared across: serial, two, an odd count and eight.
constexpr int kThreadCounts[] = {1, 2, 3, 8};

class Threads {
 public:
  explicit Threads(int threads) {
    omp_set_num_threads(threads);
    openmp_cores_log(threads > 1 ? 2 : 0);
  }
  ~Threads() {
    omp_set_num_threads(omp_get_num_procs());
    openmp_cores_log(2);
  }
};
