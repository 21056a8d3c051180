// What the compositor needs of parts not built yet: frame rendering and the palette colour
// tables. Each stands in honestly: it does nothing and says so once in the log.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"

// Composes nothing yet; answers 0.
Status render_frame(CompositorContext* context);
void compositor_palettes_load(CompositorContext* context);
void entry_palettes_load(CompositorContext* context, CompositorEntry* entry);
void column_layer_palettes_load(CompositorContext* context, ColumnLayer* layer);
