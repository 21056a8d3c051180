// The camera view's geometry: transform, device scale, zoom and scroll bars.
#include "windows/camera/camera_view_geometry.h"

#include <algorithm>
#include <cmath>

// Turns the zoom value and the two scroll bars into the view's transform, and the transform back
// into bars. Field points go through the transform into view units, which are centred with y
// pointing up, and from there through the device scale to pixels; the inverse functions run the
// same path backwards. Reading the bars from a transform and applying them to one share a step of
// scale / 32, so the two formulas must change together. Nothing is kept between calls.
double camera_zoom_scale(uint32_t zoom) {
  // Zoom 0 gives 1/32, 256 gives 1 and 511 about 31.6; every 51.2 steps double the scale.
  return std::pow(1024.0, double(zoom) / 512.0) / 32.0;
}

double view_transform_scale(const ViewTransform& transform) {
  return std::hypot(transform.sin_part, transform.cos_part);
}

CameraPoint view_units_from_field(const ViewTransform& t, CameraPoint field) {
  return {t.tx + t.cos_part * field.x + t.sin_part * field.y,
          t.ty - t.sin_part * field.x + t.cos_part * field.y};
}

CameraPoint field_from_view_units(const ViewTransform& t, CameraPoint units) {
  // The determinant is the squared scale, so one division undoes both the rotation's length and
  // the zoom.
  double det = t.cos_part * t.cos_part + t.sin_part * t.sin_part;
  if (det == 0.0) return units;
  double du = units.x - t.tx, dv = units.y - t.ty;
  return {(t.cos_part * du - t.sin_part * dv) / det, (t.sin_part * du + t.cos_part * dv) / det};
}

ViewScale camera_view_scale(int32_t width, int32_t height, int32_t scaled_width,
                            int32_t unscaled_height) {
  ViewScale scale{};
  int64_t w = width, h = height, sw = scaled_width, uh = unscaled_height;
  if (h >= sw) {
    scale.view_aspect = sw + h > 0 ? uint32_t((65536 * sw - 1) / (sw + h)) : 0;
  } else {
    scale.view_aspect = w + uh > 0 ? uint32_t((65536 * w - 1) / (w + uh)) : 0;
  }
  scale.py = double(h / 2);
  int64_t own = w + h > 0 ? (65536 * w - 1) / (w + h) : 0;
  if (own == int64_t(scale.view_aspect) || scale.view_aspect == 0) {
    scale.px = double(h / 2);
  } else {
    // With a = w'/(w' + h'), (1 - a)/a is h'/w'. A 200 by 100 device with scaled_width 100 has a =
    // 32767, so px is 100 while py is 50.
    scale.px = double(((65536 - int64_t(scale.view_aspect)) * w / scale.view_aspect) / 2);
  }
  return scale;
}

CameraPoint view_pixel_from_units(const ViewScale& scale, int32_t left, int32_t top, int32_t width,
                                int32_t height, CameraPoint units) {
  return {left + width / 2 + units.x * scale.px, top + height / 2 - units.y * scale.py};
}

CameraPoint view_units_from_pixel(const ViewScale& scale, int32_t left, int32_t top, int32_t width,
                                int32_t height, CameraPoint pixel) {
  // A device height of 0 or 1 makes py zero, and dividing by 1 instead keeps the result finite.
  double px = scale.px != 0.0 ? scale.px : 1.0, py = scale.py != 0.0 ? scale.py : 1.0;
  return {(pixel.x - left - width / 2) / px, (top + height / 2 - pixel.y) / py};
}

namespace {

int32_t clamp_to(int64_t value, int64_t low, int64_t high) {
  return int32_t(std::clamp(value, low, high));
}

// Truncates toward zero, saturating far beyond the scroll range.
int64_t truncate_scroll(double value) {
  if (!(value == value)) return 0;
  // The clamp comes before the cast because converting a double beyond the int64_t range is
  // undefined.
  return int64_t(std::clamp(value, -1e12, 1e12));
}

}  // namespace

CameraScrollBars camera_scrollbars_from_view(const ViewTransform& transform, int32_t scaled_width,
                                            int32_t height) {
  CameraScrollBars bars{};
  double s = view_transform_scale(transform);
  int64_t total = kCameraScrollTotal;
  // At scale 1 the knob is 32 of 1024; at 1/32 or less it fills the bar, which leaves 0 as the one
  // position.
  bars.v_knob = clamp_to(s > 0.0 ? truncate_scroll(32.0 / s) : total, 1, total);
  int64_t across = height > 0 ? int64_t(bars.v_knob) * scaled_width / height : total;
  bars.h_knob = clamp_to(across, 1, total);
  double unit = s / 32.0;
  int64_t dy = unit > 0.0 ? truncate_scroll(transform.ty / unit) : 0;
  int64_t dx = unit > 0.0 ? truncate_scroll(transform.tx / unit) : 0;
  bars.v_position = clamp_to(dy + 512 - bars.v_knob / 2, 0, total - bars.v_knob);
  // Moving the picture right lowers the horizontal position, hence the minus. With scale 1, tx 0.5
  // and a knob of 32, dx is 16 and the position 512 - 16 - 16 = 480.
  bars.h_position = clamp_to(512 - dx - bars.h_knob / 2, 0, total - bars.h_knob);
  return bars;
}

bool camera_zoom_apply(ViewTransform* transform, ViewTransform* drag, uint32_t zoom,
                       const CameraScrollBars& bars) {
  double d = camera_zoom_scale(std::min(zoom, kCameraZoomMax));
  bool changed = false;
  double length = view_transform_scale(*transform);
  // A rescaled pair's length may miss d in its last bits: within that the scale is kept, so a
  // repeated apply reports no change.
  if (std::fabs(length - d) > d * 1e-12) {
    if (length > 0.0) {
      double k = d / length;
      transform->sin_part *= k;
      transform->cos_part *= k;
    } else {
      transform->sin_part = 0.0;
      transform->cos_part = d;
    }
    if (drag) {
      double drag_length = view_transform_scale(*drag);
      // The drag copy is scaled by its own length, so it keeps an angle that differs from the
      // transform's.
      if (drag_length > 0.0) {
        drag->sin_part *= d / drag_length;
        drag->cos_part *= d / drag_length;
      } else {
        drag->sin_part = transform->sin_part;
        drag->cos_part = transform->cos_part;
      }
    }
    changed = true;
  }
  // The knob's centre, not its edge, sets the translation: knob 32 at position 480 and scale 1
  // gives (512 - 496) / 32 = 0.5.
  double tx = (512 - (bars.h_knob / 2 + bars.h_position)) * d / 32.0;
  double ty = (bars.v_knob / 2 + bars.v_position - 512) * d / 32.0;
  if (tx != transform->tx || ty != transform->ty) {
    transform->tx = tx;
    transform->ty = ty;
    if (drag) {
      drag->tx = tx;
      drag->ty = ty;
    }
    changed = true;
  }
  return changed;
}

FieldGridLines field_grid_lines(const ViewTransform& transform) {
  double z = transform.sin_part * transform.sin_part + transform.cos_part * transform.cos_part;
  // z is the squared scale, so the limits lie near scales 1.73 and 0.35. Each choice spans 8
  // units: 32 gaps of 0.25, 16 of 0.5 or 8 of 1.
  if (z > 3.0) return {33, 0.25};
  if (z > 0.12) return {17, 0.5};
  return {9, 1.0};
}
