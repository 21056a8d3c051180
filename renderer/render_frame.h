// The function in the render slot: draws one compositor entry into a Pixel16 frame.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"

// Arguments and result as the compositor's RendererFn: context, entry, target map, background
// colour, frame width and height, aspect fraction, pass flags, pass group and skip mask; answers
// the updated pass flags.
uint32_t render_frame_callback(CompositorContext* context, CompositorEntry* entry, PixelMap* target,
                               uint32_t background, int32_t width, int32_t height, uint32_t aspect,
                               uint32_t pass_flags, int32_t group, uint32_t skip_mask);
