// Volume cells of an entry's levels become a sound layer's gain track: commands 'I' (left), 'J'
// (right) and 'H' (both) ramp a gain over the frames their cell is exposed for; overlapping
// commands add up; frames no command covers keep unity.
#pragma once
#include <cstdint>

#include "camera/column_layer.h"
#include "foundation/status.h"

// One piece of a piecewise-linear gain track over x-sheet frames (gains in 1/1024 once built).
struct EnvelopeSegment {
  EnvelopeSegment* next;
  EnvelopeSegment** link;  // the word that points at this segment
  uint32_t start;          // first frame
  uint32_t end;            // frame after the last; the last segment ends at 0xFFFFFFFF
  uint16_t left_start, right_start;
  uint16_t left_end, right_end;
};

constexpr uint32_t kLayerEnvelopeBuilt = 0x20000;
constexpr uint32_t kLayerSkipVolume = 0x10000;  // its volume cells do not count

constexpr uint32_t kEnvelopeSegmentsPerBlock = 20;
constexpr uint16_t kEnvelopeUnity = 1029;

// Builds the sound layer's track from the volume cells of the layers from first on. 0, or 1000
// when a block of segments cannot be allocated (the track is then incomplete).
Status sound_volume_envelope_build(ColumnLayer* sound_layer, ColumnLayer* first);
