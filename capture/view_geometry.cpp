// Field units, layer placements dragged over the canvas and picture flips.
#include "capture/view_geometry.h"

#include <algorithm>
#include <complex>

#include "image/image_descriptor.h"
#include "paint/picture_window_state.h"
#include "raster/turns_mirrors.h"
#include "gui/gadget.h"

namespace {

using FieldPoint = std::complex<double>;

// Floor for the squared pivot distance that reference_drag_placement divides by.
constexpr double kMinDistance2 = 1e-5;
// A quotient shorter than this has no usable direction and counts as no turn.
constexpr double kMinTurn = 1e-6;

// A canvas pixel in field units.
FieldPoint to_field(double px, double py, double w, double h, double sx, double sy) {
  return {(px - w / 2) / sx, (py - h / 2) / sy};
}

}  // namespace

void view_geometry_init(PictureWindowState* state) {
  for (LayerPlacement& p : state->layer_placements) p = kLayerPlacementIdentity;
  state->drag_start_placement = kLayerPlacementIdentity;
  for (int32_t i = 0; i < 2; ++i) {
    // A negative pivot means none is set, which makes a drag a plain shift.
    state->pivot_x[i] = state->pivot_y[i] = -1;
    state->free_scaling[i] = 0;
  }
  state->drag_x = state->drag_y = state->drag_vector_x = state->drag_vector_y = 0;
}

int32_t square_pixel_fraction(int32_t width, int32_t height) {
  return int32_t(frame_aspect_fraction(width, height));
}

double frame_aspect_of(int32_t width, int32_t height, int32_t fraction) {
  // The stored fraction is rounded down, so converting it back loses exactness: 37449 for 640 x
  // 480 would give about 1.33332 instead of 4/3.
  if (height > 0 && fraction == square_pixel_fraction(width, height)) return double(width) / height;
  return double(fraction) / (65536 - fraction);
}

double field_unit_width(int32_t width, int32_t height, int32_t fraction) {
  if (fraction == square_pixel_fraction(width, height)) return height / 2.0;
  if (fraction <= 0) return 0;
  // The division rounds down before the halving: 640 wide with fraction 32767 gives 640 / 2 = 320.
  // The 64-bit product keeps large widths from overflowing.
  return double((int64_t(65536) - fraction) * width / fraction) / 2;
}

int32_t view_pivot_pair(const PictureWindowState* state) {
  return state->window_variant == kPictureWindowPictureOnly ? 0 : 1;
}

// Works from the placement saved at the drag's start, not from target, so repeated calls during
// one drag do not add up.
Status reference_drag_placement(PictureWindowState* state, LayerPlacement* target) {
  const int32_t w = state->canvas_width, h = state->canvas_height;
  if (w == 0 || h == 0) return STATUS_OK;
  // The negative sy turns downward pixel rows into upward field units.
  const double sx = field_unit_width(w, h, state->picture_aspect), sy = -h / 2.0;
  if (sx == 0) return STATUS_OK;
  const LayerPlacement& start = state->drag_start_placement;
  const int32_t pair = view_pivot_pair(state);
  const int32_t pivot_x = state->pivot_x[pair], pivot_y = state->pivot_y[pair];
  const bool dragged = state->canvas_view_gadget && (state->canvas_view_gadget->flags & GADGET_GRAB);
  if (!dragged || pivot_x < 0) {
    const double x = start.x + state->drag_vector_x / sx, y = start.y + state->drag_vector_y / sy;
    if (x == target->x && y == target->y) return STATUS_OK;
    target->x = x;
    target->y = y;
    return STATUS_NONE;
  }
  // The current pointer minus the drag vector is the point where the drag began. If it shares a
  // column or row with the pivot, the placement stays as it is.
  const int32_t p1x = state->drag_x - state->drag_vector_x, p1y = state->drag_y - state->drag_vector_y;
  if (pivot_x == p1x || pivot_y == p1y) return STATUS_OK;
  const FieldPoint p0 = to_field(pivot_x, pivot_y, w, h, sx, sy);
  const FieldPoint d1 = to_field(p1x, p1y, w, h, sx, sy) - p0;
  const FieldPoint d2 = to_field(state->drag_x, state->drag_y, w, h, sx, sy) - p0;
  // Dividing the two arms as complex numbers gives turn and scale in one factor: from 1 to 2i it
  // is 2i, a quarter turn at double size. Without free scaling it is cut to length 1, here i.
  FieldPoint q = d2 * std::conj(d1) / std::max(kMinDistance2, std::norm(d1));
  if (!state->free_scaling[pair]) {
    const double length = std::abs(q);
    q = length < kMinTurn ? FieldPoint(1, 0) : q / length;
  }
  // Turning the offset from the pivot, then adding the pivot back, keeps the pivot point fixed on
  // the canvas.
  const FieldPoint offset = p0 + q * (FieldPoint(start.x, start.y) - p0);
  // s is the real part and r the imaginary one: s 1, r 0 turned by i becomes s 0, r 1.
  const FieldPoint turn = q * FieldPoint(start.s, start.r);
  const LayerPlacement next{offset.real(), offset.imag(), turn.imag(), turn.real()};
  if (next.x == target->x && next.y == target->y && next.r == target->r && next.s == target->s) return STATUS_OK;
  *target = next;
  return STATUS_NONE;
}

void picture_flip(uint32_t* pixels, int32_t width, int32_t height, int32_t mode) {
  if (width <= 1 || height <= 0) return;
  // The last case reverses the whole array, which is a turn by 180 degrees: in a 3 x 2 picture,
  // pixel 0 at the top left goes to index 5 at the bottom right.
  if (mode == 0) mirror_rows(pixels, width, height);
  else if (mode == 1) flip_rows(pixels, width, height);
  else reverse_pixels(pixels, int64_t(width) * height);
}
