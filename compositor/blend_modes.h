// Blend modes of column layers: one run-coded picture blended onto another by a mode byte (the
// level kind in bits 0-4, bit 7 light-correct), a picture combined with a solid background
// colour by a mode, and the blend stack: nested levels of a frame's Comp chain, each first
// blended among its own layers and then onto what lies below by the mode of the layer that
// opened it. The stack's pictures are the context's work maps 13 (base) and 14-17 (levels).
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "compositor/pass_flags.h"
#include "raster/item_starts.h"

constexpr int kBlendBaseMap = 13;
constexpr int kBlendLevelMaps = 14;
constexpr int kBlendStackLevels = 4;

// The upper picture blended onto the lower in place; the flatten colour (0 none) matters only
// for the normal mode without bit 7.
void blend_mode_compose(uint32_t* lower, const uint32_t* upper, int32_t width, int32_t height,
                        uint32_t flatten_colour, uint32_t mode);
// The same for a lower picture that takes layer after layer: its item starts are kept in starts
// by the modes that keep them, and forgotten by the others.
void blend_mode_compose_kept(uint32_t* lower, const uint32_t* upper, int32_t width, int32_t height,
                             uint32_t flatten_colour, uint32_t mode, ItemStarts* starts);
// The picture taken as the upper picture over a lower picture of one colour; colour 0 (no
// background) leaves the blending modes fully transparent and the others unchanged.
void blend_mode_colour(uint32_t* picture, uint32_t colour, int32_t width, int32_t height,
                       uint32_t mode);
// Puts a layer picture into the stack by the context's current mode and closes levels as the
// pass flags ask; answers the new pass flags.
uint32_t blend_stack_compose(CompositorContext* context, const uint32_t* layer, int32_t width,
                             int32_t height, uint32_t pass_flags, uint32_t background);
// Closes the open levels now (all of them, or the top one).
uint32_t blend_stack_close(CompositorContext* context, int32_t width, int32_t height,
                           uint32_t pass_flags, uint32_t background, bool all);
// Opens a level for a Comp layer of the mode: a transparent level picture at the frame size.
// At depth 4 the request is dropped. Answers the new pass flags, or sets the out-of-memory flag
// of the context and answers them unchanged when the level cannot be reserved.
uint32_t blend_stack_open(CompositorContext* context, uint32_t mode, int32_t width, int32_t height,
                          uint32_t pass_flags);
