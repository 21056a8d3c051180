// Pixel converters: each turns the source picture of an open display framebuffer device (plain
// or run-coded 32-bit pixel words) into the device's X image in one display pixel format: 32-
// and 24-bit true colour, 16- and 15-bit high colour, 8-bit palette indices (plain, dithered,
// grey) and bit planes of the X11 XY format for bitmap units of 8, 16 and 32 bits. Direct
// colours follow the visual's colour masks and the image's byte order. Runs of a run-coded
// source are clamped to the image: damaged input never writes outside it.
#pragma once
#include <cstdint>

struct FramebufferDevice;

void fb_convert_truecolor32(FramebufferDevice* device);
void fb_convert_truecolor24(FramebufferDevice* device);
void fb_convert_highcolor16(FramebufferDevice* device);
void fb_convert_highcolor15(FramebufferDevice* device);
void fb_convert_chunky8(FramebufferDevice* device);
void fb_convert_chunky8_dither(FramebufferDevice* device);
void fb_convert_chunky8_gray(FramebufferDevice* device);
void fb_convert_planar1bpp_8(FramebufferDevice* device);
void fb_convert_planar_8(FramebufferDevice* device);
void fb_convert_planar1bpp_16(FramebufferDevice* device);
void fb_convert_planar_16(FramebufferDevice* device);
void fb_convert_planar1bpp_32(FramebufferDevice* device);
void fb_convert_planar_32(FramebufferDevice* device);
void fb_convert_planar1bpp_32_dither(FramebufferDevice* device);
void fb_convert_planar_32_dither(FramebufferDevice* device);
void fb_convert_planar_32_gray(FramebufferDevice* device);

// Whether the masks and byte order are those the direct-colour fast paths write for the bytes
// per pixel (host byte order; 8-8-8, 5-6-5 or 5-5-5 from the top).
bool fb_layout_standard(int32_t bytes_per_pixel, uint32_t red_mask, uint32_t green_mask,
                        uint32_t blue_mask, bool msb_first_bytes, bool high15);
