// Asking for the lines of two pictures well before a walk over them reads them.
#pragma once

#include <cstdint>

namespace tamlo::walk {

// Lines of both pictures asked for well before their use, two of each at a time.
struct LinesAhead {
  const uint32_t* first = nullptr;
  const uint32_t* second = nullptr;
  int64_t words = 0;  // words left to ask for in each picture

  void step() {
    if (words < 32) return;
    __builtin_prefetch(first);
    __builtin_prefetch(first + 16);
    __builtin_prefetch(second);
    __builtin_prefetch(second + 16);
    first += 32;
    second += 32;
    words -= 32;
  }

  // Asks for the lines left.
  void finish() {
    while (words >= 32) step();
  }
};

}  // namespace tamlo::walk
