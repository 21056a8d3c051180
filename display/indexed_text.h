// Anti-aliased text on displays whose colours live in a changeable colormap (PseudoColor and
// GrayScale, at most 8 bits). The server's compositing there only knows the colours the
// colormap held when the server started: text composited over any colour allocated later turns
// the whole glyph box black. On such displays the glyphs' coverage is drawn into an alpha
// pixmap instead, and the text colour is blended with the colours under it here, each blend
// taking the nearest allocated colour.
#pragma once
#include <cstdint>
#include <vector>

#include "display/x11_types.h"

struct DrawTarget;

// One run of a text in one font, its pen position and extents (as text drawing walks them).
struct TextRun {
  XftFont* font;
  const unsigned char* bytes;
  uint32_t length;
  int32_t pen;
  XGlyphInfo info;
};

// Whether the target's display needs the blending here.
bool indexed_text_needed(const DrawTarget* target);
// Draws the runs on the baseline y in the colour; false when it cannot (the caller then draws
// the usual way).
bool indexed_text_draw(DrawTarget* target, const XftColor* colour,
                       const std::vector<TextRun>& runs, int32_t y);
