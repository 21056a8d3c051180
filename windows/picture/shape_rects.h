// The rectangle of the Rectangle and Ellipse shapes dragged from the pressed point to the
// pointer: plain, centred on the pressed point (Control), square (Shift) or held to the fixed
// aspect of the create-picture dialog, with the picture's pixel shape taken into account.
#pragma once
#include <cstdint>

#include "foundation/rect.h"

struct PictureWindow;

// Bits answered by shape_rect_from_drag.
constexpr uint32_t kShapeRectRatio = 0x1;        // the ratio is to be constrained
constexpr uint32_t kShapeRectCentred = 0x2;
constexpr uint32_t kShapeRectAnchorRight = 0x4;  // the pressed point is the right edge
constexpr uint32_t kShapeRectAnchorBottom = 0x8;
constexpr uint32_t kShapeRectSquare = 0x10;

// The rectangle of the drag from last_point to pointer (x1, y1 the far corner, not exclusive;
// centred rectangles extend one past the pointer) and what it asks for.
uint32_t shape_rect_from_drag(const PictureWindow* window, Rect* out);
// Adjusts the rectangle to the square or the fixed aspect that the bits ask for: the side that
// falls short of the other follows it, moving the edge away from the pressed point (or both
// edges about the centre).
void shape_rect_constrain(const PictureWindow* window, Rect* rect, uint32_t bits);
// The shape rectangle of the running drag, constrained when asked: the corners the pen engine
// draws the shape between (the rubber band shows it one wider and taller, right and bottom
// exclusive).
Rect shape_drag_rect(const PictureWindow* window);
