// Frame rendering: turns the current output frame of a compositor context into one finished
// run-coded picture in work map 3 and hands it to the context's output device.
#pragma once
#include "compositor/compositor_context.h"

// The device picture form of a frame kept in 16-bit pixels (Pixel16, twice the words).
constexpr uint32_t kPicturePixel16 = 16;

// The device's answer for a finished frame; 0 when aborted or when nothing is composed; 1000
// when a pixel map cannot be reserved (the context is marked and the device is not touched).
Status render_frame(CompositorContext* context);
