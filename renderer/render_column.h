// Mask columns applied to one target picture: every mask, matte and unfocus-map column of an
// entry that reaches the target's levels renders its own picture (visible sublayers, alpha from
// colour, its effect words, its unfocus), places it through its placement and then, by its level
// kind, cuts the target's alpha (positive, negative, separation and inter-scene masks), gathers
// into one matte that multiplies the target's alpha (union, exclusion, negative union, eraser
// union, negative eraser), or blurs the target by its alpha map (unfocus map). Only the target's
// alpha and, for an unfocus map, its colour change.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "renderer/pixel16.h"

// The context's work maps that mask columns use besides the caller's work map: the alpha map
// (matte or unfocus map, one 16-bit word a target pixel) and the rays work map.
constexpr int kRenderAlphaMap = 9;
constexpr int kRenderRaysMap = 10;

// The group of the key-mask call: only inter-scene masks act, without further tests.
constexpr int32_t kKeyMaskGroup = -2;

// entry's column layers are examined in list order; work_map holds a layer's picture (16 bytes a
// picture pixel are reserved). target: width x height Pixel16 with aspect fraction
// target_aspect. level_set: 128 level bits, a layer whose level is not in it is not applied.
// group: the level group being rendered (0 .. 127), negative for none, kKeyMaskGroup for the
// key-mask call. skip_mask: level flag bits that pass a layer over. quality: bits 0-1 the least
// "Fine unfocus" grade, its other bits OR'ed into every focus mode. A work map or alpha map that
// cannot be reserved (or a map too large to render) sets the context's out-of-memory flag and
// returns; the target keeps what was applied so far.
void render_column(CompositorEntry* entry, CompositorContext* ctx, PixelMap* work_map, Pixel16* target,
                   const uint32_t level_set[4], uint32_t width, uint32_t height, int64_t target_aspect, int32_t group,
                   uint32_t skip_mask, uint8_t quality);
