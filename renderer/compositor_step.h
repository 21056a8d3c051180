// A compositor context's life: initialising it on a list of entries, the step that hands out
// one distinct picture or one chunk of sound per call, the sound lead-in of movie writers, and
// release. A picture step composes its frame through the frame pipeline (frame_pipeline.h), or
// through the owner's render callback when one is set.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"

// Initialises every field; a width of 0 or more asks for that output size. Callers ignore the
// status.
Status compositor_init(CompositorContext* context, CompositorEntry* entry_list, int32_t width,
                       int32_t height);
// 102 while there is more to do, 0 when done or nothing to compose, 1004 once invalid, 1000 out
// of memory, or the render call's non-zero status.
Status compositor_step(CompositorContext* context);
// Delivers `frames` frames of silence ahead of the sound still to come; 0, or 1000.
Status compositor_sound_advance(CompositorContext* context, uint32_t frames);
// Takes the 16-bit renderer off the context, frees the renderer's shared state, the sound
// arrays and the entries' records; the context is invalid afterwards.
void compositor_free(CompositorContext* context);
