// Palette references in pictures: resolving the words that refer to palette entries
// (strength << 16 | page << 8 | index) into colours through the colour pages, in run-coded and
// raw pictures; the test for references; and the clean-up of invisible raw words before a raw
// picture is run-coded.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "image/palette_chunk.h"

// Resolves every reference of a run-coded picture in place; a run's pixel word once. A result
// of alpha 0 becomes the transparent pixel. Nothing for an empty size.
void runs_resolve_palette(uint32_t* picture, const ColourPageTable* pages, int32_t width, int32_t height);
// The same on n raw words, band-parallel for large pictures. Nothing for n < 1.
void raw_resolve_palette(uint32_t* pixels, const ColourPageTable* pages, int64_t n);
// 41487 (STATUS_NONE) as soon as a literal or a run's pixel word is a reference, else 0.
Status runs_has_palette_refs(const uint32_t* picture, int32_t width, int32_t height);
// Every word whose alpha byte is 0 (references included) becomes the transparent pixel.
void raw_clear_invisible(uint32_t* pixels, int64_t n);
// Every word from 0 to 0xFFFE becomes the transparent pixel.
void raw_clear_low_words(uint32_t* pixels, int64_t n);
