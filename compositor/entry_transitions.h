// Entry transitions: the later of two overlapping entries comes in over the frame of the
// earlier ones by fade, focus, key mask, overlap, underlap or over; the same mix puts a further
// Cross group pass onto its entry and averages Multi exposures. Both pictures are run-coded and
// of one size; the result is left in the frame picture.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"

// Transition kind word: bits 0-3 the kind, 0x10 ease the strength, 0x20 linear light.
constexpr uint32_t kTransitionFade = 0;
constexpr uint32_t kTransitionFocus = 1;
constexpr uint32_t kTransitionKeyMask = 2;
constexpr uint32_t kTransitionOverlap = 3;
constexpr uint32_t kTransitionUnderlap = 4;
constexpr uint32_t kTransitionOver = 15;
constexpr uint32_t kTransitionEase = 0x10;
constexpr uint32_t kTransitionLinear = 0x20;

// The eased strength: g * g >> 7 up to 128, 255 - ((255 - g)^2 >> 7) above.
uint32_t transition_ease(uint32_t strength);

// Mixes the incoming picture (changed: faded or blurred) into the frame picture with a strength
// of 0 (incoming invisible) to 255. incoming_entry and previous_entry serve the key-mask kind;
// background 0 is a transparent frame; pick, when given and above 1, tests the probe point.
void entry_transition_compose(CompositorContext* context, uint32_t* incoming, uint32_t* frame,
                              CompositorEntry* incoming_entry, CompositorEntry* previous_entry,
                              int32_t width, int32_t height, uint32_t aspect, uint32_t strength,
                              uint32_t kind, uint32_t background, int32_t* pick,
                              uint32_t eye_mask);
