// Whole-frame passes between composing and packing: the second working frame over the first,
// the letterbox bars, and the compositor's run-coded information overlay laid over a Pixel16
// frame.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "renderer/pixel16.h"

// source over destination, split over threads for long runs; nothing for n < 1.
void compose_over_run(Pixel16* destination, const Pixel16* source, int64_t n);
// Opaque black bars of the context's bar size: left and right with the context's beside-bars
// flag, else top and bottom; a bar larger than the frame blackens all of it.
void render_letterbox_bars(CompositorContext* context, Pixel16* frame, int32_t width, int32_t height);
// The run-coded overlay (width x rows) laid over the frame pixel by pixel.
void runs_over_pixel16(Pixel16* frame, const uint32_t* overlay, int32_t width, int32_t rows);
// The run-coded picture (width x rows) made the frame's pixels: what laying it over an empty
// frame gives, written once.
void runs_copy_pixel16(Pixel16* frame, const uint32_t* picture, int32_t width, int32_t rows);
