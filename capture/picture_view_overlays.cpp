// Picture view mapping and overlays.
#include "capture/picture_view_overlays.h"

#include <algorithm>
#include <vector>

#include "capture/capture_services.h"
#include "capture/capture_state.h"
#include "paint/picture_window_state.h"

namespace {

// Maps points between the picture and its view, and draws the view's overlays. Axis reduces the
// window and capture state to four numbers for one direction, so x and y share the same arithmetic
// in to_view and to_picture; view_to_picture does its own. The field guide and the dragged shape
// convert picture points and pass the result to the capture services. The mask outline instead
// samples the mask once per view pixel and writes straight into the view raster.
struct Axis {
  int64_t first, visible, size, base;
};

// A visible width that is not positive becomes 1, because to_view divides by it.
Axis x_axis(const PictureWindowState* s) {
  const CaptureState* c = s->capture;
  const int64_t v = int64_t(s->visible_rect.x2) - s->visible_rect.x1;
  return {s->visible_rect.x1, v > 0 ? v : 1, s->view_width,
          int64_t(c->view_rect.x1) + c->view_origin.x - c->view_offset.x};
}

Axis y_axis(const PictureWindowState* s) {
  const CaptureState* c = s->capture;
  const int64_t v = int64_t(s->visible_rect.y2) - s->visible_rect.y1;
  return {s->visible_rect.y1, v > 0 ? v : 1, s->view_height,
          int64_t(c->view_rect.y1) + c->view_origin.y - c->view_offset.y};
}

// With first 100, visible 50, size 200 and base 10, point 110 lands at 10 + 10 * 200 / 50 = 50,
// and its centre at 52.
int64_t to_view(const Axis& a, int64_t p, bool centre) {
  const int64_t base = a.base + (centre ? a.size / (2 * a.visible) : 0);
  return base + (p - a.first) * a.size / a.visible;
}

// C++ division truncates toward zero, so -1 / 4 would give 0; here it gives -1, which keeps points
// left of or above the origin out of pixel 0.
int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The picture coordinate and fraction of a view offset e along one axis.
void to_picture(const Axis& a, int64_t e, int32_t* position, int16_t* fraction) {
  const int64_t size = a.size > 0 ? a.size : 1;
  // With first 100, visible 50 and size 200, offset 7 gives g = 350, whole = 1, position 101 and
  // fraction 150 * 256 / 200 = 192. Since whole is rounded down, the remainder is not negative and
  // the fraction stays within 0 to 255.
  const int64_t g = e * a.visible;
  const int64_t whole = floor_div(g, size);
  *position = int32_t(a.first + whole);
  *fraction = int16_t(((g - size * whole) * 256) / size);
}

// The sample positions of n view pixels over `visible` picture pixels: each view pixel moves
// the sample by q or q + 1 so that the spread evens out.
void sample_positions(int32_t n, int32_t visible, std::vector<int32_t>* out) {
  out->resize(size_t(std::max(n, 0)));
  if (n <= 0) return;
  const int32_t q = visible / n, r = visible % n;
  // The accumulator decides which steps get the extra pixel. Five view pixels over three picture
  // pixels sample 0, 0, 1, 1, 2; four over six sample 0, 1, 3, 4.
  int32_t acc = visible < n ? n - (r >> 1) : n >> 1;
  int32_t at = 0;
  for (int32_t i = 0; i < n; ++i) {
    (*out)[size_t(i)] = at;
    if (acc < r) {
      at += q + 1;
      acc += n - r;
    } else {
      at += q;
      acc -= r;
    }
  }
}

}  // namespace

FbPoint picture_point_to_view(const PictureWindowState* state, int64_t px, int64_t py, bool centre) {
  return FbPoint{int32_t(to_view(x_axis(state), px, centre)), int32_t(to_view(y_axis(state), py, centre))};
}

Status view_to_picture(const PictureWindowState* state, int32_t* point) {
  const CaptureState* c = state->capture;
  const int64_t dx = int64_t(point[0]) - c->view_origin.x, dy = int64_t(point[1]) - c->view_origin.y;
  const Rect& r = c->view_rect;
  // This decides the status only. The point is converted either way, so a caller can still use a
  // position outside the view.
  const bool inside = dx >= r.x1 && dx < r.x2 && dy >= r.y1 && dy < r.y2;
  const Rect& v = state->visible_rect;
  const int64_t fw = state->view_width > 0 ? state->view_width : 1;
  const int64_t fh = state->view_height > 0 ? state->view_height : 1;
  // The visible width is not raised to 1 here, so a zero width turns every x into the visible
  // part's left edge.
  point[0] = int32_t(v.x1 + floor_div((dx + c->view_offset.x - r.x1) * (int64_t(v.x2) - v.x1), fw));
  point[1] = int32_t(v.y1 + floor_div((dy + c->view_offset.y - r.y1) * (int64_t(v.y2) - v.y1), fh));
  return inside ? STATUS_OK : STATUS_NONE;
}

void picture_points_to_view(const PictureWindowState* state, int32_t* points, int32_t count, bool centre) {
  for (int32_t i = 0; i < count; ++i) {
    const FbPoint p = picture_point_to_view(state, points[2 * i], points[2 * i + 1], centre);
    points[2 * i] = p.x;
    points[2 * i + 1] = p.y;
  }
}

void picture_to_view(const PictureWindowState* state, int32_t* rect, bool centre) {
  // The rectangle is handled as two points, so its exclusive corner is mapped like any other.
  picture_points_to_view(state, rect, 2, centre);
}

Status view_to_picture_fine(const PictureWindowState* state, ViewPoint* point) {
  const CaptureState* c = state->capture;
  const int64_t dx = int64_t(point->x) - c->view_origin.x, dy = int64_t(point->y) - c->view_origin.y;
  const Rect& r = c->view_rect;
  const bool inside = dx >= r.x1 && dx < r.x2 && dy >= r.y1 && dy < r.y2;
  to_picture(x_axis(state), dx + c->view_offset.x - r.x1, &point->picture_x, &point->fraction_x);
  to_picture(y_axis(state), dy + c->view_offset.y - r.y1, &point->picture_y, &point->fraction_y);
  return inside ? STATUS_OK : STATUS_NONE;
}

void view_mask_outline_draw(PictureWindowState* state, int32_t vw, int32_t vh, const uint8_t* mask, uint32_t colour) {
  if (!mask) return;
  CaptureState* c = state->capture;
  const uint32_t phase = c->outline_phase;
  // The phase runs 0 to 7 and advances on each call with a mask, even when there is no raster to
  // draw into.
  c->outline_phase = uint8_t((phase + 1) & 7);
  const int32_t width = state->view_width, height = state->view_height;
  uint32_t* pixels = state->view_raster;
  if (!pixels || width <= 0 || height <= 0) return;
  const int64_t row_length = state->view_row_length > 0 ? state->view_row_length : width;
  const int32_t pw = state->picture_width, ph = state->picture_height;
  const int32_t x0 = state->visible_rect.x1, y0 = state->visible_rect.y1;
  // With the flag set but no second map, edges are drawn unfiltered.
  const uint8_t* second = (state->flags & kPictureFlagSecondMask) ? state->piece_mask2 : nullptr;

  std::vector<int32_t> columns, rows;
  sample_positions(width, vw, &columns);
  sample_positions(height, vh, &rows);
  // Picture offsets of each sample (-1 outside the picture) for this row and the row above.
  std::vector<int64_t> above(static_cast<size_t>(width)), here(static_cast<size_t>(width));
  auto offset = [&](int32_t column, int32_t row) -> int64_t {
    const int64_t x = int64_t(x0) + columns[size_t(column)], y = int64_t(y0) + rows[size_t(row)];
    // The -1 mark makes samples outside the picture read as unselected, so a selection touching
    // the picture's border is outlined there too.
    return x >= 0 && x < pw && y >= 0 && y < ph ? y * pw + x : -1;
  };
  auto byte = [&](int64_t at) -> uint8_t { return at < 0 ? 0 : mask[at]; };
  auto free_in_second = [&](int64_t at) { return at < 0 || second[at] == 0; };

  for (int32_t j = 0; j < height; ++j) {
    for (int32_t i = 0; i < width; ++i) here[size_t(i)] = offset(i, j);
    uint32_t* out = pixels + j * row_length;
    for (int32_t i = 0; i < width; ++i) {
      const int64_t ca = here[size_t(i)];
      // The first column and row compare with themselves, so the view's own border does not count
      // as an edge.
      const int64_t la = i > 0 ? here[size_t(i - 1)] : ca;
      const int64_t aa = j > 0 ? above[size_t(i)] : ca;
      const uint8_t cb = byte(ca), lb = byte(la), ab = byte(aa);
      bool edge;
      int64_t selected;
      // A change against the left neighbour takes precedence over one against the row above. In
      // both cases the side with bit 7 set is the one tested in the second map.
      if ((lb ^ cb) & 0x80) {
        edge = true;
        selected = (cb & 0x80) ? ca : la;
      } else {
        edge = ((ab ^ cb) & 0x80) != 0;
        selected = (cb & 0x80) ? ca : aa;
      }
      if (!edge || (second && !free_in_second(selected))) continue;
      const uint32_t w = (phase + uint32_t(j) + uint32_t(i)) & 0xFF;
      // A colour with bit 0 clear is drawn only where w is odd, leaving every other pixel of the
      // outline untouched.
      if (!((colour | w) & 1)) continue;
      // Bit 2 of w switches every four pixels, giving dashes of four in the colour and four in
      // black that move with the phase.
      out[i] = (w & 4) ? colour : 0xFF000000u;
    }
    // This row's offsets become the row above; the other buffer is refilled at the start of the
    // next pass.
    std::swap(above, here);
  }
}

void picture_field_guide_draw(PictureWindowState* state) {
  const int32_t w = state->picture_width, h = state->picture_height;
  const FbPoint points[4] = {picture_point_to_view(state, 0, h / 2, true), picture_point_to_view(state, w / 2, 0, true),
                             picture_point_to_view(state, w, h / 2, true), picture_point_to_view(state, w / 2, h, true)};
  capture_services()->field_grid_quad_draw(state, points, 0xFF00003F, 3);
}

void mask_shape_outline_draw(PictureWindowState* state) {
  if (!(state->flags & kPictureFlagMaskDrag)) return;
  const MaskShape& shape = state->capture->mask_shape;
  if (shape.kind == kMaskShapePolygon) {
    capture_services()->polygon_outline_draw(state, nullptr);
    return;
  }
  const FbPoint a = picture_point_to_view(state, shape.bounds.x1, shape.bounds.y1, false);
  const FbPoint b = picture_point_to_view(state, shape.bounds.x2, shape.bounds.y2, false);
  const Rect rect{a.x, a.y, b.x, b.y};
  // The constant may span several bits, and all of them must be set. An ellipse is then passed as
  // 2 instead of 3.
  const bool crop = (state->flags & kPictureFlagCropOverField) == kPictureFlagCropOverField;
  capture_services()->view_draw_overlay(state, &rect, shape.kind == kMaskShapeEllipse && !crop ? 3 : 2);
}
