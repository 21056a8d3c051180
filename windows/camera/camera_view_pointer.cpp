// The camera view's pointer: pixel to field, drags that pan and zoom the view or move the
// selected point, handle or key, clicks that select, freehand paths and their speeds, Extend and
// the one-pixel nudges.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/mover_handle_drag.h"
#include "camera/mover_path_edit.h"
#include "camera/mover_records.h"
#include "camera/path_trace.h"
#include "foundation/byte_order.h"
#include "foundation/key_map.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/graf_settings.h"
#include "gui/theme.h"
#include "scene/fixed17.h"
#include "scene/object_paths.h"
#include "scene/scene_record.h"
#include "windows/camera/camera_row_path.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_undo.h"
#include "windows/camera/placement_edit.h"

namespace {

// Turns presses, moves and clicks in the camera view into pans, zooms and edits of the selected
// path, key or level. The gadget handler sorts messages into pointer codes; a press or click
// chooses the target and sets flags, later moves act on those flags, and the release finishes a
// freehand path and records the undo step. These steps share the window state, above all
// grab_offset, hover_marker and the armed and drag flags. The nudges call the same edit functions
// with a motion of one pixel.
constexpr uint32_t kFreehandGrowth = 2000;
constexpr uint32_t kPointBytes = 20;
// The flag bits that outlive a drag; drag_end clears the others, so a new state flag must be
// checked against this mask.
constexpr uint64_t kDragEndKeeps = 0x57DD7FE7u;
constexpr uint64_t kSceneTold = 0x20000000u;
constexpr uint32_t kDragZoomContext = 0x2000, kAlignContext = 0x80000;

uint32_t action(const char* name) { return action_by_name(name); }

ViewScale view_scale_of(const CameraWindowState* s) {
  const int32_t w = s->view.device.head.width, h = s->view.device.head.height;
  // Passing the plain width and height as the scaled sizes makes both aspects agree, so px equals
  // py: 240 each for a 640 by 480 device.
  return camera_view_scale(w, h, w, h);
}

// While this holds, presses and clicks are ignored and edits pause, but a pan or zoom drag already
// under way goes on.
bool polled_wait(const CameraWindowState* s) {
  return s->compositor.state == 4 || s->level->window.list_kind == 2;
}

bool path_row(const CameraWindowState* s) {
  const AttributeRecord* head = mover_state_head(&s->mover_state);
  return (s->flags & kCamMoverRow) && head && mover_form(head) == kMoverPath;
}

// The point list of the temporary path.
uint8_t* temp_points(CameraWindowState* s, uint32_t* size, MemHandle** link) {
  AttributeRecord* head = attribute_record(s->temp_path);
  return head ? mover_attribute(head, kMoverPath, size, link) : nullptr;
}

// Fills one 20-byte point: position at 0 and 4, two big-endian words at 8 and 12, three speed
// bytes at 16 and the kind in the last byte. freehand_point_append relies on the kind being last.
void point_write(uint8_t* p, double x, double y, uint8_t kind) {
  fixed17_write(p, x);
  fixed17_write(p + 4, y);
  be32_write(p + 8, 0);
  be32_write(p + 12, 512);
  p[16] = p[17] = p[18] = 128;
  p[19] = kind;
}

uint8_t speed_of(double d, double shortest) {
  // The result is q - 1 cut to a whole number: a step of 1 against a shortest of 0.5 gives q = 10
  // and speed 9. The tests before the cast keep it within a byte.
  const double q = 5 * d / shortest;
  if (q > 255.5) return 255;
  if (q < 1) return 0;
  return uint8_t(int32_t(q - 1));
}

// The pointer's (x, y) in view units, or false outside the view.
bool units_at(const CameraWindowState* s, int32_t x, int32_t y, CameraPoint* units) {
  // The units are written even when the answer is false, which lets drag_move follow a pointer
  // that has left the view.
  return camera_view_point_to_field(s, x, y, units, kPointViewUnits) == STATUS_OK;
}

// The order of the cases decides the meaning of a press: a pan or zoom binding comes first, then a
// new path if nothing is selected, then a level row, then a hit on the selected path.
void drag_start(CameraWindowState* s, int32_t x, int32_t y, uint32_t flags) {
  if (polled_wait(s)) return;
  const uint32_t binding = keymap_lookup_buttons(flags, kDragZoomContext);
  if (binding == action("drag_zoom") || binding == action("drag_only")) {
    CameraPoint units;
    if (!units_at(s, x, y, &units)) return;
    s->flags |= kCamViewDrag;
    if (binding == action("drag_zoom")) {
      s->flags |= kCamZoomDrag;
      if (theme_complexity(kViewThemeCode) > 1) window_cursor_set(&s->level->window, 5);
    } else {
      s->flags &= ~kCamEditArmed;
    }
    // For a view drag grab_offset is the pointer minus the translation. It stays fixed during a
    // pan, so drag_move finds the new translation by subtracting it from the pointer.
    s->grab_offset = {units.x - s->view_transform.tx, units.y - s->view_transform.ty};
    return;
  }
  if (!(s->flags & (kCamMoverRow | kCamLevelRow)) && !s->mover_item_id && !s->temp_path) {
    CameraPoint p;
    camera_view_point_to_field(s, x, y, &p, kPointDragSnapped);
    // Here grab_offset holds a snapped field point, not view units; drag_move compares against it
    // to ignore moves that stay on the same spot.
    s->grab_offset = p;
    if (temp_path_start(s, p.x, p.y) != STATUS_OK) return;
    // Path markers from 5 up stand for points, so 6 is point 1, the same point current_point names
    // in the next line.
    s->view.hover_marker = 6;
    s->current_point = 1;
    s->current_handle = 0;
    s->flags &= ~(kCamOnSegment | kCamMoverRow | kCamLevelSubA | kCamLevelSubB | kCamFreehand |
                  kSceneTold);
    s->flags |= kCamSelectPending | kCamEditArmed | kCamRowReload;
    if (s->freehand_on) s->flags |= kCamFreehand;
    // Zero tells freehand_point_append that no point has been drawn yet, so its first one
    // overwrites the path's last point.
    s->freehand_capacity = 0;
    camera_redraw_request(s);
    return;
  }
  if ((s->flags & kCamLevelRow) && !path_row(s)) {
    // Both forms of the start are kept, pixels in press_point and view units in grab_offset,
    // because the level edits differ in which of the two they are given.
    s->press_point = {double(x), double(y)};
    CameraPoint units;
    const bool inside = units_at(s, x, y, &units);
    s->grab_offset = units;
    if (inside) s->flags |= kCamEditArmed;
    return;
  }
  if (path_row(s)) {
    CameraPoint p;
    camera_view_point_to_field(s, x, y, &p, kPointDragSnapped);
    s->mover_state.hit_tolerance = s->pick_tolerance;
    if (mover_path_hit(&s->mover_state, p.x, p.y) == STATUS_OK) {
      s->current_handle = 0;
      s->flags |= kCamOnSegment;
      // The hit test leaves its result in mover_state: the point that starts the segment and the
      // fraction along it. Both are copied out before the view is polled.
      s->current_point = s->mover_state.run_offset;
      s->segment_fraction = s->mover_state.path_param;
      camera_view_poll(s);
    }
  }
}

void drag_move(CameraWindowState* s, int32_t x, int32_t y, uint32_t flags) {
  // View drags are handled before the armed and waiting tests, so panning does not depend on an
  // edit being possible.
  if (s->flags & kCamViewDrag) {
    CameraPoint units;
    units_at(s, x, y, &units);
    ViewTransform& t = s->view_transform;
    const double tx = units.x - s->grab_offset.x, ty = units.y - s->grab_offset.y;
    if (s->flags & kCamZoomDrag) {
      // The old scale must be read before the slider value changes, since the ratio below needs
      // both.
      const double old_scale = camera_zoom_scale(s->zoom_value.position);
      // Dragging down zooms in: 0.25 units down adds 50 steps. Moves under 1/200 unit are cut to
      // 0, and as t.ty then stays put, they add up until a whole step is reached.
      const int32_t zoom = std::clamp(int32_t(s->zoom_value.position) + int32_t(-200 * (ty - t.ty)), 0,
                                      int32_t(kCameraZoomMax));
      if (uint32_t(zoom) != s->zoom_value.position) {
        s->zoom_value.position = uint32_t(zoom);
        if (s->gadgets_built) scroller_update(&s->zoom_slider);
        camera_view_zoom_apply(s);
        const double ratio = camera_zoom_scale(uint32_t(zoom)) / old_scale;
        // The offset grows with the scale so that the field point grabbed at the press stays under
        // the pointer.
        s->grab_offset.x *= ratio;
        s->grab_offset.y *= ratio;
        // camera_view_zoom_apply has just set the translation from the scroll bars, in whole bar
        // steps; this puts back the exact one, and the drag copy must get the same values.
        t.tx = units.x - s->grab_offset.x;
        t.ty = units.y - s->grab_offset.y;
        s->drag_transform.tx = t.tx;
        s->drag_transform.ty = t.ty;
      }
    } else if (tx != t.tx || ty != t.ty) {
      t.tx = s->drag_transform.tx = tx;
      t.ty = s->drag_transform.ty = ty;
    }
    // The bars follow the transform here. Without this, the next zoom apply would take the old bar
    // positions and undo the pan.
    camera_view_scrollbars_sync(s, false);
    camera_view_poll(s);
    return;
  }
  if (!(s->flags & kCamEditArmed) || polled_wait(s)) return;
  const int32_t marker = s->view.hover_marker;
  // This mode works in pixels and comes before the row tests, so it takes the move whichever row
  // is selected.
  if (s->panel_mode == 7) {
    CameraPoint p{double(x), double(y)};
    level_3d_position_pointer(s, p, marker);
    return;
  }
  if (s->flags & kCamMoverRow) {
    CameraPoint p;
    camera_view_point_to_field(s, x, y, &p, kPointDragSnapped);
    // With the grid on, many pixels snap to one field point; returning here spares a snapshot and
    // an edit for each of them.
    if (p.x == s->grab_offset.x && p.y == s->grab_offset.y) return;
    s->grab_offset = p;
    // The snapshot has to be taken before the path is touched, as it holds the state that undo
    // returns to.
    mover_undo_snapshot(s, s->temp_path && !s->mover_item_id ? kSnapshotTempPath : 0);
    if (s->flags & kCamFreehand) {
      freehand_point_append(s, p.x, p.y);
      s->mover_item_id = 0;
    } else {
      const uint32_t align = keymap_lookup_buttons(flags, kAlignContext);
      const uint32_t mode = align == action("pos_lock") ? 2 : align == action("pos_align") ? 1 : 0;
      const AttributeRecord* head = mover_state_head(&s->mover_state);
      const bool keys = head && mover_form(head) == kMoverKindDirect;
      double point[2] = {p.x, p.y};
      if (marker < 0) return;
      // A direct mover is indexed by its current key, other forms by the current point. On failure
      // neither the notice nor the flag below follows.
      if (mover_handle_drag(&s->mover_state, point, keys ? s->current_key : s->current_point,
                            marker, mode) != STATUS_OK) {
        return;
      }
    }
    mover_edit_notice(s);
    s->flags |= kSceneTold;
    return;
  }
  if (s->flags & kCamLevelRow) {
    CameraPoint units;
    units_at(s, x, y, &units);
    // Markers above 2, or none, move the registration and get pixels; markers 0 to 2 move the peg
    // bar and get view units.
    if ((s->flags & kCamTransposeHandles) && (marker > 2 || marker < 0)) {
      registration_pointer(s, {double(x), double(y)}, marker);
    } else {
      pegbar_transpose_pointer(s, units, marker);
    }
  }
}

void drag_end(CameraWindowState* s) {
  // Capacity reaches this size once the point list has been enlarged, so such a path still has
  // spare bytes to trim and speeds to set.
  if (s->freehand_capacity >= kFreehandGrowth) {
    if (freehand_path_finish(s) == STATUS_OK ||
        ((s->flags & kCamEditArmed) && s->central_view_on)) {
      camera_view_poll(s);
    }
  }
  // The flags are cleared after the freehand path is finished, because the test above still reads
  // kCamEditArmed.
  s->flags &= kDragEndKeeps;
  mover_undo_record(s);
  s->undo_pending = 0;
}

void click(CameraWindowState* s, int32_t x, int32_t y, uint32_t flags) {
  if (polled_wait(s)) return;
  const int32_t m = s->view.hover_marker;
  // With the align binding a click mostly acts at once or just selects, instead of arming a drag.
  const bool align = keymap_lookup_buttons(flags, kAlignContext) == action("pos_align");
  auto arm = [&] {
    s->flags |= kCamEditArmed;
    // Dropping kCamFreehand makes the following moves shift the picked point; otherwise drag_move
    // would append new ones.
    s->flags &= ~(kCamFreehand | kSceneTold);
  };
  CameraPoint units;
  const bool inside = units_at(s, x, y, &units);
  if (s->panel_mode == 7 && align) {
    // Align clicks pass the marker plus 6, so marker 2 arrives as 8, while drag_move passes the
    // plain number.
    level_3d_position_pointer(s, {double(x), double(y)}, m + 6);
    return;
  }
  if ((s->flags & kCamMoverRow) && s->panel_mode != 7) {
    if (!inside) return;
    const AttributeRecord* head = mover_state_head(&s->mover_state);
    if (!head) return;
    if (mover_form(head) == kMoverPath) {
      // Markers 0 to 2 are handles 1 to 3 of the current point, 3 is the next point's first handle
      // and 4 the previous point's second. At point 4, marker 3 selects point 5 with handle 1, and
      // marker 4 selects point 3 with handle 2.
      if (m >= 0 && m < 5) {
        uint32_t handle = uint32_t(m) + 1;
        uint32_t point = s->current_point;
        int32_t marker = m;
        if (m == 3) {
          handle = 1;
          ++point;
          marker = 0;
        } else if (m == 4) {
          handle = 2;
          // Point 0 has no predecessor, so the index stays at 0 and does not wrap round.
          point = point ? point - 1 : 0;
          marker = 1;
        }
        if (handle != s->current_handle || point != s->current_point) {
          s->current_handle = handle;
          s->current_point = point;
          // The marker is renumbered for the newly current point, because drag_move passes
          // hover_marker on as the handle to move.
          s->view.hover_marker = marker;
          camera_view_poll(s);
        }
        if (!align || m == 2) arm();
        return;
      }
      if (m >= 5) {
        // Marker 7 means point 2. Picking a point also ends a segment selection, even when the
        // point was current already.
        const uint32_t point = uint32_t(m - 5);
        if (point != s->current_point || (s->flags & kCamOnSegment)) {
          s->current_point = point;
          s->flags &= ~kCamOnSegment;
          s->current_handle = 0;
          camera_view_poll(s);
        }
      }
    } else if (m == 0) {
      // Marker 0 of a non-path mover arms a drag without changing the key, with or without the
      // align binding; markers from 1 up name key m - 1.
      arm();
      return;
    } else if (m > 0 && uint32_t(m - 1) != s->current_key) {
      s->current_key = uint32_t(m - 1);
      camera_view_poll(s);
    }
    if (!align) arm();
    return;
  }
  if (s->flags & kCamLevelRow) {
    if (align) {
      if ((s->flags & kCamTransposeHandles) && m > 2) {
        registration_pointer(s, {double(x), double(y)}, m + 6);
      } else if (inside) {
        pegbar_transpose_pointer(s, units, m + 6);
      }
    } else if (inside) {
      s->flags |= kCamEditArmed;
      if (keymap_lookup_buttons(flags, kAlignContext) == action("pos_lock")) s->flags |= kCamLockDrag;
    }
  }
}

}  // namespace

Status camera_view_point_to_field(const CameraWindowState* s, int32_t x, int32_t y, CameraPoint* out,
                                  int32_t type) {
  const Rect r = view_picture_rect(&s->view);
  const int32_t w = s->view.device.head.width, h = s->view.device.head.height;
  // The right and bottom edges lie outside, so rectangles that share an edge never both claim a
  // pixel.
  const bool inside = r.x1 <= x && x < r.x2 && r.y1 <= y && y < r.y2;
  CameraPoint p = view_units_from_pixel(view_scale_of(s), r.x1, r.y1, w, h, {double(x), double(y)});
  if (type != kPointViewUnits) {
    // Plain view points go through the shown transform; both drag types use the drag copy.
    p = field_from_view_units(type == kPointView ? s->view_transform : s->drag_transform, p);
    if (type == kPointDragSnapped && s->grid_on) {
      // Snaps to the nearest eighth: 0.3 becomes floor(2.9) / 8 = 0.25. floor also rounds
      // negatives correctly, -0.3 to -0.25, where a cast would cut toward zero.
      p.x = std::floor(8 * p.x + 0.5) / 8;
      p.y = std::floor(8 * p.y + 0.5) / 8;
    }
  }
  *out = p;
  return inside ? STATUS_OK : STATUS_NONE;
}

// freehand_capacity is the number of bytes the record has room for, and the record header's size
// is the number in use. Zero capacity means that the stroke has not yet added a point.
void freehand_point_append(CameraWindowState* s, double x, double y) {
  uint32_t size = 0;
  MemHandle* link = nullptr;
  uint8_t* points = temp_points(s, &size, &link);
  if (!points || size < kPointBytes) return;
  if (s->freehand_capacity == 0) {
    // The first point after the start takes the place of the start's last point.
    s->freehand_capacity = size;
    point_write(points + size - kPointBytes, x, y, kSegmentLine | kPathLast);
    s->mover_state.layer_flags |= kLayerChanged;
    return;
  }
  AttributeRecord* record = attribute_header(points);
  uint32_t used = record->size;
  // Both numbers are multiples of 20, so the room runs out exactly. A 40-byte path grows to 2040
  // at its second drawn point, which makes space for 100 more.
  if (s->freehand_capacity <= used) {
    const uint32_t grown = s->freehand_capacity + kFreehandGrowth;
    uint8_t* fresh = attribute_replace(link, true, 'M', kMoverPath, grown);
    // If the larger record can't be had, this point is dropped and the list stays as it was.
    if (!fresh) return;
    // The new record was requested at its full room, so its size is set back to the bytes in use.
    attribute_header(fresh)->size = used;
    s->freehand_capacity = grown;
    points = fresh;
  }
  // The byte before the new point is the old last point's kind. Rewriting it removes kPathLast, so
  // the mark stays on one point, the newest.
  points[used - 1] = kSegmentLine;
  point_write(points + used, x, y, kSegmentLine | kPathLast);
  attribute_header(points)->size = used + kPointBytes;
  s->mover_state.layer_flags |= kLayerChanged;
}

Status freehand_path_finish(CameraWindowState* s) {
  uint32_t size = 0;
  MemHandle* link = nullptr;
  uint8_t* points = temp_points(s, &size, &link);
  if (!points) return STATUS_DENIED;
  if (s->freehand_capacity > size) {
    // Trim the record to its used length: a record of that size holding the same bytes.
    attribute_header(points)->size = s->freehand_capacity;
    uint8_t* trimmed = attribute_replace(link, true, 'M', kMoverPath, size);
    if (!trimmed) {
      attribute_header(points)->size = size;
      return STATUS_NO_MEMORY;
    }
    points = trimmed;
  }
  const uint32_t n = size / kPointBytes;
  // Two points have a single step and nothing to compare it with, so they keep the speed bytes
  // they have.
  if (n > 2) {
    auto at = [&](uint32_t i) {
      return CameraPoint{fixed17_read(points + i * kPointBytes), fixed17_read(points + i * kPointBytes + 4)};
    };
    auto step = [&](uint32_t i) {  // from point i to i + 1
      const CameraPoint a = at(i), b = at(i + 1);
      return std::hypot(b.x - a.x, b.y - a.y);
    };
    uint32_t shortest = 0;
    for (uint32_t i = 1; i + 1 < n; ++i) {
      // Of equally short steps the first one wins, as the comparison is strict.
      if (step(i) < step(shortest)) shortest = i;
    }
    // The small addition keeps the division in speed_of defined when two neighbouring points
    // coincide.
    const double L = step(shortest) + 1e-6;
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t speed;
      if (i == shortest || i == shortest + 1) speed = 4;
      else if (i > shortest) speed = speed_of(step(i - 1), L);
      else speed = speed_of(step(i), L);
      // Three bytes are set, which leaves the point's kind in byte 19 untouched.
      std::memset(points + i * kPointBytes + 16, speed, 3);
    }
  }
  s->freehand_capacity = 0;
  s->mover_state.layer_flags |= kLayerChanged;
  return STATUS_OK;
}

Status mover_path_extend_at(CameraWindowState* s, bool with_point, int32_t x, int32_t y) {
  // A drawn path with spare room is trimmed first, so the path is extended from its finished
  // record.
  if (s->freehand_capacity >= kFreehandGrowth) freehand_path_finish(s);
  const AttributeRecord* head = mover_state_head(&s->mover_state);
  if (!head) return STATUS_DENIED;
  const bool keys = mover_form(head) == kMoverKindDirect;
  if (!keys && (s->flags & kCamOnSegment)) return STATUS_DENIED;
  double point[2];
  bool given = false;
  if (with_point) {
    CameraPoint p;
    if (camera_view_point_to_field(s, x, y, &p, kPointDragSnapped) == STATUS_OK) {
      point[0] = p.x;
      point[1] = p.y;
      given = true;
    }
  }
  const uint32_t current = keys ? s->current_key : s->current_point;
  int at_end;
  // Extension works from the ends of the path alone: index 0 extends the start, last_point the
  // end, and an index between them is refused. A path with one point counts as its start.
  if (current == 0) at_end = 0;
  else if (current == s->last_point) at_end = 1;
  else return STATUS_REFUSED;
  // A position outside the view is treated like none at all: the append gets null and no
  // coordinates.
  const Status status = mover_key_append(&s->mover_state, given ? point : nullptr, at_end);
  if (status == STATUS_OK && at_end) {
    // After an append at the end the current index moves on to the new point, so repeated calls
    // keep extending from there.
    if (keys) ++s->current_key;
    else ++s->current_point;
    ++s->last_point;
  }
  return status;
}

void mover_point_nudge(CameraWindowState* s, int32_t direction) {
  int32_t marker;
  uint32_t index;
  switch (s->panel_mode) {
    // The marker numbers match those click uses: keys start at 1, path points at 5, and 0 and 1
    // are the two handles of the current point.
    case 9: index = s->current_key; marker = int32_t(s->current_key) + 1; break;
    case 10: index = s->current_point; marker = int32_t(s->current_point) + 5; break;
    case 13: index = s->current_point; marker = 0; break;
    case 14: index = s->current_point; marker = 1; break;
    default: return;
  }
  if (!s->view.markers || (s->view.gadget.flags & GADGET_PRESS_GRAB) || marker >= s->view.marker_count) {
    return;
  }
  const Rect r = view_picture_rect(&s->view);
  CameraPoint origin, moved;
  // The unsnapped type is needed here, since a snap to eighths could swallow a motion of one
  // pixel.
  camera_view_point_to_field(s, r.x1, r.y1, &origin, kPointDrag);
  // Directions 0 to 3 are left, right, up and down in pixels, where down is positive.
  const int32_t dx = direction == 0 ? -1 : direction == 1 ? 1 : 0;
  const int32_t dy = direction == 2 ? -1 : direction == 3 ? 1 : 0;
  camera_view_point_to_field(s, r.x1 + dx, r.y1 + dy, &moved, kPointDrag);
  // Subtracting two converted pixels cancels the translation and leaves the motion. At scale 1
  // without rotation, in a view 480 high, one pixel down is -1/240 in y.
  double offset[2] = {moved.x - origin.x, moved.y - origin.y};
  mover_undo_snapshot(s, s->temp_path && !s->mover_item_id ? kSnapshotTempPath : 0);
  if (mover_handle_drag(&s->mover_state, offset, index, marker, kDragRelative) == STATUS_OK) {
    mover_edit_notice(s);
  }
}

void level_placement_nudge(CameraWindowState* s, int32_t direction) {
  // A nudge during a pointer press is refused, as it would overwrite the start position that the
  // running drag measures from.
  if (s->panel_mode < 1 || s->panel_mode > 7 || (s->view.gadget.flags & GADGET_PRESS_GRAB)) return;
  const Rect r = view_picture_rect(&s->view);
  const int32_t dx = direction == 0 ? -1 : direction == 1 ? 1 : 0;
  const int32_t dy = direction == 2 ? -1 : direction == 3 ? 1 : 0;
  const CameraPoint pixel{double(r.x1 + dx), double(r.y1 + dy)};
  // The edits measure the motion from the last position: here the pixel at (0, 0).
  s->press_point = {double(r.x1), double(r.y1)};
  camera_view_point_to_field(s, r.x1, r.y1, &s->grab_offset, kPointViewUnits);
  const bool pivot = (s->flags & kCamPivotSet) != 0;
  // The pivot flag is off while the edit runs and is put back afterwards, so the nudge ends with
  // the flag as it found it.
  s->flags &= ~kCamPivotSet;
  if (s->panel_mode == 7) {
    // Marker -1 stands for no marker, so the edit does not depend on what the pointer last hovered
    // over.
    level_3d_position_pointer(s, pixel, -1);
  } else if (s->flags & kCamTransposeHandles) {
    registration_pointer(s, pixel, -1);
  } else {
    CameraPoint units;
    camera_view_point_to_field(s, r.x1 + dx, r.y1 + dy, &units, kPointViewUnits);
    pegbar_transpose_pointer(s, units, -1);
  }
  if (pivot) s->flags |= kCamPivotSet;
}

Status camera_overlay_picture_find(CameraWindowState* s, bool force) {
  SceneRecord* scene = s->level->scene;
  const ObjectId before = s->overlay_picture_id;
  ObjectSlot* slot = nullptr;
  if (scene && s->overlay_name[0]) {
    PathContext context = path_context_root(scene);
    if (s->level->container_id) {
      // With a container the name is looked up from that folder; if the folder can't be found, the
      // search starts from the scene's root.
      if (ObjectSlot* folder = object_slot_find(scene, s->level->container_id)) {
        path_context_enter(folder, &context);
      }
    }
    slot = object_path_parse(&context, s->overlay_name, nullptr, nullptr, nullptr);
  }
  const uint8_t kind = slot ? object_head(slot)->tag : 0;
  if (kind == 'P' || kind == 'X') {
    const ObjectId id = object_id_of(slot);
    // The peg line is reset for a different picture or when forced; finding the same picture again
    // leaves the present line alone.
    if (id != before || force) {
      static const double kBottom[4] = {-0.75, -1.3125, 0.75, -1.3125};
      // The top line is the bottom one turned by half a circle: both coordinates of each end
      // change sign.
      static const double kTop[4] = {0.75, 1.3125, -0.75, 1.3125};
      std::memcpy(s->overlay_peg_line, pegbar_setting() == 2 ? kTop : kBottom, sizeof kBottom);
    }
    s->overlay_picture_id = id;
  } else {
    s->overlay_picture_id = 0;
  }
  // STATUS_NONE reports that the picture changed, including a change to none, and STATUS_OK that
  // it is the same as before.
  return s->overlay_picture_id != before ? STATUS_NONE : STATUS_OK;
}

Status camera_view_pointer_handler(CameraWindowState* s, uint32_t code, int32_t x, int32_t y,
                                   uint32_t flags) {
  switch (code) {
    case kPointerPress:
      // The press code serves both ends of a drag: the gadget's dragging flag is set at the start
      // and clear at the release.
      if (s->view.gadget.flags & kViewDragging) drag_start(s, x, y, flags);
      else drag_end(s);
      break;
    case kPointerMove:
      drag_move(s, x, y, flags);
      break;
    case kPointerClick:
      click(s, x, y, flags);
      break;
    default:
      break;
  }
  return STATUS_OK;
}

int camera_view_gadget_handler(MessageRecord* m, GadgetRecord* g) {
  auto* view = static_cast<FramebufferView*>(g->owner);
  CameraWindowState* s = camera_state_of(reinterpret_cast<LevelWindow*>(g->window));
  // Other views, windows without camera state and other messages go to the general view handler.
  if (!s || &s->view != view || (m->code != MSG_GRAB && m->code != MSG_MOTION)) {
    return view_gadget_handler(m, g);
  }
  if (m->code == MSG_MOTION) {
    // Motion without a held drag is left to the general handler, so moves reach drag_move only
    // during a drag.
    if (!(g->flags & kViewDragging)) return view_gadget_handler(m, g);
    camera_view_pointer_handler(s, kPointerMove, m->x, m->y, m->flags);
  } else if (!(g->flags & kViewDragging)) {
    camera_view_pointer_handler(s, kPointerPress, m->x, m->y, m->flags);
  } else if (view_marker_hit(view, m->x, m->y, true) == STATUS_NONE) {
    // A press on a marker picks what the marker stands for.
    view->selected_marker = view->hover_marker;
    // click may arm an edit here, and the motion messages that follow then move the marker just
    // picked.
    camera_view_pointer_handler(s, kPointerClick, m->x, m->y, m->flags);
  } else {
    // A press that hits no marker starts a pan, zoom, new path or segment pick in drag_start.
    camera_view_pointer_handler(s, kPointerPress, m->x, m->y, m->flags);
  }
  m->flags |= MF_NO_WINDOW;
  return 1;
}
