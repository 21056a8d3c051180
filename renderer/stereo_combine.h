// Joining the two eyes of a stereoscopic frame (mixed, anaglyph, interlaced, checkered, side by
// side, mirrored, over-under), moving one field between a frame and a half-height buffer, and
// showing one colour channel of a frame.
#pragma once
#include <cstdint>

#include "renderer/pixel16.h"

// Field copy flags.
constexpr uint32_t kFieldOdd = 1;
constexpr uint32_t kFieldToHalf = 2;

// Stereo flags: bits 0-7 the stereo mode.
constexpr uint32_t kStereoModeMask = 0xFF;
constexpr uint32_t kStereoCombine = 0x100;
constexpr uint32_t kStereoTransparency = 0x200;

// Copies one field (every second row, from row 0, or row 1 when odd) from the frame into
// consecutive rows of the half buffer, or back with kFieldToHalf clear.
void pixel16_field_copy(Pixel16* frame, Pixel16* half, int32_t width, int32_t rows, uint32_t flags);
// The result in `first`. Without kStereoCombine the first frame is kept in the second (mode 7:
// only its even rows, one after another).
void pixel16_stereo_combine(Pixel16* first, Pixel16* second, int32_t width, int32_t height, uint32_t flags);
// View 2 red, 3 green, 4 blue (the others become half of it), anything else grey.
void pixel16_channel_view(Pixel16* run, int64_t n, int32_t view);
