// Gain, clamp and clear loops over sample arrays, and the shared work buffer.
#include "sound/sample_arrays.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/log.h"

namespace {
int64_t* g_work = nullptr;
uint32_t g_work_capacity = 0;
}  // namespace

// Spreads the gain difference in whole steps, in the manner of Bresenham: each value moves the
// gain by distance / count, and the error term hands out the remainder one unit at a time. From 0
// to 10 over 4 values the gains applied are 0, 2, 5 and 7. The gain reaches gain_to only after the
// last value, so a following call can start from gain_to without repeating a level.
void samples_gain_ramp(const int64_t* source, int64_t* destination, uint32_t count,
                       uint32_t gain_from, uint32_t gain_to, uint32_t shift) {
  if (gain_from == gain_to) {
    if (gain_from == 0) return;
    const int64_t g = gain_from;
    for (uint32_t i = 0; i < count; ++i) destination[i] += (g * source[i]) >> shift;
    return;
  }
  if (count == 0) return;
  const bool rising = gain_to > gain_from;
  const uint32_t distance = rising ? gain_to - gain_from : gain_from - gain_to;
  const int64_t step = distance / count;
  const uint32_t extra = distance % count;
  const int64_t direction = rising ? 1 : -1;
  int64_t gain = gain_from;
  int64_t error = count / 2;
  for (uint32_t i = 0; i < count; ++i) {
    destination[i] += (gain * source[i]) >> shift;
    if (extra > error) {
      gain += direction * (step + 1);
      error += count - extra;
    } else {
      gain += direction * step;
      error -= extra;
    }
  }
}

void samples_add(const int64_t* source, int64_t* destination, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) destination[i] += source[i];
}

void samples_add_gain(const int64_t* source, int64_t* destination, uint32_t count, uint32_t gain) {
  const int64_t g = gain;
  for (uint32_t i = 0; i < count; ++i) destination[i] += (g * source[i]) >> 10;
}

void samples_clamp16(int64_t* values, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) values[i] = std::clamp<int64_t>(values[i], -32768, 32767);
}

void samples_clear(int64_t* values, uint32_t count) { std::fill(values, values + count, 0); }

// Growing frees the old buffer before allocating, so its samples are lost and pointers from
// earlier calls go stale; a request that fits returns the same memory, uncleared.
int64_t* samples_work_buffer(uint32_t count) {
  if (count > kSoundWorkLimit) return nullptr;
  if (g_work && g_work_capacity >= count) return g_work;
  std::free(g_work);
  // An eighth of slack saves reallocating for slightly larger requests: 8000 values reserve 9000.
  // When that much is not to be had, the exact count is tried.
  g_work_capacity = count + count / 8;
  g_work = static_cast<int64_t*>(std::malloc(sizeof(int64_t) * (g_work_capacity ? g_work_capacity : 1)));
  if (!g_work) {
    g_work_capacity = count;
    g_work = static_cast<int64_t*>(std::malloc(sizeof(int64_t) * (count ? count : 1)));
  }
  if (!g_work) {
    g_work_capacity = 0;
    log_error("Audio: no memory");
  }
  return g_work;
}

void samples_work_buffer_free() {
  std::free(g_work);
  g_work = nullptr;
  g_work_capacity = 0;
}
