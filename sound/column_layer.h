// The per-level record of a composition as far as sound uses it: the chain of layers of an
// entry, each showing one level, and a sound layer's volume track. The compositor builds these
// records; the sound code reads the levels' exposure and keeps the track.
#pragma once
#include <cstdint>

struct ColumnEntry;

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

struct ColumnLayer {
  ColumnLayer* next;
  ColumnEntry* level;
  uint32_t layer_flags;
  uint32_t groups[4];                // level groups whose volume commands apply
  EnvelopeSegment* volume_envelope;  // first segment; null before a build
  void* blocks;                      // heap blocks of segments, chained through their first word
};
