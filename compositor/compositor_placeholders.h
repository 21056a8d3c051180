// What the compositor needs of parts not built yet: frame rendering, the palette colour tables,
// the picture swap's use counts and the screen's colour-correction tables. Each stands in
// honestly: it does nothing and says so once in the log. The 16-bit renderer's removal is real:
// no renderer installs itself yet, so it only empties the slot.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"

// Composes nothing yet; answers 0.
Status render_frame(CompositorContext* context);
void compositor_palettes_load(CompositorContext* context);
void entry_palettes_load(CompositorContext* context, CompositorEntry* entry);
void column_layer_palettes_load(CompositorContext* context, ColumnLayer* layer);
// Drops one use of a picture item; without the picture swap there is nothing to give back.
void picture_release(SceneRecord* scene, uint32_t picture, int flag);
// Answers 41487 (nothing changed): there are no colour-correction tables yet.
Status view_colour_tables(FramebufferDevice* view, int32_t operation, void* record);
// Empties the 16-bit renderer slot; with free_shared also the renderer's shared tables.
void render_callback_remove(CompositorContext* context, int free_shared);
