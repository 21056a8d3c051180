// Frame preparation: brings every column layer of every entry of a context to the context's
// current frame (its cell, run, item, kind, mover state), gathers the frame's effect cells into
// per-group value tables of each entry, computes each entry's transition progress, and answers
// how many output frames the composed picture holds. Also a layer's fixed geometry.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"

// Answers the hold, 1 to limit.
uint32_t frame_layers_prepare(CompositorContext* context, uint32_t limit);
void column_layer_geometry_setup(CompositorContext* context, ColumnLayer* layer);
void column_layers_geometry_setup(CompositorContext* context, CompositorEntry* entry);
