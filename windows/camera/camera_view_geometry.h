// The camera view's geometry: the view transform {tx, ty, s·sin a, s·cos a} that puts a field
// point into view units, the pixels per view unit of the drawing device, the zoom slider's scale,
// and the level window's two scroll bars (positions out of 1024 with their knobs) kept in step
// with the transform both ways. Pure arithmetic: the camera window applies the results.
#pragma once
#include <cstdint>

constexpr uint32_t kCameraScrollTotal = 1024;
constexpr uint32_t kCameraZoomDefault = 200;
constexpr uint32_t kCameraZoomMax = 511;

// tx, ty, then the pair (s·sin a, s·cos a).
struct ViewTransform {
  double tx, ty, sin_part, cos_part;
};

// Position and knob of both scroll bars.
struct CameraScrollBars {
  int32_t h_position, h_knob;
  int32_t v_position, v_knob;
};

// A point in field units or view units (the camera view works in doubles).
struct CameraPoint {
  double x, y;
};

// The scale the zoom value 0..511 asks for: 1024^(zoom/512)/32.
double camera_zoom_scale(uint32_t zoom);
// The length of the transform's pair, the view's scale.
double view_transform_scale(const ViewTransform& transform);

// Field point -> view units, and back (an identity without scale gives the point back).
CameraPoint view_units_from_field(const ViewTransform& transform, CameraPoint field);
CameraPoint field_from_view_units(const ViewTransform& transform, CameraPoint units);

// The view's units on the device: one view unit is half the device height.
struct ViewScale {
  uint32_t view_aspect;  // 16.16 fraction width/(width + height)
  double px, py;         // pixels per unit across and down
};
// width, height of the device; scaled_width = gui_scale(width), unscaled_height =
// gui_unscale(height).
ViewScale camera_view_scale(int32_t width, int32_t height, int32_t scaled_width,
                            int32_t unscaled_height);

// The pixel of a view-unit point in a device of the given rectangle, and back.
CameraPoint view_pixel_from_units(const ViewScale& scale, int32_t left, int32_t top, int32_t width,
                                int32_t height, CameraPoint units);
CameraPoint view_units_from_pixel(const ViewScale& scale, int32_t left, int32_t top, int32_t width,
                                int32_t height, CameraPoint pixel);

// The scroll bars that show the transform in a view of scaled_width (at the GUI scale) by height.
CameraScrollBars camera_scrollbars_from_view(const ViewTransform& transform, int32_t scaled_width,
                                            int32_t height);

// Applies the zoom value and the scroll bars to the transform (and its drag copy, when given):
// the pair is rescaled to the zoom's scale keeping its angle, the translation follows the bars.
// Answers whether anything changed.
bool camera_zoom_apply(ViewTransform* transform, ViewTransform* drag, uint32_t zoom,
                       const CameraScrollBars& bars);

// Spacing and count of the field grid lines a direction for the transform's squared zoom.
struct FieldGridLines {
  int32_t count;
  double spacing;
};
FieldGridLines field_grid_lines(const ViewTransform& transform);
