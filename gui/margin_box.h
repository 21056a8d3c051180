// Margin boxes: layout boxes that paint the right and bottom margins of a target box (the room
// left around scrollbars and corners), in two variants that treat the corner notch differently.
#pragma once
#include <cstdint>

#include "gui/layout_box.h"

struct MarginBox {
  LayoutBox box;    // child: the target box, a MarginBox itself (the box after set-up)
  int32_t right;    // R: width of the right margin
  int32_t bottom;   // B: height of the bottom margin
  int32_t notch;    // N: width of the corner notch kept out of the right margin
  int32_t gap;      // M: height at the bottom left unpainted
};

// As box_init, with the first (margin_box_init) or the second (fill_box_init) painter.
void margin_box_init(MarginBox* box);
void fill_box_init(MarginBox* box);

// The painters, as draw functions of the boxes.
void margin_box_paint(LayoutBox* box, const Rect* clip);
void fill_box_paint(LayoutBox* box, const Rect* clip);
