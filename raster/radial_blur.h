// The radial blur: streaks of a picture's shapes along the lines through a centre point, as
// light rays or a zoom streak. A strength of 0 or more streaks outwards from the centre, a
// negative one inwards towards it; its magnitude sets how far a streak reaches, measured against
// a reference size and the display aspect (the frame aspect fraction, 37449 for 4:3), so the
// streak looks the same at every resolution. Along each ray the visible pixels add up by a
// screen rule and the sum fades by a fixed amount a pixel. The kind (0, 1, else 2) is the share
// of a pixel's alpha that enters a streak: all, three quarters or a half.
//
// One ray runs to each border pixel of the walked picture, in order along the top, right,
// bottom and left sides, each traced as a Bresenham line and clipped to the picture. A pixel
// crossed by several rays keeps what the last one wrote, so the rays run in that order on the
// calling thread.
#pragma once
#include <cstdint>

// In place on alpha: afterwards each pixel's red byte holds its alpha as it was at the start
// and its alpha the streak; pixels no streak reaches become the transparent pixel. Centre in
// pixels (it may lie outside); the reference size is that of the whole picture a part belongs
// to. Nothing for a width or height below 1.
void radial_blur(uint32_t* picture, int64_t centre_x, int64_t centre_y, int32_t width, int32_t height,
                 int32_t reference_width, int32_t reference_height, int64_t aspect, int32_t strength,
                 int32_t kind);

// Streaks that carry colour, read from the source and written into the destination, which the
// caller has cleared (normally to the transparent pixel): a destination pixel takes a streak
// only when it is stronger than what the pixel holds. Destination pixel (x, y) shows source
// pixel (x + offset_x, y + offset_y); the centre is in destination pixels and the destination
// is the reference size. Nothing for a destination width or height below 1.
void radial_blur_two_images(const uint32_t* source, uint32_t* destination, int64_t centre_x, int64_t centre_y,
                            int64_t offset_x, int64_t offset_y, int32_t destination_width,
                            int32_t destination_height, int32_t source_width, int32_t source_height,
                            int64_t aspect, int32_t strength, int32_t kind);
