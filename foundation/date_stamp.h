// A moment as a day number counted from year 0 (Unix seconds / 86400 + 719528) and the
// second of that day.
#pragma once
#include <cstdint>

struct DateStamp {
  uint32_t day;
  uint32_t second;
};
