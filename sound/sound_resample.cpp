// Resampling in place by whole-sample steps: upsampling repeats or interpolates between
// neighbours, downsampling picks a group's first value, or for drawing the mean deviation of
// the group (a level envelope).
#include <cstdlib>

#include "sound/sample_arrays.h"

namespace {

// Runs from the last input to the first, so that writing in place does not overwrite inputs still
// to be read. `error` spreads the extra outputs evenly: 4 inputs to 6 outputs yield 2, 1, 2 and 1
// outputs in time order.
void upsample(int64_t* values, uint32_t n_in, uint32_t n_out, bool envelope) {
  const uint32_t q = n_out / n_in;
  const uint32_t extra = n_out % n_in;
  uint32_t error = n_in / 2;
  int64_t* write = values + n_out;
  int64_t next = values[n_in - 1];  // the input after x in time; the last one is its own
  for (uint32_t i = n_in; i-- > 0;) {
    const int64_t x = values[i];
    uint32_t outputs = q;
    if (error < extra) {
      ++outputs;
      error += n_in - extra;
    } else {
      error -= extra;
    }
    write -= outputs;
    if (envelope) {
      for (uint32_t k = 0; k < outputs; ++k) write[k] = std::llabs(x);
    } else if (q == 1) {
      write[0] = x;
      if (outputs == 2) write[1] = (x + next) >> 1;
    } else if (q == 2 && outputs == 2) {
      write[0] = x;
      write[1] = (x + next) >> 1;
    } else if (q == 2) {
      // Three outputs lie on the way from x to next: for 0 and 80 they are 0, 30 and 60.
      const int64_t quarter = (x + 3 * next) >> 2;
      write[0] = x;
      write[1] = (quarter + x) >> 1;
      write[2] = quarter;
    } else {
      for (uint32_t k = 0; k < outputs; ++k) write[k] = x;
    }
    next = x;
  }
}

// Dividing by f + 4 draws the mean towards zero, so a group of one value still shows a level: 100
// gives mean 20 and deviation 80.
int64_t group_level(const int64_t* group, uint32_t f, uint32_t q) {
  if (q < 70) {
    int64_t sum = 0;
    for (uint32_t k = 0; k < f; ++k) sum += group[k];
    const int64_t mean = sum / int64_t(f + 4);
    int64_t deviation = 0;
    for (uint32_t k = 0; k < f; ++k) deviation += std::llabs(group[k] - mean);
    return deviation / f;
  }
  // Large groups are sampled at about 70 points to bound the work: q 700 and f 701 give stride 10
  // and 70 values.
  const uint32_t stride = q / 70;
  const uint32_t n = f / stride;
  int64_t sum = 0;
  for (uint32_t k = 0; k < n; ++k) sum += group[k * stride];
  const int64_t mean = sum / int64_t(n);
  int64_t deviation = 0;
  for (uint32_t k = 0; k < n; ++k) deviation += std::llabs(group[k * stride] - mean);
  return deviation / n;
}

// Runs forwards; each group begins at or after the slot it is written to. 10 inputs to 4 outputs
// form groups of 2, 3, 2 and 3.
void downsample(int64_t* values, uint32_t n_in, uint32_t n_out, bool envelope) {
  const uint32_t q = n_in / n_out;
  const uint32_t extra = n_in % n_out;
  uint32_t error = n_out / 2;
  const int64_t* group = values;
  for (uint32_t i = 0; i < n_out; ++i) {
    uint32_t f = q;
    if (error < extra) {
      ++f;
      error += n_out - extra;
    } else {
      error -= extra;
    }
    values[i] = envelope ? group_level(group, f, q) : group[0];
    group += f;
  }
}

}  // namespace

// The buffer must have room for the larger of the two counts.
void sound_resample(int64_t* values, uint32_t n_in, uint32_t n_out, uint32_t flags) {
  if (n_in == n_out || n_in == 0 || n_out == 0) return;
  const bool envelope = (flags & kResampleEnvelope) != 0;
  if (n_out > n_in) upsample(values, n_in, n_out, envelope);
  else downsample(values, n_in, n_out, envelope);
}
