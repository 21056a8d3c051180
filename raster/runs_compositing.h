// Run-coded two-picture compositing: the second picture laid onto the first, in place, both
// staying run-coded. Over with full alpha compositing, and over onto an opaque first picture.
// Width or height of 0 or less does nothing.
#pragma once
#include <cstdint>

#include "raster/item_starts.h"

void runs_over(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
void runs_over_flatten(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);

// The same, keeping the first picture's item starts in starts from one call to the next (see
// item_starts.h): for a picture that takes layer after layer. The result is that of the forms
// above.
void runs_over_kept(uint32_t* first, const uint32_t* second, int32_t width, int32_t height,
                    ItemStarts* starts);
void runs_over_flatten_kept(uint32_t* first, const uint32_t* second, int32_t width, int32_t height,
                            ItemStarts* starts);

// The run-coded operation a compositor layer uses for its blend kind (low five bits the kind,
// bit 0x80 the light-correct form); flatten selects over onto an opaque picture for the normal
// kinds when the light-correct bit is clear.
using RunsBlendOperation = void (*)(uint32_t*, const uint32_t*, int32_t, int32_t);
RunsBlendOperation runs_blend_for_kind(uint32_t kind, bool flatten);

// The form of runs_blend_for_kind's operation that keeps item starts, for the kinds that have
// one (the plain over and over onto opaque); null for the others.
using RunsKeptOperation = void (*)(uint32_t*, const uint32_t*, int32_t, int32_t, ItemStarts*);
RunsKeptOperation runs_kept_for_kind(uint32_t kind, bool flatten);
