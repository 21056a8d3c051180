// Picture items rendered into pixel maps on their pegs, and the flip through the level.
#include "capture/picture_item_render.h"

#include <cmath>
#include <cstring>

#include "camera/pegbar.h"
#include "capture/capture_field.h"
#include "capture/capture_state.h"
#include "foundation/byte_order.h"
#include "image/image_descriptor.h"
#include "image/pixel_map.h"
#include "paint/peg_recognition.h"
#include "paint/picture_window_state.h"
#include "player/picture_io.h"
#include "raster/resample.h"
#include "scene/attribute_chain.h"
#include "scene/fixed17.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/scene_record.h"

namespace {

// Converts a picture object's attribute chain into pixels, and steps through the current item's
// siblings so that another picture can be shown meanwhile. A render sizes the map first; with a
// placement or transform it turns the item's peg line and the target pegs into three corner points
// that steer the conversion, otherwise it converts unplaced. The flip keeps its place in the
// capture state as shown id, held id and signed distance, and releases the held picture on moving
// or ending.
constexpr int32_t kHeaderPegsLength = 23;

struct Point {
  double x, y;
};

bool natural_or_square(int32_t a, int32_t width, int32_t height) {
  return a == 0 || (width > 0 && height > 0 && a == int32_t(frame_aspect_fraction(width, height)));
}

bool transform_none(const PictureTransform* t) {
  return !t || (t->tx == 0 && t->ty == 0 && t->c == 0 && t->s == 1);
}

// The target point P in the frame's own units.
Point in_frame(const PegFrame& f, Point p) {
  // The frame's axes are (up_y, -up_x) and (up_x, up_y), so dividing by the squared length inverts
  // it: with centre 0 and up (0, 2), the point (4, 6) becomes (2, 3). The caller must rule out a
  // zero up vector.
  const double g = f.up_x * f.up_x + f.up_y * f.up_y;
  const double dx = p.x - f.centre_x, dy = p.y - f.centre_y;
  return {(f.up_y * dx - f.up_x * dy) / g, (f.up_x * dx + f.up_y * dy) / g};
}

}  // namespace

void picture_item_pegs(const uint8_t* header, uint32_t size, double pegs[4]) {
  // The line fills bytes 8 to 23. Size alone does not prove it is there, as a header lengthened
  // for a camera record can hold zeros in that place.
  if (header && size > kHeaderPegsLength && (header[6] & kHeaderPegs)) {
    for (int32_t i = 0; i < 4; ++i) pegs[i] = fixed17_read(header + 8 + 4 * i);
    return;
  }
  Pegbar bar;
  pegbar_init_bottom(&bar);
  pegs[0] = bar.x0, pegs[1] = bar.y0;
  pegs[2] = bar.x1, pegs[3] = bar.y1;
}

int32_t render_peg_shift(uint32_t id) {
  static constexpr int32_t kShift[8] = {0, 1, 2, 3, -3, -1, -2, -3};
  return kShift[(id & kRenderPegShiftMask) >> 8];
}

bool picture_render_corners(const double pegs[4], int32_t item_width, int32_t item_height, int32_t item_aspect,
                            int32_t width, int32_t height, int32_t aspect, const PegFrame* placement,
                            const PictureTransform* transform, bool mirror, ResampleRequest* corners) {
  const PegFrame& f = *placement;
  Point t1{f.peg1_x, f.peg1_y}, t2{f.peg2_x, f.peg2_y};
  if ((f.up_x == 0 && f.up_y == 0) || (t1.x == t2.x && t1.y == t2.y)) return false;
  if (!(f.centre_x == 0 && f.centre_y == 0 && f.up_x == 0 && f.up_y == 1)) {
    t1 = in_frame(f, t1);
    t2 = in_frame(f, t2);
  }
  // Gives the targets a fixed turning order about the centre: (-1, -1) and (1, -1) fail with -1 >
  // 1 and are exchanged, so t1 becomes the right one. Done before the transform, so that a
  // translation cannot change which peg is which.
  if (!(t2.x * t1.y > t2.y * t1.x)) std::swap(t1, t2);
  if (!transform_none(transform)) {
    const PictureTransform& t = *transform;
    auto apply = [&](Point p) { return Point{t.c * p.x - t.s * p.y + t.tx, t.s * p.x + t.c * p.y + t.ty}; };
    t1 = apply(t1);
    t2 = apply(t2);
  }
  const Point p1{pegs[0], pegs[1]}, p2{pegs[2], pegs[3]};
  // The item already lies on its targets; the corners stay unwritten and the caller passes none
  // on.
  if (!mirror && p1.x == t2.x && p1.y == t2.y && p2.x == t1.x && p2.y == t1.y) return false;

  // The similarity (x, y) -> (L + N x + O y, M + N y - O x) taking p1 to t2 and p2 to t1.
  const Point D{t2.x - t1.x, t2.y - t1.y}, Pd{p1.x - p2.x, p1.y - p2.y};
  // When the item's pegs coincide, K is 0 and gives no direction or scale; N = 1 and O = 0 then
  // leave a plain translation.
  const double K = Pd.x * Pd.x + Pd.y * Pd.y;
  double O = 0, N = 1, L, M;
  if (!mirror) {
    if (K != 0) {
      O = (Pd.y * D.x - Pd.x * D.y) / K;
      N = (Pd.y * D.y + Pd.x * D.x) / K;
    }
    M = t2.y - p1.y * N + p1.x * O;
    L = t2.x - p1.x * N - p1.y * O;
  } else {
    // The same fit for the item reflected in x: p1 lands on t1 and p2 on t2. It holds only
    // together with the negated S below, which reflects the corners as well.
    if (K != 0) {
      O = (-Pd.y * D.x - Pd.x * D.y) / K;
      N = (Pd.x * D.x - Pd.y * D.y) / K;
    }
    M = t2.y - D.y - p1.y * N - p1.x * O;
    L = t2.x - D.x + p1.x * N - p1.y * O;
  }

  // Half the item's width in units of half its height: 720 x 576 with aspect 0 gives 1.25, while y
  // runs from -1 to 1.
  double S = item_aspect == 0 ? double(item_width) / item_height : aspect_ratio(item_aspect, item_width, item_height);
  if (mirror) S = -S;
  const double sy = height / 2.0;
  // Pixels per unit across. A fraction of 32768 with width 720 gives 32768 * 720 / 32768 / 2 =
  // 360, whatever the height.
  const double sx = natural_or_square(aspect, width, height) ? sy : ((65536.0 - aspect) * width / aspect) / 2.0;
  const Point corner[3] = {{-S, 1}, {S, 1}, {-S, -1}};
  int64_t* out[3][2] = {{&corners->x0, &corners->y0}, {&corners->x1, &corners->y1}, {&corners->x2, &corners->y2}};
  // Units have y upward from the centre, pixels y downward from the top. With the identity map, S
  // = 1.25 and a square-pixel 720 x 576 output, the top-left corner gives x = -1.25 * 288 + 360 =
  // 0 and y = 288 - 288 = 0. Corners may fall outside the output.
  for (int32_t i = 0; i < 3; ++i) {
    const double mx = L + N * corner[i].x + O * corner[i].y;
    const double my = M + N * corner[i].y - O * corner[i].x;
    *out[i][0] = int64_t(std::trunc(mx * sx + width / 2.0));
    *out[i][1] = int64_t(std::trunc(sy - my * sy));
  }
  return true;
}

Status picture_item_render(PictureWindowState* state, PixelMap* map, uint32_t id, uint32_t fill, int32_t width,
                           int32_t height, int32_t aspect, const PegFrame* placement,
                           const PictureTransform* transform, uint32_t layer_options, uint8_t mask) {
  auto* scene = static_cast<SceneRecord*>(state->scene);
  ObjectSlot* slot = scene ? object_slot_find(scene, id) : nullptr;
  if (!slot) return STATUS_FAILED;
  AttributeRecord* head = object_head(slot);
  state->capture->render_owner = head->owner;
  if (head->tag != 'P' || width <= 0 || height <= 0) return STATUS_REFUSED;
  map->requested = int64_t(width) * height;
  uint32_t* pixels = pixmap_reserve(map);
  if (!pixels) return STATUS_REFUSED;

  PegFrame fallback;
  if (!placement && !transform_none(transform)) {
    peg_frame_default(&fallback, state->capture->parameters.values[kCapFieldAspect] + 100);
    placement = &fallback;
  }
  ResampleRequest corners{};
  bool placed = false;
  if (placement) {
    const auto* header = static_cast<const uint8_t*>(attribute_find(head->next, 'H', 0, nullptr));
    // Width, height and aspect need bytes 0 to 5. A missing or shorter header leaves the sizes at
    // 0, and the item is converted unplaced instead of refused.
    const uint32_t size = header ? attribute_header(const_cast<uint8_t*>(header))->size : 0;
    const int32_t item_width = size >= 6 ? be16_read(header) : 0;
    const int32_t item_height = size >= 6 ? be16_read(header + 2) : 0;
    if (item_width > 0 && item_height > 0) {
      double pegs[4];
      picture_item_pegs(header, size, pegs);
      const int32_t k = render_peg_shift(id);
      const double dx = pegs[2] - pegs[0], dy = pegs[3] - pegs[1];
      // Moves both pegs along their own line: pegs at x = -1 and 1 with k = 1 become 1 and 3.
      pegs[0] += k * dx, pegs[1] += k * dy, pegs[2] += k * dx, pegs[3] += k * dy;
      placed = picture_render_corners(pegs, item_width, item_height, be16_read(header + 4), width, height, aspect,
                                      placement, transform, id & kRenderMirror, &corners);
    }
  }

  PictureIoContext context;
  picture_io_context_init(&context, nullptr, nullptr, scene);
  context.layer_options = layer_options;
  context.destination = pixels;
  context.width = width, context.height = height;
  uint32_t requested = uint32_t(aspect);
  const Status status =
      picture_to_pixmap(&context, nullptr, head, &requested, fill, mask, placed ? &corners : nullptr);
  picture_io_context_free(&context);
  return status;
}

namespace {

// The item the flip is measured from: the current header's item in a reference window, else the
// item the name field names in the container; failing that the first entry of the reloaded item
// list.
ObjectSlot* flip_current_item(PictureWindowState* state, SceneRecord* scene) {
  ObjectSlot* current = nullptr;
  if (state->window_variant == kPictureWindowReference) {
    if (state->current_item_id) current = object_slot_find(scene, state->current_item_id);
  } else if (state->item_name && state->item_name[0]) {
    PathContext context = path_context_root(scene);
    // A negative container id names a folder; any other value leaves the path starting at the
    // root.
    if (state->container_id < 0) path_context_enter(object_slot_find(scene, uint32_t(state->container_id)), &context);
    current = object_path_resolve(&context, state->item_name, nullptr, nullptr);
  }
  if (current) return current;
  if (state->hooks && state->hooks->item_list_reload) {
    const uint32_t first = state->hooks->item_list_reload(state);
    return first ? object_slot_find(scene, first) : nullptr;
  }
  NameNode* first = scene->root_objects;
  if (state->container_id < 0) {
    ObjectSlot* container = object_slot_find(scene, uint32_t(state->container_id));
    first = container ? container->children : nullptr;
  }
  return first ? object_slot_of(first) : nullptr;
}

Status flip_end(SceneRecord* scene, CaptureState* c) {
  if (c->flip_held) picture_release(scene, c->flip_held, 0);
  c->flip_id = c->flip_held = 0;
  c->flip_distance = 0;
  return STATUS_OK;
}

}  // namespace

void picture_flip_end(PictureWindowState* state) {
  if (auto* scene = static_cast<SceneRecord*>(state->scene)) flip_end(scene, state->capture);
}

Status picture_flip_step(PictureWindowState* state, int32_t direction) {
  auto* scene = static_cast<SceneRecord*>(state->scene);
  CaptureState* c = state->capture;
  if (!scene) return STATUS_REFUSED;
  ObjectSlot* current = flip_current_item(state, scene);
  if (!current) return STATUS_REFUSED;
  const ObjectId current_id = object_id_of(current);
  const bool backward = direction == kFlipBackward;
  const bool picture_only = state->window_variant == kPictureWindowPictureOnly;
  // A flip whose object can no longer be found starts again from the current item with distance 0.
  ObjectSlot* from = c->flip_id ? object_slot_find(scene, c->flip_id) : nullptr;
  int32_t distance = from ? c->flip_distance : 0;
  if (picture_only && !backward && c->flip_id == current_id) return flip_end(scene, c);
  NameNode* to;
  if (!from && picture_only && backward) {
    to = &current->node;
  } else {
    if (!from) from = current;
    to = backward ? from->node.previous : from->node.next;
  }
  distance += backward ? -1 : 1;
  // Refusals leave the flip as it was, since its new id and distance are stored only after all the
  // checks.
  if (!to) return STATUS_REFUSED;
  ObjectSlot* slot = object_slot_of(to);
  const ObjectId id = object_id_of(slot);
  // Coming back to the current item ends the flip: two steps forward and two back go through
  // distances 1, 2 and 1, then release the picture.
  if (id == current_id) return c->flip_id ? flip_end(scene, c) : STATUS_NONE;
  if (object_head(slot)->tag != 'P') return STATUS_REFUSED;
  if (id == c->flip_id) return STATUS_NONE;
  c->flip_id = id;
  c->flip_distance = distance;
  // The old picture is released before the new one is swapped in, so the flip holds one at most.
  if (c->flip_held != id) {
    if (c->flip_held) picture_release(scene, c->flip_held, 0);
    picture_swap_in(scene, id);
    c->flip_held = id;
  }
  return STATUS_OK;
}
