// The capture look-up tables.
#include "capture/capture_tables.h"

#include <algorithm>

#include "capture/capture_state.h"
#include "display/view_colour.h"
#include "image/palette_cube.h"
#include "paint/picture_window_state.h"

namespace {

// The gain ramp of one channel of gain c with the transparency T: m up to T, then a ramp to c
// at 255; mirrored for white paper.
void gain_ramp(uint8_t* q, int32_t c, int32_t t, bool white) {
  const int32_t m = t * c / 255;
  std::fill(q, q + t, uint8_t(m));
  // Start and step are in 1/256. With t 255 the division would be by zero, so the ramp is skipped;
  // since the step is truncated, the last entry is set to c directly.
  if (t < 255) byte_ramp_fill(q + t, m * 256, ((c - m) * 256) / (255 - t), 255 - t);
  q[255] = uint8_t(c);
  if (white) {
    // Each result needs the entry at the opposite end, so mirroring in place would read values
    // already overwritten.
    uint8_t mirrored[256];
    for (int k = 0; k < 256; ++k) mirrored[k] = uint8_t(255 - q[255 - k]);
    std::copy(mirrored, mirrored + 256, q);
  }
}

// The staircase of n levels: every input between two levels maps to the upper one.
void staircase(uint8_t* s, int32_t n) {
  // Spreads the remainder of 255 / n over the steps, so that n steps end exactly on 255: n = 2
  // gives 0 for input 0, 127 for 1 to 127 and 255 above.
  const int32_t rest = 255 % n, step = 255 / n;
  int32_t o = 0, t = n >> 1;
  for (int32_t i = 0; i < 256; ++i) {
    s[i] = uint8_t(o);
    if (o == i) {
      if (t < rest) {
        o += step + 1;
        t += n - rest;
      } else {
        o += step;
        t -= rest;
      }
    }
  }
}

}  // namespace

void capture_tables_compute(const CaptureParameters* parameters, bool colour, CaptureTables* tables) {
  const int32_t* v = parameters->values;
  const bool white = v[kCapWhitePaper] != 0;
  const int32_t transparency = std::clamp(v[kCapTransparency], 0, 255);

  // 1. The tone curve.
  uint8_t curve[256];
  // The 513 keeps the divisor at least 1. Contrast 256 gives a = 255; with brightness 256 (b =
  // 128) and gamma 64 the curve's three arguments are 0, 128 and 256.
  const int32_t a = 65535 / (513 - std::clamp(v[kCapContrast], 0, 512));
  const int32_t b = (((v[kCapBrightness] - 256) * (a + 1)) >> 8) + 128;
  quad_curve_table(curve, b - a + 127, b + v[kCapGamma] - 64, b + a - 127);

  // 2. The channel tables; a ramp is reused while the gain stays the same.
  uint8_t q[256];
  int32_t ramp_gain = -1;
  // Colour drops the transparency from the channel ramps only; the alpha ramp below still uses it.
  const int32_t t = colour ? 0 : transparency;
  uint8_t* channels[3] = {tables->red, tables->green, tables->blue};
  for (int ch = 0; ch < 3; ++ch) {
    const int32_t c = std::clamp(v[kCapRed + ch], 0, 255);
    // Leaves q and ramp_gain alone, so a ramp built for an earlier channel can still serve the
    // next one.
    if (c == 0) {
      std::fill(channels[ch], channels[ch] + 256, uint8_t(white ? 255 : 0));
      continue;
    }
    if (c != ramp_gain) {
      gain_ramp(q, c, t, white);
      ramp_gain = c;
    }
    for (int i = 0; i < 256; ++i) channels[ch][i] = q[curve[i]];
  }

  // 3. The alpha ramp, cut to the paper.
  uint8_t* r = tables->alpha_ramp;
  // The slope in 1/256 that reaches 255 at the transparency: for 128 it is 510, so entry 64
  // becomes 127 and entries from 128 on are 255.
  const int32_t per = transparency > 0 ? 65280 / transparency : 0;
  const int32_t cut = 255 - std::clamp(v[kCapCutToPaper], 0, 255);
  for (int32_t k = 0; k < 256; ++k) {
    r[k] = k < transparency ? uint8_t((k * per) >> 8) : 255;
    if (r[k] < cut) r[k] = 0;
  }

  // 4. The alpha table.
  for (int i = 0; i < 256; ++i) {
    tables->alpha[i] = transparency == 0 ? 255 : white ? r[255 - curve[i]] : r[curve[i]];
  }

  // 5. Quantisation.
  if (v[kCapQuantize] <= 254) {
    uint8_t s[256];
    staircase(s, std::max(v[kCapQuantize], 0) + 1);
    for (uint8_t* table : {tables->alpha, tables->red, tables->green, tables->blue}) {
      for (int i = 0; i < 256; ++i) table[i] = s[table[i]];
    }
  }

  // 6. The sharpening filter.
  const int32_t filter = std::clamp(v[kCapFilter], 0, 255);
  // Strength 0 leaves the filter entries as they were. Otherwise they are antisymmetric about
  // index 255: strength 128 puts 50 at 155 and -50 at 355.
  if (filter != 0) {
    for (int32_t k = 0; k < 256; ++k) {
      const int32_t g = k * filter / 256;
      tables->filter[255 - k] = g;
      tables->filter[255 + k] = -g;
    }
  }

  // 7. The paper subtraction.
  const int32_t paper = std::clamp(v[kCapSubtractPaper], 0, 256);
  for (int32_t k = 0; k < 256; ++k) tables->paper[k] = uint8_t(k * paper / 256);

  // 8. The negative.
  if (v[kCapNegative]) {
    // Input i takes the entry of 255 - i. Alpha is reversed with the colours so that the entries
    // for one input stay together.
    for (uint8_t* table : {tables->alpha, tables->red, tables->green, tables->blue}) std::reverse(table, table + 256);
  }
}

void capture_tables_build(PictureWindowState* state) {
  CaptureState* capture = state->capture;
  capture_tables_compute(&capture->parameters, capture->parameters.values[kCapColourMode] != 0, &capture->tables);
}

Tag capture_device_tag(const CaptureState* capture) {
  // Feedback has its own tag and so its own remembered set, whatever device is active.
  return capture->feedback ? kCaptureFeedbackTag : capture->device_tag;
}

int32_t capture_parameter_remembered(PictureWindowState* state, int32_t index) {
  CaptureState* capture = state->capture;
  if (index >= kCaptureRememberedCount) {
    switch (index) {
      case kCapResolution:
        return 4000;
      case kCapTransparency:
        return 255;
      case kCapFieldAspect:
        return capture->stored_field_aspect - 100;
      default:
        return 0;
    }
  }
  if (index < 0) return 0;
  const CaptureParameterSet* set = capture_parameter_set_lookup(&capture->memory, capture_device_tag(capture));
  // The limit depends on the present input count, so a larger remembered value comes back as the
  // maximum while the memory itself stays unchanged.
  const uint32_t maximum = uint32_t(capture_parameter_maximum(index, capture->input_count));
  return int32_t(std::min(set->banks[0][index], maximum));
}
