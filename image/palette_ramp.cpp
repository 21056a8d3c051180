// Colour ramps: every channel advances over n - 1 equal integer steps whose remainders are
// spread evenly by an error term, as a line is drawn.
#include "image/palette_ramp.h"

namespace {

// One byte channel moving by a total over m steps; the byte wraps around at 256.
struct RampChannel {
  uint8_t value;
  int32_t step, remainder, error;
};

RampChannel ramp_channel(uint8_t start, int32_t total, int32_t m, int32_t error) {
  return RampChannel{start, total / m, total % m, error};
}

void ramp_advance(RampChannel* channel, int32_t m) {
  int32_t add = channel->step;
  if (channel->error < channel->remainder) {
    ++add;
    channel->error += m;
  }
  channel->error -= channel->remainder;
  channel->value = uint8_t(channel->value + add);
}

uint8_t clamp_byte(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

void put_entry(uint8_t* entry, int32_t red, int32_t green, int32_t blue) {
  entry[0] = clamp_byte(blue);
  entry[1] = clamp_byte(green);
  entry[2] = clamp_byte(red);
}

// Channel totals by the step count m: the first row whose lowest m is reached applies.
struct RampTotals {
  int32_t lowest_m;
  int32_t a, b;
};

const RampTotals kFillTotals[] = {{89, 1280, 6400}, {44, 1024, 4096}, {16, 768, 2304},
                                  {10, 512, 1024},  {6, 256, 512},    {5, 256, 256},
                                  {0, 0, 0}};
const RampTotals kWarmTotals[] = {{167, 1791, 9471}, {92, 1535, 6655}, {43, 1279, 4351},
                                  {16, 1023, 2559},  {4, 767, 1279},   {0, 511, 511}};

const RampTotals& totals_for(const RampTotals* table, int32_t m) {
  while (m < table->lowest_m) ++table;
  return *table;
}

// Runs three channels from their starts by their totals and hands each entry's three values to
// put.
template <typename Put>
void ramp_three(uint8_t* entries, int32_t n, const uint8_t start[3], const int32_t total[3],
                Put put) {
  int32_t m = n - 1;
  RampChannel channels[3];
  for (int c = 0; c < 3; ++c) channels[c] = ramp_channel(start[c], total[c], m, m / 4);
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0)
      for (RampChannel& channel : channels) ramp_advance(&channel, m);
    put(entries + 4 * i, int32_t(channels[0].value), int32_t(channels[1].value),
        int32_t(channels[2].value));
  }
}

}  // namespace

void palette_ramp_fill(uint8_t* entries, int32_t n) {
  if (n < 2) return;
  const RampTotals& t = totals_for(kFillTotals, n - 1);
  const uint8_t start[3] = {0, 128, 128};
  const int32_t total[3] = {255, t.a, t.b};
  ramp_three(entries, n, start, total, [](uint8_t* entry, int32_t y, int32_t u, int32_t v) {
    put_entry(entry, y + ((u * 173 - 22144) >> 8),
              y - ((u * 42 - 5376) >> 8) - ((v * 88 - 11264) >> 8), y + ((v * 219 - 28032) >> 8));
  });
}

void palette_ramp_warm(uint8_t* entries, int32_t n) {
  if (n < 2) return;
  const RampTotals& t = totals_for(kWarmTotals, n - 1);
  const uint8_t start[3] = {0, 0, 0};
  const int32_t total[3] = {255, t.a, t.b};
  ramp_three(entries, n, start, total, [](uint8_t* entry, int32_t r, int32_t g, int32_t b) {
    put_entry(entry, r, g, b);
  });
}

void palette_ramp_grey(uint8_t* entries, int32_t n) {
  if (n < 2) return;
  int32_t m = n - 1;
  RampChannel grey = ramp_channel(0, 255, m, m / 2);
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) ramp_advance(&grey, m);
    put_entry(entries + 4 * i, grey.value, grey.value, grey.value);
  }
}
