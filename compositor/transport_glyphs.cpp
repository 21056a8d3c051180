// The transport glyphs, drawn with the display's fill primitives.
#include "compositor/transport_glyphs.h"

#include "display/draw_target.h"
#include "gui/button.h"
#include "gui/theme.h"

namespace {

// Draws transport symbols as filled bars and triangles on a grid of 8 by 8 cells centred in a
// button's face. The layout step sets the content to the face's size; the draw step works out the
// cell size, sets the colour once and picks shapes by the drawer's value.
void bar(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const Rect r = {x1, y1, x2, y2};
  draw_fill_rect(&r);
}

void triangle(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy) {
  const DrawPoint points[3] = {{ax, ay}, {bx, by}, {cx, cy}};
  draw_fill_polygon(points, 3);
}

}  // namespace

int player_glyph_layout(FaceDrawer* drawer) {
  drawer->content.x2 = drawer->face.x2 - drawer->face.x1;
  drawer->content.y2 = drawer->face.y2 - drawer->face.y1;
  return 0;
}

int player_glyph_draw(FaceDrawer* drawer) {
  const Rect& box = drawer->face;
  const uint32_t code = drawer->face_code | THEME_PLANE_SELECT;
  const int32_t width = box.x2 - box.x1, height = box.y2 - box.y1;
  const int32_t a = width - theme_frame(code), d = height - theme_frame_scaled(code);
  // A cell is a sixteenth of the room across but a twelfth down, at least 1: 40 by 30 gives cells
  // of 2 by 2, a 16 by 16 glyph.
  const int32_t g = a < 16 ? 1 : a >> 4;
  const int32_t l = d / 12 < 1 ? 1 : d / 12;
  // Stops a room under 8 pixels either way from drawing over the frame.
  if (a < 8 * g || d < 8 * l) return 0;
  const int32_t x = box.x1 + (width - 8 * g) / 2, y = box.y1 + (height - 8 * l) / 2;
  draw_set_colour(drawer->text_code);
  switch (drawer->value) {
    case 101: bar(x, y + 3 * l, x + 8 * g, y + 5 * l); break;
    case 102: triangle(x + 8 * g, y + 4 * l, x, y + 8 * l, x, y - 1); break;
    case 103: bar(x + g, y + l, x + 7 * g, y + 7 * l); break;
    case 104:
      bar(x, y, x + 2 * g, y + 8 * l);
      triangle(x + 8 * g, y + 4 * l, x + 3 * g, y + 8 * l, x + 3 * g, y - 1);
      break;
    case 105:
      bar(x + 3 * g, y, x + 5 * g, y + 8 * l);
      bar(x, y + 3 * l, x + 8 * g, y + 5 * l);
      break;
  }
  return 0;
}
