// The tool and preset pictograms: the box, the lines of each tool and the preset's open frame.
#include "windows/picture/tool_pictograms.h"

#include <algorithm>
#include <cstring>

#include "display/theme_fonts.h"
#include "gui/theme.h"
#include "windows/picture/picture_window.h"

namespace {

// Paints the buttons' pictograms through the face drawer that a button calls. The install step at
// the end points a button at a look record, and the paint function gets that record back from the
// drawer's address. It then shrinks the face to a room, turns the room into a box of grid units,
// has the lines for that box written into small arrays on its stack, and draws them. The looks
// keep no lines between paints, so a changed face size or preset state shows at the next paint.
constexpr uint32_t kPresetKinds = 0x60, kPresetConnectedKind = 0x20;

// Appends polylines to the caller's two arrays without checking their size. The longest pictogram
// here, the mask, takes 16 points in 8 polylines, against the 32 and 10 that the paint functions
// reserve.
struct Lines {
  DrawPoint* points;
  int32_t* counts;
  int32_t n = 0, used = 0;
  void line(std::initializer_list<DrawPoint> p) {
    for (const DrawPoint& q : p) points[used++] = q;
    counts[n++] = int32_t(p.size());
  }
};

// Valid only for a drawer that is the first member of a PictogramLook, which holds for the two
// paint functions because look_set installs them nowhere else.
PictogramLook* look_of(FaceDrawer* d) { return reinterpret_cast<PictogramLook*>(d); }

Rect inner_of(const FaceDrawer* d) {
  return {d->face.x1 + d->frame, d->face.y1 + d->frame_scaled, d->face.x2 - d->frame, d->face.y2 - d->frame_scaled};
}

void lines_draw(const DrawPoint* points, const int32_t* counts, int32_t n) {
  // The offset moves on by the count of the polyline just drawn: counts 2 and 3 draw from point 0
  // and then from point 2.
  for (int32_t i = 0, at = 0; i < n; at += counts[i++]) draw_polyline(points + at, counts[i]);
}

int look_measure(FaceDrawer*) { return 0; }

// The pictogram box of a look whose room is A pixels wide (after the frames).
PictogramBox look_box(const FaceDrawer* d, const Rect& inner, int32_t A) {
  // The inner rectangle has already lost one frame above and below, and a second is taken here, so
  // the room is the face height less four scaled frames.
  return pictogram_box(A, inner.y2 - inner.y1 - 2 * d->frame_scaled, theme_style(d->look), inner, d->mode & FACE_PRESSED);
}

// A tool toggle's face: the tool's pictogram in a room as wide as 1.5 times the face at most.
int tool_letter_look(FaceDrawer* d) {
  const PictogramLook* look = look_of(d);
  if (!look->window) return 0;
  // In a pop-up the entry is painted as plain text, without the pictogram.
  if (d->mode & FACE_POPUP) return drawer_text_paint(d);
  const Rect inner = inner_of(d);
  const int32_t width = d->face.x2 - d->face.x1;
  const PictogramBox box = look_box(d, inner, std::min(3 * width / 2, inner.x2 - inner.x1) - 2 * d->frame);
  DrawPoint points[32];
  int32_t counts[10];
  // A box that is not drawn gives zero polylines, so the unfilled arrays are never read.
  const int32_t n = box.drawn ? tool_pictogram_lines(look->code, box, points, counts) : 0;
  draw_set_colour(d->text_code);
  lines_draw(points, counts, n);
  return 0;
}

// A preset's face: the open frame while its slot is connected to the item, its letter centred
// over it.
int preset_look(FaceDrawer* d) {
  const PictogramLook* look = look_of(d);
  PictureWindow* w = look->window;
  if (!w) return 0;
  if (d->mode & FACE_POPUP) return drawer_text_paint(d);
  const Rect inner = inner_of(d);
  const PictogramBox box = look_box(d, inner, inner.x2 - inner.x1 - 2 * d->frame);
  DrawPoint points[32];
  int32_t counts[10];
  int32_t n = 0;
  // Both kind bits are compared, so 0x20 shows the frame while 0x40 and 0x60 do not.
  if (box.drawn && (w->drawing.preset_kind[look->preset] & kPresetKinds) == kPresetConnectedKind)
    n = preset_frame_lines(box, points, counts);
  draw_set_colour(d->text_code);
  lines_draw(points, counts, n);
  if (d->text) {
    draw_set_font(d->font);
    Rect ink;
    const uint32_t length = uint32_t(std::strlen(d->text));
    text_extent(d->text, length, &ink);
    // The ink may start beside the text origin, so its offset is taken off again. With inner 10 to
    // 50 and ink 2 to 12, x is 23 and the ink covers 25 to 35.
    const int32_t x = (inner.x1 + inner.x2 - (ink.x2 - ink.x1)) / 2 - ink.x1;
    const int32_t y = (inner.y1 + inner.y2 - (ink.y2 - ink.y1)) / 2 - ink.y1 + ((d->mode & FACE_PRESSED) ? 1 : 0);
    draw_text(d->text, length, x, y);
  }
  return 0;
}

// The button keeps a pointer into the look, so the look must stay in place as long as the button
// uses it. A negative preset chooses the tool painter.
void look_set(PictogramLook* look, ButtonGadget* b, PictureWindow* w, uint32_t code, int32_t preset) {
  *look = PictogramLook{};
  look->drawer.measure = look_measure;
  look->drawer.paint = preset >= 0 ? preset_look : tool_letter_look;
  look->window = w;
  look->code = code;
  look->preset = preset;
  b->face_drawer = &look->drawer;
}

}  // namespace

PictogramBox pictogram_box(int32_t A, int32_t B, uint32_t style, const Rect& inner, bool pressed) {
  PictogramBox box{};
  if (A < 8 || B < 8) return box;
  const int32_t k = (style & 8) ? -2 : 0, s = (style & 0x10) ? 1 : 0;
  // The divisors exceed 8, which leaves a margin around the grid: a room of 40 x 30 without style
  // bits gives units of 3 and 2, a pictogram of 24 x 16.
  box.a = (A + k + s) / 12;
  box.b = (B + k + s) / 11;
  // A room of 8 to 11 pixels divides down to 0, so the unit is raised to 1.
  if (box.a <= 0 || 8 * box.a > A) box.a = 1;
  if (box.b <= 0 || 8 * box.b > B) box.b = 1;
  box.x = inner.x1 + (inner.x2 - inner.x1 - 8 * box.a) / 2;
  box.y = inner.y1 + (inner.y2 - inner.y1 - 8 * box.b) / 2 + (pressed ? 1 : 0);
  box.drawn = true;
  return box;
}

int32_t tool_pictogram_lines(uint32_t code, const PictogramBox& box, DrawPoint* points, int32_t* counts) {
  // R and Bt are the last column and row inside the box: X 18 with a unit of 3 gives R 41.
  const int32_t X = box.x, Y = box.y, a = box.a, b = box.b, R = X + 8 * a - 1, Bt = Y + 8 * b - 1;
  Lines l{points, counts};
  switch (code) {
    case 329:  // mask: four corner marks
      l.line({{X, Y}, {X + 2 * a, Y}});
      l.line({{R - 2 * a, Y}, {R, Y}});
      l.line({{R, Y + 1}, {R, Y + 2 * b}});
      l.line({{R, Bt - 2 * b}, {R, Bt - 1}});
      l.line({{X, Bt}, {X + 2 * a, Bt}});
      l.line({{R - 2 * a, Bt}, {R, Bt}});
      l.line({{X, Y + 1}, {X, Y + 2 * b}});
      l.line({{X, Bt - 2 * b}, {X, Bt - 1}});
      break;
    case 330:  // fill: a bucket with its handle
      l.line({{R, Y + 2 * b + 1}, {X + a, Y + 2 * b + 1}, {X, Y + 3 * b + 1}, {X, Bt}, {X + a + 1, Bt},
              {X + a + 1, Y + 3 * b + 2}, {R, Y + 3 * b + 2}});
      l.line({{R, Y + 2 * b}, {R, Y + 3 * b + 3}});
      l.line({{X + 2 * a, Y}, {X + 4 * a, Y}});
      l.line({{X + 3 * a, Y + 1}, {X + 3 * a, Y + 2 * b}});
      break;
    case 331:  // draw: a stroke
      l.line({{X, Bt}, {X, Y + 4 * b}, {X + a, Y + 2 * b}, {X + 3 * a, Y + 2 * b}, {R - 3 * a, Bt - 2 * b},
              {R - a, Bt - 2 * b}, {R, Bt - 4 * b}, {R, Y}});
      break;
    case 332:  // line
      l.line({{X, Bt}, {R, Y}});
      break;
    case 333:  // outline: a shape with a cut corner
      l.line({{X, Y}, {X + 8 * a - 2, Y}, {R - 2 * a, Y + 2 * a}, {R, Bt - 2 * a}, {R, Bt}, {X, Bt}, {X, Y + 1}});
      break;
    case 334:  // picker: a point over a base line
      l.line({{X, Bt}, {R, Bt}});
      l.line({{X + 2 * a, Y + 2 * b + 1}, {X + 4 * a, Y}, {R - 2 * a, Y + 2 * b + 1}});
      break;
    default:
      break;
  }
  return l.n;
}

// These are the mask's marks without the two at the lower right, which leaves that corner open.
int32_t preset_frame_lines(const PictogramBox& box, DrawPoint* points, int32_t* counts) {
  const int32_t X = box.x, Y = box.y, a = box.a, b = box.b, R = X + 8 * a - 1, Bt = Y + 8 * b - 1;
  Lines l{points, counts};
  l.line({{X, Y}, {X + 2 * a, Y}});
  l.line({{R - 2 * a, Y}, {R, Y}});
  l.line({{R, Y + 1}, {R, Y + 2 * b}});
  l.line({{X, Bt}, {X + 2 * a, Bt}});
  l.line({{X, Y + 1}, {X, Y + 2 * b}});
  l.line({{X, Bt - 2 * b}, {X, Bt - 1}});
  return l.n;
}

void tool_pictograms_install(PictureWindow* w) {
  SidePanel& p = w->panel;
  PanelPictograms& looks = w->pictograms;
  // The value code is copied into the look, so the panel's values must be set before this runs.
  for (int32_t i = 0; i < kTools; ++i)
    look_set(&looks.tools[i], &p.tools[i].gadget, w, p.tools[i].value.value, -1);
  for (int32_t i = 0; i < kPresets; ++i) look_set(&looks.presets[i], &p.presets[i].gadget, w, p.presets[i].value.value, i);
}
