// The column renderer that applies an entry's mask, matte and unfocus-map columns to a target
// picture. Declared here for the frame renderer and the key-mask transition; until the mask
// column renderer is linked in, render_column_standin.cpp stands in for it.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "image/pixel_map.h"
#include "renderer/pixel16.h"

// The group of the key-mask call: only inter-scene masks act.
constexpr int32_t kColumnKeyMaskGroup = -2;

void render_column(CompositorEntry* entry, CompositorContext* context, PixelMap* work_map, Pixel16* target,
                   const uint32_t* level_set, uint32_t width, uint32_t height, int64_t aspect, int32_t group,
                   uint32_t skip_mask, uint32_t quality);
