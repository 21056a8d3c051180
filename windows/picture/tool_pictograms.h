// The pictograms of the side panel's tool toggles (mask, fill, draw, line, outline, picker) and of
// the drawing-state presets: lines in an 8 x 8 grid of units scaled to the button, centred, the
// preset with its letter over an open frame while its slot is connected to the item.
#pragma once
#include <cstdint>

#include "display/draw_target.h"
#include "gui/button.h"

struct PictureWindow;

// The box of a pictogram: top left, units; drawn false when the room is too small.
struct PictogramBox {
  int32_t x, y, a, b;
  bool drawn;
};
// The box for a room of A x B pixels (after the frames) centred in inner, the look's style bits
// (8 outline, 0x10 shadow) shrinking the units; pressed moves it down by one pixel.
PictogramBox pictogram_box(int32_t A, int32_t B, uint32_t style, const Rect& inner, bool pressed);
// The polylines of tool toggle code (329..334) in the box: points into points (at most 32),
// the number of points of each polyline into counts (at most 10); answers the polylines.
int32_t tool_pictogram_lines(uint32_t code, const PictogramBox& box, DrawPoint* points, int32_t* counts);
// The open frame of a preset connected to the item: six lines.
int32_t preset_frame_lines(const PictogramBox& box, DrawPoint* points, int32_t* counts);

struct PictogramLook {
  FaceDrawer drawer;  // first: the button hands the drawer back
  PictureWindow* window;
  uint32_t code;
  int32_t preset;  // 0..5 for a preset button, -1 a tool
};
struct PanelPictograms {
  PictogramLook tools[6], presets[6];
};
// Gives the tool toggles and the presets their pictograms.
void tool_pictograms_install(PictureWindow* window);
