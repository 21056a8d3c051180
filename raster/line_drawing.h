// Lines drawn straight into raw pictures (guides, outlines, grids, handles, mover paths) with a
// colour and a level, a contrast pen that stays visible on any ground, or dotted patterns; and
// blocks and 8 x 8 text written into run-coded pictures (frame numbers burnt into frames).
// Main thread; nothing is reported.
#pragma once
#include <cstdint>

#include "foundation/rect.h"

// Flags (low byte): bit 0 leaves out the segment's first pixel when it lies inside the clip
// (joined segments draw their shared point once); bit 2 draws the line a second time shifted by
// one pixel across its direction; with flags 8 or more, the flags without bits 0 and 2 pick a
// pattern (kLine... below).
constexpr uint32_t kLineSkipFirst = 0x01;
constexpr uint32_t kLineDouble = 0x04;
constexpr uint32_t kLineContrastRed = 32;
constexpr uint32_t kLineContrastGreenBlue = 34;
constexpr uint32_t kLineContrastRedGreen = 40;
constexpr uint32_t kLineContrastBlue = 42;
constexpr uint32_t kLineContrastGreen = 48;
constexpr uint32_t kLineContrastRedBlue = 50;
constexpr uint32_t kLineDotsEvenRows = 56;
constexpr uint32_t kLineDotsOddRows = 58;
constexpr uint32_t kLineDotsEvenColumns = 64;
constexpr uint32_t kLineDotsOddColumns = 66;
constexpr uint32_t kLineDotsEvenChecker = 72;
constexpr uint32_t kLineDotsOddChecker = 74;

// Draws the segment {x1, y1} to {x2, y2} (both ends on the line) into the raw picture: pixel
// (x, y) lands at column x + xoff, row y + yoff, rows row_length pixels apart. The clip
// {left, top, right, bottom} (right and bottom exclusive, segment coordinates) keeps the line
// inside the buffer; null draws every pixel. Level (low byte) 0 is the contrast pen, 255 paints
// the colour, between mixes toward it. A colour without alpha scales the pixels' alpha and never
// leaves a word that reads as a palette reference. Segments of 30,000 pixels and more are drawn
// in pieces.
void raw_draw_line(uint32_t* pixels, const Rect* clip, const Rect* segment, uint32_t colour, int32_t level,
                   int32_t row_length, int32_t xoff, int32_t yoff, uint32_t flags);
// One segment, by Bresenham from its first point, clipped arithmetically.
void raw_draw_line_segment(uint32_t* pixels, const Rect* clip, const Rect* segment, uint32_t colour,
                           int32_t level, int32_t row_length, int32_t xoff, int32_t yoff, uint32_t flags);

// Writes, count times, step words apart from position, one run item of length pixels of the
// pixel (a lone pixel word for length 1). Nothing for length or count below 1.
void runs_put_block(uint32_t* position, int32_t length, int32_t count, int64_t step, uint32_t pixel);
// Writes 8 rows (stride words apart) from position: left-margin paper pixels, the text in the
// 8 x 8 font (ink on paper, 8 literals a character), right-margin paper pixels. A margin of 1 is
// one literal, of 2 or more one run item; a negative left margin writes nothing and starts the
// text that many words to the left; a negative right margin writes nothing. Null text writes
// only the margins. The caller keeps the rows around the band well-formed.
void runs_draw_text8(uint32_t* position, const char* text, int64_t stride, uint32_t ink, uint32_t paper,
                     int32_t left_margin, int32_t right_margin);
