// Field shapes: steps between the presets and the shape of a size.
#include "capture/field_aspects.h"

#include <algorithm>
#include <climits>

#include "capture/field_aspect_name.h"
#include "image/image_descriptor.h"
#include "scene/movie_ops.h"

int32_t aspect_size_preset_step(int32_t value, int32_t flags) {
  // Bits 1-2 choose the list: the preset fractions, the standard widths, the standard heights,
  // or the preset of an index.
  const int32_t list = (flags >> 1) & 3;
  if (list == 3) return value >= 0 && value < kAspectPresetCount ? kAspectPresets[value] : 0;
  const int32_t* t = kAspectPresets;
  int32_t n = kAspectPresetCount;
  if (list != 0) {
    uint32_t count = 0;
    t = standard_frame_sizes(list == 1 ? 0 : 1, &count);
    n = int32_t(count);
  }
  if (flags & 8) {
    for (int32_t i = 0; i < n; ++i)
      if (t[i] == value) return i;
    return 99;
  }
  if (flags & 1) {
    for (int32_t i = 0; i < n; ++i)
      if (t[i] > value) return t[i];
    return t[0];
  }
  for (int32_t i = n; i-- > 0;)
    if (t[i] < value) return t[i];
  return t[n - 1];
}

uint32_t field_aspect_of_size(uint32_t width, uint32_t height) {
  if (!width || !height || width > INT32_MAX || height > INT32_MAX) return 0;
  return uint32_t(std::clamp<int64_t>(frame_aspect_fraction(int32_t(width), int32_t(height)), kFieldAspectMin,
                                      kFieldAspectMax));
}
