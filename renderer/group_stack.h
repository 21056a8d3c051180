// The frame renderer's work maps at frame size and its group stack. "Compose levels together"
// layers gather the layers drawn before them into nested groups of up to four maps; each group
// is blended down by the blend kind of the layer that opened it, the outermost into the base
// map, which receives the background colour under it the first time. The stack keeps its depth
// and the groups' blend kinds in the context (the same fields the 8-bit blend stack uses), its
// maps are the context's work maps 13 (base) and 14 to 17.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "renderer/pixel16.h"

constexpr int kGroupBaseMap = 13;
constexpr int kGroupFirstMap = 14;
constexpr int kGroupLevels = 4;

// The work map each layer is decoded into, free again once the frame is composed.
constexpr int kRendererLayerMap = 0;

// A work map for `pixels` Pixel16: its recorded size first lowered by a quarter, so a buffer
// once reserved for a larger picture goes back to the pool after a few frames. Null when no
// memory can be had.
Pixel16* work_map_reserve16(PixelMap* map, int64_t pixels);
Pixel16* work_map_pixels(PixelMap* map);

// Lays a picture of the frame's size into a frame pixel for pixel by the placement driver's
// pixel kind (copy, over, over in squared light, or a blend by `blend`, a layer_blend kind).
void place_in_register(Pixel16* target, const Pixel16* picture, int64_t n, int32_t kind, uint32_t blend);

// Opens the next group for a frame of n pixels, recording its blend kind; answers the new pass
// flags (the new group is marked empty). A fifth group is not opened: the flags come back as
// they were. False in *ok when the group map cannot be reserved.
uint32_t group_open(CompositorContext* context, int64_t n, uint32_t blend, uint32_t pass_flags, bool* ok);
// The innermost open group's map, or null when none is open.
Pixel16* group_innermost(CompositorContext* context);
// Puts a frame-size picture into the innermost group (copied into a group still empty, else by
// the placement kind), or with no group open into the base map (by the kind when the base map
// holds the background, else copied with the background put under it by `blend`).
uint32_t group_put(CompositorContext* context, const Pixel16* picture, int64_t n, int32_t kind, uint32_t blend,
                   uint32_t background, uint32_t pass_flags);
// Closes the innermost group, or every group with `all`: each is blended into the one around
// it by its own blend kind, the outermost into the base map (or it becomes the base map, with
// the background put under it). Clears the close requests from the answered flags.
uint32_t group_close(CompositorContext* context, int64_t n, uint32_t background, uint32_t pass_flags, bool all);
