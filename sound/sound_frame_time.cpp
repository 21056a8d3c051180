// Sample positions to x-sheet frames and frames to samples.
#include <cmath>

#include "scene/xsheet_format.h"
#include "sound/sound_markers.h"

uint32_t sound_sample_to_frame(uint32_t samples, uint32_t sample_rate, XsheetRecord* xsheet,
                               uint32_t* out_frames, uint32_t frames) {
  const uint32_t frame_rate = xsheet ? xsheet_frame_rate(xsheet) : 0;
  if (sample_rate == 0 || frame_rate == 0) {
    *out_frames = samples;
    return 0;
  }
  const double x = double(frame_rate) / (double(sample_rate) * 256.0);
  // A position within a hundredth of a frame before a frame's start counts as that frame.
  *out_frames = uint32_t(std::floor(double(samples) * x - 0.49 + 0.5));
  return frames ? uint32_t(std::floor(double(frames) / x + 0.5)) : 0;
}
