// Blend kinds onto a background colour: a run-coded layer changed in place into the result of
// blending it with its blend kind onto an opaque background of colour B (only B's colour bytes
// count); the result is opaque everywhere. Width or height of 0 or less does nothing.
#pragma once
#include <cstdint>

void runs_flatten_add(uint32_t* picture, uint32_t background, int32_t width, int32_t height);
void runs_flatten_subtract(uint32_t* picture, uint32_t background, int32_t width, int32_t height);
void runs_flatten_multiply(uint32_t* picture, uint32_t background, int32_t width, int32_t height);
void runs_flatten_difference(uint32_t* picture, uint32_t background, int32_t width, int32_t height);
void runs_flatten_screen(uint32_t* picture, uint32_t background, int32_t width, int32_t height);
void runs_flatten_overlay(uint32_t* picture, uint32_t background, int32_t width, int32_t height);
void runs_flatten_add_gamma(uint32_t* picture, uint32_t background, int32_t width, int32_t height);
void runs_flatten_subtract_gamma(uint32_t* picture, uint32_t background, int32_t width, int32_t height);
void runs_flatten_difference_gamma(uint32_t* picture, uint32_t background, int32_t width, int32_t height);

// Lays the lowest layer onto the background with the layer's blend kind (low five bits the kind,
// bit 0x80 the light-correct form). A background word of 0 means no background colour: the
// blending kinds (7, 8, 16, 20, 21, 22, 24) leave nothing visible, every other kind leaves the
// layer unchanged.
void runs_flatten_kind(uint32_t* picture, uint32_t background, uint32_t kind, int32_t width, int32_t height);
