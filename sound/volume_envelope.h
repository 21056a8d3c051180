// Volume cells of an entry's levels become a sound layer's gain track: commands 'I' (left), 'J'
// (right) and 'H' (both) ramp a gain over the frames their cell is exposed for; overlapping
// commands add up; frames no command covers keep unity.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "sound/column_layer.h"

constexpr uint32_t kEnvelopeSegmentsPerBlock = 20;
constexpr uint16_t kEnvelopeUnity = 1029;

// Builds the sound layer's track from the volume cells of the layers from first on. 0, or 1000
// when a block of segments cannot be allocated (the track is then incomplete).
Status sound_volume_envelope_build(ColumnLayer* sound_layer, ColumnLayer* first);
