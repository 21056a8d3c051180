// Mask levels: levels whose pictures do not show themselves but cut or keep the pictures of the
// levels of their group. The mask levels of an entry whose own group is in a set are decoded,
// placed in the frame and applied to one picture by the alpha rule of their level kind; the
// combined kinds (union, its negation, eraser, negative eraser, exclusion) are first gathered
// into one accumulated mask. The last mask applied is kept in the context's mask cache, so that
// the next picture masked by the same groups at the same size reads no level.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"

// Cross group -2 takes the inter-scene masks alone. Levels whose column flag word meets the
// column mask are skipped. A reservation that fails marks the context (out of memory).
void entry_masks_apply(CompositorEntry* entry, CompositorContext* context, PixelMap* work_map,
                       uint32_t* picture, const uint32_t* groups, int32_t width, int32_t height,
                       uint64_t aspect, int32_t cross_group, uint32_t radial_flags,
                       uint32_t column_mask, uint32_t focus_mode);

// One mask level decoded as a strength map (its sublayers taken together by alpha alone), given
// its level values and placed at width x height into destination (run-coded; work_map holds the
// picture at its own size). Answers 0 with *drawn (false for an opacity of 0 or nothing to
// draw), or 1000.
Status mask_level_picture(CompositorEntry* entry, CompositorContext* context, ColumnLayer* layer,
                          PixelMap* work_map, PixelMap* destination, int32_t width, int32_t height,
                          uint32_t column_mask, bool* drawn);

// Work maps of the mask levels: the accumulator (also where single masks are drawn) and the
// second mask map.
constexpr int kMaskAccumulatorMap = 6;
constexpr int kMaskSecondMap = 1;
