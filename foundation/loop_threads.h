// The thread count of parallel picture loops: how many cores the configuration lets loops use,
// and how many threads one loop gets for its amount of work (all of them or none).
#pragma once
#include <cstdint>

// Sets the thread count in effect from the cores mode of the configuration (0 single core,
// 1 half the processors, 2 and 3 all of them) and logs it. After a caught fault it sets single
// core without a remark.
void openmp_cores_log(int32_t mode);

// The thread count in effect (the processor count until a cores mode is set).
int32_t loop_threads_in_effect();

// Threads for a loop over n work units: n itself below 2; else all threads in effect when n is
// at least half of them, otherwise 0. Callers run serially for any answer below 2.
int32_t loop_thread_count(int32_t n);
