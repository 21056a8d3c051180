// The overlay of the vector tool: edges as polylines, handles of shown edges, frames on selected
// and current nodes and the bar at the split position, drawn into the view's raster; the screen
// positions of shown nodes and handle ends go into the position list the press operation uses.
#include <cmath>
#include <cstdlib>

#include "paint/picture_window_state.h"
#include "raster/line_drawing.h"
#include "vector/vx_commands.h"
#include "vector/vx_item.h"
#include "vector/vx_pointer.h"
#include "vector/vx_services.h"
#include "vector/vx_set.h"

namespace {

constexpr uint32_t kEdgeColour = 0xFF3F0000;
constexpr uint32_t kMarkColour = 0xFF003F00;

struct Overlay {
  PictureWindowState* window;
  int32_t* positions;
  int32_t used;
  void line(VxVec a, VxVec b, uint32_t colour, uint32_t flags) {
    const Rect segment{vx_round(a.x), vx_round(a.y), vx_round(b.x), vx_round(b.y)};
    raw_draw_line(window->view_raster, &window->view_clip, &segment, colour, 255, window->view_row_length, 0, 0, flags);
  }
  VxVec view(double x, double y) const {
    VxVec v;
    vx_item_to_view(window, x, y, &v.x, &v.y);
    return v;
  }
  // Appends one x, y pair. The list must already have room for the full count, which
  // vx_overlay_draw reserves before the first call.
  void position(VxVec v) {
    positions[2 * used] = vx_round(v.x);
    positions[2 * used + 1] = vx_round(v.y);
    ++used;
  }
  void frame(VxVec centre, int32_t half) {
    // The side is odd so that the centre pixel lies in the middle: a half size of 3 gives a side
    // of 7.
    const int32_t box[4] = {vx_round(centre.x) - half, vx_round(centre.y) - half, 2 * half + 1, 2 * half + 1};
    if (auto draw = vx_services()->outline_quad_draw) draw(window, window->view_raster, 1, 1, box, kMarkColour, 0);
  }
};

bool position_list_reserve(PictureWindowState* window, int32_t entries) {
  if (entries <= window->vector_position_capacity) return true;
  // The result is held apart from the window's pointer, so a failed call leaves the old list and
  // its capacity valid.
  void* grown = std::realloc(window->vector_positions, sizeof(int32_t) * 2 * size_t(entries));
  if (!grown) return false;
  window->vector_positions = static_cast<int32_t*>(grown);
  window->vector_position_capacity = entries;
  return true;
}

}  // namespace

Status vx_overlay_draw(PictureWindowState* window) {
  VxWorkingSet* set = window->vector_set;
  // A drag leaves shown_points at -1, so the counts are renewed before the list is sized from
  // them.
  vx_shown_recount(set);
  if (!position_list_reserve(window, set->shown_points + 2 * set->shown_edges)) return STATUS_NO_MEMORY;
  Overlay overlay{window, window->vector_positions, 0};
  const int32_t mark = window->vector_mark_size;
  // The order of entries is a contract with vx_point_press: shown points in pool order, then two
  // entries for each shown edge, start handle first. Changing either walk makes presses pick the
  // wrong thing.
  vx_pool_walk(set->points.blocks, [&](VxPoint* p) {
    if (!(p->word & kVxShown)) return;
    const VxVec v = overlay.view(p->x, p->y);
    overlay.position(v);
    if (p->word & kVxSelected) overlay.frame(v, mark / 2);
    // A mark size of 10 gives half sizes of 5 and 7, so a node both selected and current carries
    // two nested frames.
    if (p == set->current_point) overlay.frame(v, mark * 6 / 8);
  });
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
    const VxBezier c = vx_bezier_coefficients(e);
    const bool chosen = (e->word & kVxSelected) != 0;
    const uint32_t colour = chosen ? kMarkColour : kEdgeColour;
    const uint32_t twice = chosen ? kLineDouble : 0;
    VxVec a = overlay.view(c.a.x, c.a.y);
    // Without handles the edge is straight and one segment is enough; otherwise 32 segments follow
    // the curve.
    if (!e->dx1 && !e->dy1 && !e->dx2 && !e->dy2) {
      overlay.line(a, overlay.view(c.b.x, c.b.y), colour, twice);
    } else {
      for (int32_t k = 1; k <= 32; ++k) {
        const VxVec p = vx_bezier_point(c, k / 32.0);
        const VxVec b = overlay.view(p.x, p.y);
        // Segments after the first pass kLineSkipFirst, because their start point is the end of
        // the segment before.
        overlay.line(a, b, colour, twice | (k > 1 ? kLineSkipFirst : 0));
        a = b;
      }
    }
    if (!(e->word & kVxShown)) return;
    const VxVec c1 = overlay.view(c.control1.x, c.control1.y), c2 = overlay.view(c.control2.x, c.control2.y);
    overlay.line(overlay.view(c.a.x, c.a.y), c1, kMarkColour, 0);
    overlay.line(overlay.view(c.b.x, c.b.y), c2, kMarkColour, 0);
    overlay.position(c1);
    overlay.position(c2);
  });
  if (VxEdge* e = set->current_edge) {
    const VxBezier c = vx_bezier_coefficients(e);
    const double t = set->split_t;
    const VxVec at = vx_bezier_point(c, t);
    // The derivative of the cubic at t, 3 * c3 * t * t + 2 * c2 * t + c1, gives the direction of
    // the curve there.
    const VxVec d{(3 * c.c3.x * t + 2 * c.c2.x) * t + c.c1.x, (3 * c.c3.y * t + 2 * c.c2.y) * t + c.c1.y};
    // The tangent is taken between two view positions, not in item units, because the x and y
    // scales can differ and the bar must be perpendicular on screen.
    const VxVec p = overlay.view(at.x, at.y), q = overlay.view(at.x + d.x, at.y + d.y);
    const double tx = q.x - p.x, ty = q.y - p.y, tl = std::hypot(tx, ty);
    if (tl != 0) {
      // Half the bar's length grows with the view: a height of 540 gives 800 * 0.0125 = 10 pixels
      // to each side. A zero tangent has no direction and draws no bar.
      const double half = (window->view_height + 260) * 0.0125;
      const VxVec n{-ty / tl * half, tx / tl * half};
      overlay.line({p.x - n.x, p.y - n.y}, {p.x + n.x, p.y + n.y}, kMarkColour, 0);
    }
  }
  return STATUS_OK;
}
