// Drawing into 1-bit selection masks (image/bitmask.h): polygon edges for an even-odd fill,
// filled ellipses and rectangles, the mask of a picture's transparent pixels, and applying a
// mask to a rectangle of a raw picture. Rectangles are {x1, y1, x2, y2} with x2 and y2
// exclusive; an edge's two points are both on the edge. Main thread; nothing is reported.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "image/bitmask.h"

// Inverts, on each row the edge crosses (within the clip's rows), the bits from the edge's
// column (held inside [left, right]) to the end of the row. Flag bit 0 skips the edge's first
// row, so that two edges of a closed path count their shared vertex once; a horizontal edge
// touches its row at x1, or at x2 with the flag.
void bitmask_xor_edge(Bitmask* mask, const Rect* edge, const Rect* clip, int32_t flag);
// Sets the bits of the ellipse inscribed in the rectangle, within the clip.
void bitmask_fill_ellipse(Bitmask* mask, const Rect* bounds, const Rect* clip);
// Sets the bits of the rectangle, which must lie inside the mask. An empty mask is left alone.
void bitmask_fill_rect(Bitmask* mask, const Rect* rect);
// Rewrites the mask: bit set exactly where the pixel word is below 0x10000 (the transparent
// word and words without alpha or palette reference). Pixel rows are width words apart.
void bitmask_from_transparent(const uint32_t* pixels, Bitmask* mask, int32_t width, int32_t height);
// Changes the pixels of the rectangle whose mask bits are set: level (low byte) 0 clears the
// alpha, 255 paints the colour, between mixes toward the colour (or, for a colour without
// alpha, scales the alpha). pixels addresses the picture's pixel at (x1, y1); rows are
// row_length pixels apart. A direct colour whose alpha comes out 0 becomes the transparent word.
void bitmask_apply_alpha(const Bitmask* mask, uint32_t* pixels, const Rect* rect, uint32_t colour,
                         int32_t level, int32_t row_length);
