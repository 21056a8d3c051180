// Capture parameter descriptions and the per-digitizer parameter memory.
#include "capture/capture_parameters.h"

#include <algorithm>
#include <utility>

namespace {

// Describes the 30 capture parameters and remembers values for up to three digitizers.
// CaptureParameter indexes the rows, so an enumerator and its row must stand at the same position.
// The defaults of the live parameters and of the memory both come from this table, while limits go
// through capture_parameter_maximum, because the input's own row holds a maximum of 0.
constexpr CaptureParameterInfo kInfo[kCaptureParameterCount] = {
    {"vdigi_input", 0, 0},
    {"vdigi_brightness", 512, 256},
    {"vdigi_contrast", 512, 256},
    {"vdigi_sub_paper", 256, 256},
    {"vdigi_filter", 255, 0},
    {"vdigi_cut_to_paper", 255, 240},
    {"vdigi_quantize", 255, 64},
    {"vdigi_gamma", 128, 64},
    {"vdigi_noise", 255, 0},
    {"vdigi_saturation", 512, 256},
    {"vdigi_red", 255, 255},
    {"vdigi_green", 255, 255},
    {"vdigi_blue", 255, 255},
    {"vdigi_zoom", 255, 220},
    {"vdigi_horizontal_pos", 255, 128},
    {"vdigi_vertical_pos", 255, 128},
    {"vdigi_stretch", 255, 127},
    {"vdigi_transparency", 255, 255},
    {"vdigi_resolution", 4000, 4000},
    {"vdigi_width", 4096, 0},
    {"vdigi_height", 4096, 0},
    {"vdigi_ratio", 65335, 37349},
    {"vdigi_white", 1, 1},
    {"vdigi_color", 1, 0},
    {"vdigi_mirror_x", 1, 0},
    {"vdigi_mirror_y", 1, 0},
    {"vdigi_negative", 1, 0},
    {"vdigi_average", 1, 0},
    {"vdigi_field", 1, 0},
    {"vdigi_shadow", 1, 0},
};

}  // namespace

const CaptureParameterInfo& capture_parameter_info(int32_t index) {
  // An index outside the table answers the nearest row: -1 gives the input, 30 the shadow mask.
  return kInfo[std::clamp(index, 0, kCaptureParameterCount - 1)];
}

int32_t capture_parameter_maximum(int32_t index, int32_t input_count) {
  return index == kCapInput ? input_count : capture_parameter_info(index).maximum;
}

void capture_parameters_default(CaptureParameters* parameters) {
  for (int32_t i = 0; i < kCaptureParameterCount; ++i) parameters->values[i] = kInfo[i].initial;
}

void capture_memory_init(CaptureParameterMemory* memory) {
  for (int32_t s = 0; s < 3; ++s) {
    for (auto& bank : memory->sets[s].banks) {
      for (int32_t i = 0; i < kCaptureRememberedCount; ++i) bank[i] = uint32_t(kInfo[i].initial);
    }
    memory->tags[s] = 0;
  }
}

void capture_memory_clamp(CaptureParameterMemory* memory) {
  for (auto& bank : memory->sets[0].banks) {
    for (int32_t i = 0; i < kCaptureRememberedCount; ++i) {
      // No device count is at hand here, and the input's table maximum of 0 would wipe its value,
      // so 9999 stands in for it.
      bank[i] = std::min(bank[i], uint32_t(capture_parameter_maximum(i, 9999)));
    }
  }
}

CaptureParameterSet* capture_parameter_set_lookup(CaptureParameterMemory* memory, Tag tag) {
  if (memory->tags[0] == tag) return &memory->sets[0];
  if (memory->tags[1] == tag) {
    std::swap(memory->sets[0], memory->sets[1]);
    std::swap(memory->tags[0], memory->tags[1]);
    return &memory->sets[0];
  }
  // A tag in third place needs no case of its own, since the rotation brings its set forward. From
  // A, B, C, asking for C gives C, A, B; asking for D gives D, A, B, with D starting on C's
  // values.
  const CaptureParameterSet oldest = memory->sets[2];
  memory->sets[2] = memory->sets[1];
  memory->tags[2] = memory->tags[1];
  memory->sets[1] = memory->sets[0];
  memory->tags[1] = memory->tags[0];
  memory->sets[0] = oldest;
  memory->tags[0] = tag;
  return &memory->sets[0];
}
