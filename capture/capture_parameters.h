// The 30 capture parameters of the picture window's capture page (order, ranges, defaults and
// text keys) and the memory of parameter values per digitizer: three sets in most-recently-used
// order, each with two banks of the first 17 parameters (the bank the capture settings file
// reads and writes, and the bank the capture page opens with).
#pragma once
#include <cstdint>

#include "foundation/tag.h"

enum CaptureParameter : int32_t {
  kCapInput = 0,
  kCapBrightness,
  kCapContrast,
  kCapSubtractPaper,
  kCapFilter,
  kCapCutToPaper,
  kCapQuantize,
  kCapGamma,
  kCapNoise,
  kCapSaturation,
  kCapRed,
  kCapGreen,
  kCapBlue,
  kCapZoom,
  kCapHorizontal,
  kCapVertical,
  kCapStretch,
  kCapTransparency,
  kCapResolution,
  kCapFieldWidth,
  kCapFieldHeight,
  kCapFieldAspect,  // the field's aspect fraction less 100
  kCapWhitePaper,
  kCapColourMode,
  kCapMirrorX,
  kCapMirrorY,
  kCapNegative,
  kCapAverage,
  kCapGuideLines,
  kCapShadowMask,
  kCaptureParameterCount
};

// Parameters 0 to 16 are remembered per digitizer.
constexpr int32_t kCaptureRememberedCount = 17;
// The label of parameter i is the GUI text kCaptureLabelText + 2 i.
constexpr int32_t kCaptureLabelText = 8961;
// The device tag while the picture window captures from its own items.
constexpr Tag kCaptureFeedbackTag = make_tag("FDBK");

struct CaptureParameters {
  int32_t values[kCaptureParameterCount];
};

struct CaptureParameterInfo {
  const char* key;  // the text key of the label
  int32_t maximum;  // parameter 0: the number of inputs the device reports
  int32_t initial;  // the value a first run starts with
};

// The description of parameter i (0 ... 29).
const CaptureParameterInfo& capture_parameter_info(int32_t index);
// The slider's maximum of parameter i; parameter 0 runs to the device's input count.
int32_t capture_parameter_maximum(int32_t index, int32_t input_count);
void capture_parameters_default(CaptureParameters* parameters);

struct CaptureParameterSet {
  uint32_t banks[2][kCaptureRememberedCount];  // 0: settings file and remembered; 1: page start
};

struct CaptureParameterMemory {
  CaptureParameterSet sets[3];  // most recently used first
  Tag tags[3];                  // the digitizer class of each set; 0 free
};

// Every set holds the defaults in both banks, every tag free.
void capture_memory_init(CaptureParameterMemory* memory);
// At start-up: each value of the first set clamped to its maximum (the input to 9999).
void capture_memory_clamp(CaptureParameterMemory* memory);
// The set of a device tag, made the most recently used: the first set when the tag is the first
// set's; the second swaps with the first; any other tag takes over the least recently used set
// with its old values.
CaptureParameterSet* capture_parameter_set_lookup(CaptureParameterMemory* memory, Tag tag);
