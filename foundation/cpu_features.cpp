// Processor feature checks.
#include "foundation/cpu_features.h"

bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  // The feature words may not be filled in yet while constructors of other files run.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}
