// The sound of an SWF export: the exported range is cut into sound spans (stretches in which some
// sound level plays); each distinct span is defined once as a DefineSound holding the
// compositor's mix of every sound level over the stretch, mixed as one unbroken stream and coded
// as mono SWF ADPCM in packets of 4,096 samples, and a StartSound in the frame where the span begins plays it. Spans that overlap
// or touch become one span; a span with the same sound, cell, level settings and length as an
// earlier one plays the earlier one's definition.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "formats/swf_writer.h"

constexpr uint32_t kSwfDefineSound = 14;
constexpr uint32_t kSwfStartSound = 15;
constexpr int32_t kSwfPacketSamples = 4096;
constexpr int32_t kSwfSpansPerBlock = 50;

struct SwfSoundSpan {
  SwfSoundSpan* next;       // the chain of spans still to define
  SwfSoundSpan* duplicate;  // an earlier span with the same content, whose definition plays
  uint32_t object;          // the sound's id without its low 12 bits; 0 for a merged span
  uint32_t part;            // the start inside the sound the cell selects; 0 for a merged span
  SceneRecord* scene;
  uint32_t start, end;      // output frames, end exclusive
  uint32_t offset;          // frames into the exposure run at the span's start; once defined,
                            // its sound id
  uint8_t level_bytes[2];
  uint8_t sound_class;
  bool defined;
  bool absorbed;            // merged into another span: neither defined nor started
};

struct SwfSpanBlock {
  SwfSpanBlock* next;
  SwfSoundSpan records[kSwfSpansPerBlock];
};

// Gathers the spans of the context's entries over [first, first + count); sets kSwfHasSound
// when there are any. 0 or 1000.
Status swf_sound_spans_gather(SwfExport* state, CompositorContext* context, uint32_t first,
                              uint32_t count);
// Defines the next span of the chain (one a call), or sets kSwfSoundsDefined when none is left.
// 0 or 1000.
Status swf_sound_define(SwfExport* state, CompositorContext* context);
// The count of samples of a span of `frames` frames at a frame rate (frames per second x 256)
// and 11,025 Hz, or 5,512.5 Hz when `half_rate`.
uint64_t swf_sound_sample_count(uint64_t frames, uint32_t frame_rate, bool half_rate);
// Codes one packet of 4,096 samples (bits 2 or 4) at the bit position; answers the position
// after it. The buffer's bits from the position on must be zero.
uint64_t swf_adpcm_packet_code(const int16_t* samples, int32_t bits, uint8_t* buffer,
                               uint64_t position);
// The StartSound search of a ShowFrame. 0 or 1000.
Status swf_sound_start_step(SwfExport* state);
// Frees the span blocks.
void swf_sound_spans_release(SwfExport* state);
