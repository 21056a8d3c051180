// The motion of the mover being edited drawn over the camera view: its path with points, key
// letters, handles, the orientation and rotation of the current point, the positions of the
// frames of the current key span, and with "Central view" the camera field at every key. The
// drawing publishes the clickable handles as the view's markers and answers the panel mode that
// the parameter panel shows.
#pragma once
#include <cstdint>

#include "windows/camera/camera_window_state.h"

// Where the overlay is drawn: the view's picture (device pixels), the window position of its
// pixel (0, 0) for the markers, the marker unit, and whether a print page is drawn.
struct OverlayTarget {
  uint32_t* pixels;
  int32_t width, height;
  int32_t origin_x, origin_y;
  double mu_x, mu_y;
  bool printing;
};

// Panel modes the drawing answers.
constexpr uint32_t kPanelKeyList = 9, kPanelPath = 10, kPanelSegment = 11, kPanelArcCentre = 12,
                   kPanelSplineFirst = 13, kPanelSplineSecond = 14;

// A hidden marker.
constexpr int32_t kMarkerHidden = -9999;

// Overlay colours.
constexpr uint32_t kOverlayCurrent = 0xFF003F00, kOverlayPath = 0xFF3F0000,
                   kOverlayKeyField = 0xFF3F3F3F, kOverlayBetween = 0xFF8080C0;

// Draws the mover of state->mover_state; answers the panel mode (the previous one when the
// mover cannot be drawn).
uint32_t camera_view_draw(CameraWindowState* state, const OverlayTarget& target);
// With "Central view": the camera field at every key, and the fields between keys.
void key_fields_draw(CameraWindowState* state, const OverlayTarget& target);
// Draws letter 0..15 (A to P) as strokes in a box about (x, y); letter | 0x80 a quarter larger.
void key_letter_draw(const OverlayTarget& target, double x, double y, uint32_t colour,
                     uint32_t letter);
// The level's 3D position over the view when "Level's 3D position" is on for a level row: its
// point and second handle as markers 0 and 1, the values in the panel's texts. Answers
// kStatusLevelPosition when drawn (the panel then edits the 3D position), else 0; a row without
// a level switches the toggle off.
constexpr uint32_t kStatusLevelPosition = 41487;
uint32_t level_position_overlay_draw(CameraWindowState* state, ColumnLayer* layer,
                                     const OverlayTarget& target);
// The pegbar of a level row's layer: the peg line's
// centre and ends as markers 0 to 2, with "Base offset" the level's origin and direction as
// markers 3 and 4, the line turned a quarter about its first end as marker 5; the pegbar
// symbol, a cross at the level's origin and the base offset arrow drawn. Answers the panel mode
// (0 when the layer carries no pegbar or the markers cannot be kept).
uint32_t pegbar_overlay_draw(CameraWindowState* state, ColumnLayer* layer,
                             const OverlayTarget& target);
// With "Transpose" on, the registration handles of the level's picture: markers 3 and 4 at the
// picture's centre and the middle of its top, the picture's axes kept for the drags that move,
// turn and scale it. In panel modes 4 to 6 with a "Picture content" vector chosen the handles
// show that vector instead: marker 3 moved by its offset and marker 4 at its direction from
// there, both along the picture's axes. Nothing while printing or without markers.
void registration_handles_draw(CameraWindowState* state, ColumnLayer* layer,
                               const OverlayTarget& target, uint32_t panel_mode);
// The level's placement in view units as the compositor last placed it (a level point (x, y)
// lies at view units (tx + c·x + s·y, ty - s·x + c·y)); the view's own when the layer has none yet.
ViewTransform level_view_placement(const CameraWindowState* state, const ColumnLayer* layer);
// The n-th (1 to 8) vector placement of a picture's 'H' header as x, y, a, b; the identity
// 0, 0, 0, 1 when the header does not hold that vector.
void picture_vector_read(const AttributeRecord* item, uint32_t n, double values[4]);
// A 4 x 4 square about (x, y) on a print page.
void print_marker_draw(const OverlayTarget& target, int32_t x, int32_t y);
