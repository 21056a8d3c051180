// Blend copy: lays a source picture into a destination by a level (only its low byte counts):
// 255 copies, 0 does nothing, between every destination pixel moves toward the source pixel,
// alpha included. Raw, light-correct, run-coded, rectangle and flattened-source forms.
// Counts, widths or heights of 0 or less do nothing.
#pragma once
#include <cstdint>

void blend_copy(uint32_t* destination, const uint32_t* source, int32_t level, int64_t count);
void blend_copy_gamma(uint32_t* destination, const uint32_t* source, int32_t level, int64_t count);
void runs_blend_copy(uint32_t* first, const uint32_t* second, int32_t level, int32_t width, int32_t height);
void blend_copy_rect(const uint32_t* source, uint32_t* destination, int32_t level, int32_t width, int32_t height,
                     int32_t source_stride, int32_t destination_stride);
void blend_copy_rect_gamma(const uint32_t* source, uint32_t* destination, int32_t level, int32_t width,
                           int32_t height, int32_t source_stride, int32_t destination_stride);
// Flattens each source pixel onto the background colour, then mixes its colour into the
// destination by the level; the destination keeps its alpha.
void blend_flattened(uint32_t* destination, const uint32_t* source, uint32_t background, int32_t level,
                     int64_t count);
void blend_flattened_gamma(uint32_t* destination, const uint32_t* source, uint32_t background, int32_t level,
                           int64_t count);
