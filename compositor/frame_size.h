// The size of a compositor context's frames: from an explicit entry size, the x-sheet's or
// scene's picture-size attribute, the format, or the scene's first picture; doubled for the
// stereo modes that put both eyes in one frame, fitted into a requested output size with bars,
// corrected for the pixel aspect, and followed by the view's framebuffer when there is a view.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"

void compositor_frame_size(CompositorContext* context, CompositorEntry* entry);
// The entry's background from its x-sheet's (or scene's) 'P' 100 attribute; kBackgroundWhite
// without one. Sets entry flag 0x100; an entry without x-sheet is left alone.
void entry_background_get(CompositorEntry* entry);
// Aspect fraction of a size: (w * 65537 + h - 1) / (w + h) - 1.
uint32_t size_aspect(int32_t width, int32_t height);
// The words the output device needs for a frame of w x h: it is told the size word
// (w << 16 | h) and, when it answers 10, has written the count it needs in its place; never
// fewer than w x h.
int64_t device_frame_words(CompositorContext* context, int32_t w, int32_t h);
