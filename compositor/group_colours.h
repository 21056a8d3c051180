// The tint colour and the dark colour of a layer from its level groups: the layer's own colour
// (or white) multiplied channel by channel by the colour of every group it belongs to, from the
// entry's group colour tables. Each table holds a first value (entry g) and a second value
// (entry g + 128) per group; the weight mixes the two products (255 the first, 0 the second).
// Callers use the results complemented (XOR 0xFFFFFF) as the cut and lift colours of the
// layer's channel range.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"

// 0x00RRGGBB: the layer's tint times the colour tables of the groups in the set.
uint32_t layer_group_colour(const CompositorEntry* entry, const ColumnLayer* layer, const uint32_t* groups,
                            uint32_t weight);
// 0x00RRGGBB: white times the dark tables of the groups in the set.
uint32_t layer_group_dark_colour(const CompositorEntry* entry, const uint32_t* groups, uint32_t weight);
