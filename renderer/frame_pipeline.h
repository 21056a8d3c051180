// The frame pipeline: turns the current output frame of a compositor context into one finished
// picture in work map 3 and hands it to the context's output device. Every entry is composed
// through the compositor's 8-bit layer walk, or, with the 16-bit renderer installed in the
// context's slot ("Final quality"), through the slot in Pixel16 pixels, whose whole-frame passes
// (transitions, frame blur, bars, fields, stereo eyes, grain) the pipeline calls directly.
#pragma once
#include "compositor/compositor_context.h"

// The device picture form of a frame kept in 16-bit pixels (Pixel16, twice the words).
constexpr uint32_t kPicturePixel16 = 16;

// The device's answer for a finished frame; 0 when aborted or when nothing is composed; 1000
// when a pixel map cannot be reserved (the context is marked and the device is not touched).
Status render_frame(CompositorContext* context);
