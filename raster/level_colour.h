// Level colour and alpha operations: the steps of a level's colour chain (inversion, hue,
// saturation, channel range, gain, alpha from luma or a channel, one colour, alpha gain, curve,
// levels, threshold, opacity), each a pure function of one pixel word applied in place to a
// run-coded picture: a run is changed once through its pixel word and repeated rows are passed
// over. The compositor calls them band by band on disjoint rows; `raw_opacity` splits its own
// job into bands. Every run-coded operation returns at once for a width or height below 1 and
// for its neutral setting.
#pragma once
#include <cstdint>

// Alpha 255 becomes the transparent pixel, 1..254 becomes 255 - alpha; words of alpha 0 stay,
// or become opaque black when palette_flag is not 0.
void runs_invert_alpha(uint32_t* picture, int32_t width, int32_t height, uint32_t palette_flag);
// XORs the chosen channels (bits 4 red, 2 green, 1 blue) of every direct colour with 0xFF.
void runs_invert_channels(uint32_t* picture, uint32_t flags, int32_t width, int32_t height);
// Turns the hue of every direct colour by 6 x (low byte) of 1536 steps, with an optional cut
// point in the high byte. Greys never change.
void runs_hue_shift(uint32_t* picture, uint32_t hue, int32_t width, int32_t height);
// Moves each channel away from (above 128) or towards (below) the pixel's luma; 0 makes grey.
void runs_saturation(uint32_t* picture, uint32_t saturation, int32_t width, int32_t height);
// Per channel: the lift colour raises black to its byte, the cut colour lowers white.
void runs_channel_range(uint32_t* picture, uint32_t cut, uint32_t lift, int32_t width, int32_t height);
// The same on n raw pixel words.
void raw_channel_range(uint32_t* pixels, uint32_t cut, uint32_t lift, int64_t count);
// Multiplies R, G and B by gain + 1, clamped to 255.
void runs_gain(uint32_t* picture, uint32_t gain, int32_t width, int32_t height);
// Multiplies alpha by the luma (bit 8) and the red (4), green (2) and blue (1) bytes in turn.
void runs_channel_to_alpha(uint32_t* picture, uint32_t sources, int32_t width, int32_t height);
// Every direct colour takes bits 0-23 of the colour and keeps its alpha.
void runs_set_colour(uint32_t* picture, uint32_t colour, int32_t width, int32_t height);
// The same on n raw pixel words.
void raw_set_colour(uint32_t* pixels, uint32_t colour, int64_t count);
// Multiplies every alpha by gain + 1, clamped to 255.
void runs_alpha_gain(uint32_t* picture, uint32_t gain, int32_t width, int32_t height);
// Bends alpha through a curve that cuts low alphas and steepens the rest.
void runs_alpha_curve(uint32_t* picture, uint32_t amount, int32_t width, int32_t height);
// Stretches the alphas between a lower end (from high and low) and low + 1 over the full range.
void runs_alpha_levels(uint32_t* picture, uint32_t high, uint32_t low, int32_t width, int32_t height);
// Alpha above the threshold becomes 255; every other word becomes transparent.
void runs_alpha_threshold(uint32_t* picture, uint32_t threshold, int32_t width, int32_t height);
// Scales alpha by the opacity, or, with a tint (alpha byte of tint not 0), mixes every word
// towards the tint by the opacity.
void runs_opacity(uint32_t* picture, uint32_t tint, uint32_t opacity, int32_t width, int32_t height);
// The opacity rule on n raw pixel words, band-parallel; a scaled alpha of 0 stays in the word.
void raw_opacity(uint32_t* pixels, uint32_t tint, uint32_t opacity, int64_t n);
