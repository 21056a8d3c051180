// Display aids that recolour run-coded pictures in place before they are composed: onion-skin
// tints (flat, or two tones by coverage), colour coding by matching colours, and the colour
// check, which XORs every colour with a pattern chosen by its palette position or by the low
// bits of its channels so that nearly equal colours show differently. Only pixel words change;
// count and repeat words stay, so the picture stays run-coded. Each call touches only the rows
// it is given, so callers may run row bands on several threads.
#pragma once
#include <cstdint>

#include "image/palette_chunk.h"

constexpr uint32_t kIndexTagEntries = 1024;

struct TintHighlight {
  uint32_t other_page;    // A: palette pixels of other pages (keeps its own alpha)
  uint32_t direct;        // B: direct colours that match nothing; the tint colour when match is 0
  uint32_t match;         // M: 0 tints; else the colour (or, with alpha 0, page and index) to find
  uint32_t highlight;     // D: pixels equal to M
  uint32_t second;        // E: a second colour, direct or palette; 0xFFFF for none
  uint32_t second_match;  // F: pixels equal to E
  uint32_t page;          // g: the page whose palette pixels take H
  uint32_t page_colour;   // H
};

void runs_tint_highlight(uint32_t* image, const TintHighlight& colours, int32_t width,
                         int32_t rows);
// Covered pixels above the threshold take b's colour (alpha 0x7F), the others a's (alpha 0x6F,
// less for partly covered pixels).
void runs_tint_two_tone(uint32_t* image, uint32_t a, uint32_t b, uint32_t threshold,
                        int32_t width, int32_t rows);

// The process-wide table of 1,024 XOR patterns for the key byte, built on first use and again
// when the key changes; null when the heap is exhausted. Build it before starting threads.
const uint32_t* index_tag_table(uint32_t key);
// Frees the table (the colour module's end); the next use builds it again.
void index_tag_table_free();
// Resolves palette references through the pages and XORs every colour with its check pattern.
void runs_resolve_palette_tagged(uint32_t* image, const ColourPageTable* pages, uint32_t key,
                                 int32_t width, int32_t rows);
