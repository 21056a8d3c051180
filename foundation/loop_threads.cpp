// Thread count of parallel loops.
#include "foundation/loop_threads.h"

#include <omp.h>

#include <algorithm>
#include <cstdio>

#include "foundation/fault_signals.h"
#include "foundation/log.h"

namespace {
int32_t g_threads_in_effect = -1;  // -1: no cores mode set yet, use every processor

int32_t processor_count() { return omp_get_max_threads(); }
}  // namespace

void openmp_cores_log(int32_t mode) {
  // After a caught fault parallel work stays on one thread for the rest of the run.
  if (fault_word_get() & kFaultHappened) {
    g_threads_in_effect = 0;
    return;
  }
  int32_t n = processor_count();
  char line[96];
  if (mode == 0) {
    g_threads_in_effect = 0;
    std::snprintf(line, sizeof line, "OpenMP cores: %d. Single core mode.", n & 0xFFFFFF);
  } else {
    g_threads_in_effect = mode == 1 ? n / 2 : n;
    std::snprintf(line, sizeof line, "OpenMP cores: %d. In use: %d", n & 0xFFFFFF,
                  g_threads_in_effect & 0xFFFFFF);
  }
  log_remark(line);
}

int32_t loop_threads_in_effect() {
  return g_threads_in_effect < 0 ? processor_count() : g_threads_in_effect;
}

int32_t loop_thread_count(int32_t n) {
  if (n < 2) return n;
  int32_t m = std::min(processor_count(), loop_threads_in_effect());
  return n >= m / 2 ? m : 0;
}
