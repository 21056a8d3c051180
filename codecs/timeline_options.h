// The overlay and rendering options every movie writer takes from its save request into the
// compositor context it steps: letterbox, the counter overlay and its kind, safety frames, the
// waveform strip, field rendering, the render quality and the stereo mode.
#pragma once
#include <cstdint>

struct CompositorContext;
struct CompositorEntry;

// Request flags of these options.
constexpr uint32_t kRequestCounterKind = 0x400;
constexpr uint32_t kRequestWaveform = 0x800;
constexpr uint32_t kRequestInterlaced = 0x2000;
constexpr uint32_t kRequestSafetyFrames = 0x4000;
constexpr uint32_t kRequestCounter = 0x8000;
constexpr uint32_t kRequestOddFieldFirst = 0x800000;
constexpr uint32_t kRequestLetterbox = 0x8000000;

// Sets the context's overlays of the request flags alone: the counter and its kind, the safety
// frames and the waveform strip.
void timeline_overlays_request(CompositorContext* context, uint32_t request);
// Sets the context's options for the request flags and quality word; with letterbox the first
// entry loses its explicit size and known background. Answers true when the final-quality
// renderer was installed (the rights file lets the user render).
bool timeline_context_options(CompositorContext* context, CompositorEntry* list, uint32_t request,
                              int32_t quality_word);
