// Pictures registered by their pegbars.
#include "capture/picture_registration.h"

#include <cmath>
#include <utility>

#include "camera/pegbar.h"
#include "capture/canvas_load.h"
#include "capture/picture_item_render.h"
#include "capture/view_geometry.h"
#include "compositor/palette_tables.h"
#include "foundation/byte_order.h"
#include "image/pixel_map.h"
#include "paint/picture_window_state.h"
#include "player/picture_io.h"
#include "raster/resample.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "scene/scene_record.h"

namespace {

// Finds the similarity that carries a picture's peg line onto a target peg line and renders the
// picture through it. Rendering looks up the object behind a cell code, reads its 'H' data,
// computes three target corners and passes them to the conversion; without corners the conversion
// is plain. The check uses the same header and peg line to tell whether a copy would do. Cropping
// goes the other way and builds a pegbar placement from a rectangle. Field coordinates start at
// the centre, with y running upwards from -1 to 1 and x from minus to plus the aspect.
constexpr uint32_t kCellMirror = 0x800;
constexpr uint32_t kHeaderSizeBytes = 6;

struct Point {
  double x, y;
};

bool placement_identity(const LayerPlacement* p) {
  return !p || (p->x == 0 && p->y == 0 && p->r == 0 && p->s == 1);
}

bool pegbar_identity(const Pegbar& p) {
  return p.placement.tx == 0 && p.placement.ty == 0 && p.placement.b == 0 && p.placement.a == 1;
}

// The picture object the cell code names: 9 for no object or no picture, 8 when missing.
Status picture_object(PictureWindowState* window, uint32_t cell, AttributeRecord** head) {
  // Object codes have the top bit set, so they are negative as signed numbers. The low 12 bits
  // hold the peg position and mirror and are cleared for the lookup: 0x80003A00 finds object
  // 0x80003000.
  if (int32_t(cell) >= 0) return STATUS_REFUSED;
  auto* scene = static_cast<SceneRecord*>(window->scene);
  ObjectSlot* slot = scene ? object_slot_find(scene, cell & ~0xFFFu) : nullptr;
  if (!slot) return STATUS_FAILED;
  *head = object_head(slot);
  return (*head)->tag == 'P' ? STATUS_OK : STATUS_REFUSED;
}

// The item's 'H' data and its size, or null.
const uint8_t* header_of(AttributeRecord* head, uint32_t* size) {
  auto* data = static_cast<uint8_t*>(attribute_find(head->next, 'H', 0, nullptr));
  *size = data ? attribute_header(data)->size : 0;
  return data;
}

}  // namespace

bool picture_register_corners(const uint8_t* header, uint32_t size, uint32_t cell, int32_t w, int32_t h,
                              int32_t fraction, const Pegbar* target, const LayerPlacement* placement,
                              ResampleRequest* corners) {
  Pegbar fallback;
  // With an identity placement and no pegbar there is nothing to register to. Any other placement
  // needs a peg line to act on, so the bottom pegbar stands in for a missing one.
  if (placement_identity(placement)) {
    placement = nullptr;
    if (!target) return false;
  } else if (!target) {
    pegbar_init_bottom(&fallback);
    target = &fallback;
  }
  if (!header || size < kHeaderSizeBytes) return false;
  double line[4];
  picture_item_pegs(header, size, line);
  // Slides both ends along their own line by k times its length: with k = 1, (-1, -1) and (1, -1)
  // become (1, -1) and (3, -1).
  const int32_t k = render_peg_shift(cell);
  const Point p0{line[0] + k * (line[2] - line[0]), line[1] + k * (line[3] - line[1])};
  const Point p1{line[2] + k * (line[2] - line[0]), line[3] + k * (line[3] - line[1])};

  const Similarity& tp = target->placement;
  // The inverse below divides by a * a + b * b, and a peg line of no length has no direction.
  if (tp.a * tp.a + tp.b * tp.b == 0 || (target->x0 == target->x1 && target->y0 == target->y1)) return false;
  Point a{target->x0, target->y0}, b{target->x1, target->y1};
  if (!pegbar_identity(*target)) {
    pegbar_unplace(*target, a.x, a.y, &a.x, &a.y);
    pegbar_unplace(*target, b.x, b.y, &b.x, &b.y);
  }
  // Orders the ends counter-clockwise about the field's centre, whichever way the pegbar lists
  // them. Ends (-1, 1) and (1, 1) give -2 and are swapped; (-1, -1) and (1, -1) give 2 and stay.
  // This must precede the layer placement, whose shift could change the sign.
  if (!(a.x * b.y - a.y * b.x >= 0)) std::swap(a, b);
  if (placement) {
    const LayerPlacement& l = *placement;
    a = {l.s * a.x - l.r * a.y + l.x, l.r * a.x + l.s * a.y + l.y};
    b = {l.s * b.x - l.r * b.y + l.x, l.r * b.x + l.s * b.y + l.y};
  }
  const bool mirror = cell & kCellMirror;
  if (!mirror && a.x == p0.x && a.y == p0.y && b.x == p1.x && b.y == p1.y) return false;

  // M(x, y) = (c x + t y + tx, -t x + c y + ty).
  const Point d{p0.x - p1.x, p0.y - p1.y}, e{a.x - b.x, a.y - b.y};
  // M must map the difference d of the picture's ends to the difference e of the targets. With d =
  // (-2, 0) and e = (-1, 0), n is 4, c is 0.5 and t is 0, so the picture shrinks to half. If the
  // picture's ends coincide, only the shift of p0 onto a remains.
  const double n = d.x * d.x + d.y * d.y;
  double c = 1, t = 0, tx, ty;
  if (!mirror) {
    if (n != 0) {
      c = (d.x * e.x + d.y * e.y) / n;
      t = (d.y * e.x - d.x * e.y) / n;
    }
    tx = a.x - c * p0.x - t * p0.y;
    ty = a.y - c * p0.y + t * p0.x;
  } else {
    // Here M acts on points whose x is already negated. Mirroring reverses the peg line, so p0
    // goes to b and p1 to a; otherwise the picture would end up turned by 180 degrees.
    if (n != 0) {
      c = (d.x * e.x - d.y * e.y) / n;
      t = (-d.y * e.x - d.x * e.y) / n;
    }
    tx = b.x + c * p0.x - t * p0.y;
    ty = b.y - c * p0.y - t * p0.x;
  }
  // The corners come from the picture's own size and fraction, while sx and sy belong to the
  // target canvas. Negating the aspect supplies the negated x that the mirror case expects.
  double as = frame_aspect_of(be16_read(header), be16_read(header + 2), be16_read(header + 4));
  if (mirror) as = -as;
  const double sx = field_unit_width(w, h, fraction), sy = h / 2.0;
  const Point field[3] = {{-as, 1}, {as, 1}, {-as, -1}};
  int64_t* out[3][2] = {{&corners->x0, &corners->y0}, {&corners->x1, &corners->y1}, {&corners->x2, &corners->y2}};
  for (int32_t i = 0; i < 3; ++i) {
    // Field y points up and pixel rows go down: with h = 480, my = 1 lands on row 0 and my = -1 on
    // 480.
    const double mx = c * field[i].x + t * field[i].y + tx;
    const double my = -t * field[i].x + c * field[i].y + ty;
    *out[i][0] = int64_t(std::trunc(w / 2.0 + mx * sx));
    *out[i][1] = int64_t(std::trunc(h / 2.0 - my * sy));
  }
  return true;
}

// Removes the shift, then applies the transposed matrix divided by r * r + s * s. With r = 0, s =
// 2 and tx = 1, x = 5 gives u = 4 and 8 / 4 = 2.
void pegbar_unplace(const Pegbar& pegbar, double x, double y, double* out_x, double* out_y) {
  const double r = pegbar.placement.b, s = pegbar.placement.a;
  const double u = x - pegbar.placement.tx, v = y - pegbar.placement.ty;
  const double n = r * r + s * s;
  *out_x = (s * u - r * v) / n;
  *out_y = (r * u + s * v) / n;
}

Status picture_register_render(PictureWindowState* window, PixelMap* map, uint32_t cell, uint32_t colour, int32_t w,
                               int32_t h, int32_t fraction, const Pegbar* pegbar, const LayerPlacement* placement,
                               uint32_t sublayers, uint32_t mode) {
  AttributeRecord* head = nullptr;
  const Status found = picture_object(window, cell, &head);
  if (found != STATUS_OK) return found;
  // Set as soon as the picture is found, even if the render then fails on size or memory.
  window->last_drawn_mark = head->owner;
  ResampleRequest corners{};
  uint32_t size;
  const uint8_t* header = header_of(head, &size);
  const bool placed = picture_register_corners(header, size, cell, w, h, fraction, pegbar, placement, &corners);
  if (w <= 0 || h <= 0) return STATUS_REFUSED;
  map->requested = int64_t(w) * h;
  uint32_t* pixels = pixmap_reserve(map);
  if (!pixels) return STATUS_REFUSED;
  // The tables must exist before context.pages takes their pointer.
  palette_tables_ensure(window);

  PictureIoContext context;
  picture_io_context_init(&context, nullptr, nullptr, nullptr);
  context.pages = static_cast<const ColourPageTable*>(window->palette_tables);
  context.layer_options = sublayers;
  context.destination = pixels;
  context.width = w, context.height = h;
  uint32_t requested = uint32_t(fraction);
  const Status status =
      picture_to_pixmap(&context, nullptr, head, &requested, colour, uint8_t(mode), placed ? &corners : nullptr);
  picture_io_context_free(&context);
  return status;
}

Status picture_register_check(PictureWindowState* window, uint32_t cell, int32_t w, int32_t h, int32_t fraction,
                              const Pegbar* pegbar, const LayerPlacement* placement) {
  AttributeRecord* head = nullptr;
  const Status found = picture_object(window, cell, &head);
  if (found != STATUS_OK) return found;
  Pegbar fallback;
  if (placement_identity(placement)) {
    placement = nullptr;
  } else if (!pegbar) {
    pegbar_init_bottom(&fallback);
    pegbar = &fallback;
  }
  uint32_t size;
  const uint8_t* header = header_of(head, &size);
  if (!header || size < kHeaderSizeBytes || be16_read(header) != w || be16_read(header + 2) != h ||
      be16_read(header + 4) != fraction) {
    return STATUS_NONE;
  }
  if (pegbar) {
    double line[4];
    picture_item_pegs(header, size, line);
    if (line[0] != pegbar->x0 || line[1] != pegbar->y0 || line[2] != pegbar->x1 || line[3] != pegbar->y1) {
      return STATUS_NONE;
    }
  }
  // A shift alone still allows copying; a turn or a change of scale does not.
  if (placement && (placement->r != 0 || placement->s != 1)) return STATUS_NONE;
  return STATUS_OK;
}

void picture_crop_placement(const int32_t* crop, int32_t w, int32_t h, int32_t fraction, const Pegbar* old,
                            Pegbar* out) {
  const double a = fraction == 0 ? 1e-6 / 65536 : frame_aspect_of(w, h, fraction);
  // dx and dy place the crop's centre relative to the picture's, in half widths and half heights;
  // k is the crop's share of the height. Cropping 800 x 600 to {400, 0, 800, 300} gives dx = 0.5,
  // dy = -0.5 and k = 0.5. w and h must not be 0.
  const double dx = double(crop[0] + crop[2] - w) / w, dy = double(crop[1] + crop[3] - h) / h;
  const double k = double(crop[3] - crop[1]) / h;
  if (!old) {
    pegbar_init_bottom(out);
    out->placement = {a * dx, -dy, 0, k};
    return;
  }
  const Similarity& p = old->placement;
  *out = *old;
  // The crop's shift (a * dx, -dy) runs through the old placement and k multiplies both of its
  // coefficients; the peg ends stay those of the old pegbar.
  out->placement = {p.a * a * dx - p.b * dy + p.tx, -p.b * a * dx - p.a * dy + p.ty, p.b * k, p.a * k};
}
