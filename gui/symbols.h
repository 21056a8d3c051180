// The small line symbols that mark x-sheet items (a letter code for the kind, a variant for the
// subtype), each kind with its theme colour, and the outline shapes of list rows. They are drawn
// with the current colour on the current drawing target, or handed polyline by polyline to a
// path sink (the printer turns them into page paths).
#pragma once
#include <cstdint>

#include "display/draw_target.h"
#include "foundation/rect.h"

struct SymbolPathSink {
  // One connected path of count points; a single line comes as two points.
  void (*path)(SymbolPathSink* sink, const DrawPoint* points, int32_t count);
};

void symbol_draw(const Rect* rect, uint32_t letter, uint32_t variant, SymbolPathSink* sink);
uint32_t symbol_theme_code(uint32_t letter, uint32_t variant);
// Shapes 1 to 7; others draw nothing.
void symbol_draw_outline(const Rect* rect, uint32_t shape, SymbolPathSink* sink);
