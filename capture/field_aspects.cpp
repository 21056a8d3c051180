// Field shapes: steps between the presets and the shape of a size.
#include "capture/field_aspects.h"

#include <algorithm>
#include <climits>

#include "capture/field_aspect_name.h"
#include "image/image_descriptor.h"

int32_t aspect_size_preset_step(int32_t value, int32_t flags) {
  const int32_t* t = kAspectPresets;
  const int32_t n = kAspectPresetCount;
  switch (flags) {
    case 1:
      for (int32_t i = 0; i < n; ++i)
        if (t[i] > value) return t[i];
      return t[0];
    case 0:
      for (int32_t i = n; i-- > 0;)
        if (t[i] < value) return t[i];
      return t[n - 1];
    case 6:
      return value >= 0 && value < n ? t[value] : t[0];
    case 8:
      for (int32_t i = 0; i < n; ++i)
        if (t[i] == value) return i;
      return 99;
    default:
      return value;
  }
}

uint32_t field_aspect_of_size(uint32_t width, uint32_t height) {
  if (!width || !height || width > INT32_MAX || height > INT32_MAX) return 0;
  return uint32_t(std::clamp<int64_t>(frame_aspect_fraction(int32_t(width), int32_t(height)), kFieldAspectMin,
                                      kFieldAspectMax));
}
