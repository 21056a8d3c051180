// Tool gestures: what the mask, fill, draw, line, outline and picker tools do at a press, a
// drag, a split and the release, the tool dispatch that operations end with, the whole-picture
// step of the pen tools and the step that turns a finished gesture into the picture change.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "capture/area_fill.h"
#include "capture/canvas_buffers.h"
#include "capture/canvas_load.h"
#include "capture/deformation_map.h"
#include "capture/picture_view_overlays.h"
#include "capture/selection_masks.h"
#include "capture/sublayer_commit.h"
#include "capture/sublayers.h"
#include "gui/gadget.h"
#include "gui/list_view.h"
#include "image/run_coded_image.h"
#include "files/message_request.h"
#include "display/draw_target.h"
#include "foundation/key_map.h"
#include "foundation/log.h"
#include "gui/framebuffer_view.h"
#include "gui/theme.h"
#include "paint/pen_modes.h"
#include "paint/pen_shape_draw.h"
#include "paint/stroke_draw.h"
#include "paint/stroke_segment.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/picture_tools.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/shape_rects.h"
#include "windows/picture/tool_masks.h"

namespace {

// Returned when a press does not begin a stroke or fill: the current row is no raster sublayer, a
// Clone press only set its pivot, or pattern cloning has no pattern.
constexpr Status kRefused = 41487;
// Bit n stands for pen mode n, as the shift in clone_check reads it: 0x8C0F has bits 0 to 3, 10,
// 11 and 15 set, so those seven modes take the pattern.
constexpr uint32_t kPatternCloneModes = 0x8C0F;  // the pen modes that clone from the pattern
constexpr uint32_t kNoClonePatternText = 0x100064;
constexpr uint32_t kStatusPending = 0x20000000;

uint32_t& flags_of(PictureWindow* w) { return w->state.flags; }
// The tools below compare this with 2. From 2 up the drag steps poll the level window; below 2 the
// pen tools write the info line at each drag step instead.
int32_t complexity() { return int32_t(theme_complexity(kViewThemeCode)); }

void poll(PictureWindow* w) {
  flags_of(w) &= ~kStatusPending;
  if (w->level) level_window_poll_start(w->level);
}

// The element from last_point to pointer with their fractions.
StrokeElement segment_of(const PaintingInput& in) {
  return {in.last_point.x, in.last_point.y, in.pointer.x, in.pointer.y,
          in.last_point.fx, in.last_point.fy, in.pointer.fx, in.pointer.fy};
}

// An index without a row counts as no raster sublayer, so callers need no null check of their own.
bool raster_sublayer_current(PictureWindow* w) {
  const SublayerEntry* row = sublayer_row_at(&w->state, w->state.sublayer_index);
  return row && row_is_sublayer(row);
}

// A buffer of the gesture could not be had: the gesture ends with a log line and the bell.
Status gesture_without_memory(const char* what) {
  log_error(what);
  display_bell();
  return STATUS_NO_MEMORY;
}

// One byte for each pixel, which is also the pixel count. The width is widened before the
// multiplication: 70000 by 70000 is 4900000000, more than 32 bits hold.
int64_t canvas_bytes(const PictureWindowState& s) { return int64_t(s.canvas_width) * s.canvas_height; }

// Holds a mask for the whole canvas and zeroes it, closure pixels included. An empty canvas gives
// false, just as a failed allocation does. closure_track_mark must keep earlier pixels and
// therefore does not use this.
bool coverage_ready(PictureWindow* w) {
  PictureWindowState& s = w->state;
  const int64_t n = canvas_bytes(s);
  if (n <= 0 || !byte_mask_hold(&s.coverage_mask, &s.coverage_capacity, n)) return false;
  std::memset(s.coverage_mask, 0, size_t(n));
  return true;
}

// Marks the drawn part for the canvas to show it as a pending edit at the next idle pass; the
// rows of changed (the part this step drew) join the rows to compose again.
void show_pending(PictureWindow* w, const Rect& changed) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  const Rect d = s.dirty_rect;
  s.pending_rect = {std::max(d.x1, 0), std::max(d.y1, 0), std::min(d.x2, s.canvas_width), std::min(d.y2, s.canvas_height)};
  Rect& g = in.stroke_damage;
  // A stale canvas with empty damage means that the whole picture waits to be loaded, which is how
  // painting_idle reads it. Adding rows then would shrink that request to the rows alone, so the
  // damage is left empty.
  const bool rows_only = !in.canvas_stale || g.y1 < g.y2;
  if (changed.y1 >= changed.y2) {
    if (rows_only) return;  // nothing new to show
  } else if (rows_only) {
    // The damage is one box around both parts: rows 10 to 20 joined with rows 30 to 40 become 10
    // to 40, and the rows between are composed too.
    if (g.y1 >= g.y2) g = changed;
    else g = {std::min(g.x1, changed.x1), std::min(g.y1, changed.y1), std::max(g.x2, changed.x2), std::max(g.y2, changed.y2)};
  }
  in.canvas_stale = true;
  if (w->level) level_window_poll_start(w->level);
}

// Starts a recorded track at the pointer; false when no block can be had.
bool track_start(PictureWindow* w) {
  // Rewinds to the first block of the list and puts the bounds, the snapped point and the previous
  // track point at the pointer, so that nothing of the last track leaks into this one.
  PaintingInput& in = w->input;
  in.point_count = 0;
  in.point_block = in.point_blocks;
  in.stroke_bounds = {in.pointer.x, in.pointer.y, in.pointer.x, in.pointer.y};
  in.snapped_point[0] = in.pointer.x;
  in.snapped_point[1] = in.pointer.y;
  in.track_previous[0] = in.pointer.x;
  in.track_previous[1] = in.pointer.y;
  stroke_point_append(w, in.pointer);
  // The append's success is read from the count, which was set to 0 above: exactly one point must
  // be there now.
  return in.point_count == 1;
}

// Only bit 0 of the choice is the tick; check_clear likewise leaves the other bits as they are.
bool check_on(const PanelCheck& c) { return c.value.choice & 1; }

// Clears a panel check box and shows it so.
void check_clear(PictureWindow* w, PanelCheck& c) {
  c.value.choice &= ~1u;
  // The value changes whether or not the panel is attached; only an attached panel has its gadget
  // notified.
  if (w->panel.attached) notify_value(&c.gadget.gadget);
}

// Smudge reads the current sublayer as it is stored: its pixels, else transparent.
Status smudge_source_load(PictureWindow* w) {
  PictureWindowState& s = w->state;
  const int64_t n = canvas_bytes(s);
  // The buffer is kept while it has enough words for the canvas, so a smaller canvas reuses the
  // larger block. Its contents are written anew at each call.
  if (!s.smudge_picture || w->input.smudge_words < n) {
    std::free(s.smudge_picture);
    // At least one word is asked for, since malloc of 0 bytes may return null and would look like
    // a failure.
    s.smudge_picture = static_cast<uint32_t*>(std::malloc(size_t(std::max<int64_t>(n, 1)) * 4));
    w->input.smudge_words = s.smudge_picture ? n : 0;
    if (!s.smudge_picture) return gesture_without_memory("painting: no memory for the smudge picture");
  }
  const SublayerEntry* row = sublayer_row_at(&s, s.sublayer_index);
  // A missing row, a row that is no sublayer and a sublayer without stored data all give null
  // here, and so the transparent picture.
  auto* chunk = row && row_is_sublayer(row) ? static_cast<AttributeRecord*>(const_cast<void*>(row->stored_data)) : nullptr;
  if (chunk) {
    canvas_chunk_decode(&s, chunk, nullptr, s.smudge_picture, s.canvas_width, s.canvas_height);
    expand_runs(s.smudge_picture, s.canvas_width, s.canvas_height);
  } else {
    fill_words(s.smudge_picture, 0x0000FFFF, n);
  }
  return STATUS_OK;
}

// The clone source: without pattern cloning a Clone press without a pivot only sets it; with it
// the pattern is the source, offset by the pivot when there is one.
Status clone_check(PictureWindow* w) {
  // Runs at each stroke start and leaves the clone offset in the state. A negative pivot_x means
  // that no pivot is set. kRefused ends the press before stroke_start has touched any buffer.
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  int32_t& pivot_x = s.pivot_x[1];
  int32_t& pivot_y = s.pivot_y[1];
  if (!check_on(w->panel.clone_pattern)) {
    if (s.pen_mode != kPenClone) return STATUS_OK;
    // This press is used up by setting the pivot; the next one finds it set and starts the stroke.
    if (pivot_x < 0) {
      pivot_x = in.pointer.x;
      pivot_y = in.pointer.y;
      poll(w);
      return kRefused;
    }
    // The offset leads from the press to the pivot: with the pivot at x 100 and the press at x 30
    // it is 70, and 30 + 70 is the pivot again. A whole-picture stroke has its pointer at 0, so
    // the offset is the pivot itself.
    s.clone_dx = pivot_x - in.pointer.x;
    s.clone_dy = pivot_y - in.pointer.y;
    return STATUS_OK;
  }
  if (!((kPatternCloneModes >> s.pen_mode) & 1)) return STATUS_OK;
  if (!s.pattern) {
    // Unticking the box lets the next press go on without the pattern instead of being refused
    // again.
    check_clear(w, w->panel.clone_pattern);
    message_show_once(kNoClonePatternText, &s.messages, w->level ? &w->level->window : nullptr);
    return kRefused;
  }
  s.clone_dx = pivot_x >= 0 ? pivot_x - in.pointer.x : 0;
  s.clone_dy = pivot_x >= 0 ? pivot_y - in.pointer.y : 0;
  return STATUS_OK;
}

// The stroke start of the draw, line and outline tools (press or whole picture).
Status stroke_start(PictureWindow* w, bool whole) {
  // Gets each buffer that the tool and shape need before the pending edit flag is set, so a
  // refused press or a failure up to there leaves no edit marked. A normal press draws nothing
  // here, as press calls pen_tool_step next; a whole-picture stroke is drawn and applied at once.
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  if (!raster_sublayer_current(w)) return kRefused;
  if (whole) in.pointer = {0, 0, 0, 0};
  if (const Status c = clone_check(w); c != STATUS_OK) return c;
  s.stroke_prev_width = -1;
  s.stroke_distance = 0;
  if (!pixel_map_hold(&s.work_map, canvas_bytes(s))) return gesture_without_memory("painting: no memory for the work picture");
  if (s.pen_mode == kPenSmudge) {
    if (const Status m = smudge_source_load(w); m != STATUS_OK) return m;
  }
  // Starts empty and grows with what is drawn. tool_gesture_apply composes nothing when it is
  // still empty at the end.
  s.dirty_rect = {0, 0, 0, 0};
  const int32_t tool = s.tool_page, shape = w->panel.shape;
  if (!whole && tool == kToolDraw && check_on(w->panel.to_edges)) {
    if (edge_mask_build(w) != STATUS_OK) return gesture_without_memory("painting: no memory for the edge mask");
    // The first snapped segment in pen_tool_step begins here; without this it would start at the
    // last snapped point of an earlier stroke.
    in.snapped_point[0] = in.pointer.x;
    in.snapped_point[1] = in.pointer.y;
  }
  if (!whole && tool == kToolOutline) {
    if ((shape == kShapeEdges || shape == kShapeRays || (s.trace_on & 1)) && edge_mask_build(w) != STATUS_OK)
      return gesture_without_memory("painting: no memory for the edge mask");
    if ((shape == kShapePolygon || shape == kShapeFreehand || shape == kShapeEdges) && !track_start(w))
      return gesture_without_memory("painting: no memory for the point track");
    if (shape == kShapeFlood && colour_region_mask(w, in.pointer.x, in.pointer.y, kRegionInFloating) != STATUS_OK)
      return gesture_without_memory("painting: no memory for the flood region");
  }
  if (!coverage_ready(w)) return gesture_without_memory("painting: no memory for the coverage mask");
  s.flags |= kPictureFlagPendingEdit;
  if (whole) {
    // The element spans the canvas from corner to corner and is drawn as a rectangle, whatever
    // shape the panel has chosen.
    StrokeElement all{0, 0, s.canvas_width, s.canvas_height, 0, 0, 0, 0};
    s.stroke_prev_width = -1;
    if ((s.trace_on & 1) && edge_mask_build(w) != STATUS_OK)
      return gesture_without_memory("painting: no memory for the edge mask");
    pen_stroke_draw(&s, &all, kShapeRectangle, (s.fill_inside & 1) ? 0 : kStrokeSkipFirst);
    s.flags &= ~kInputStrokePending;
    // No release follows a whole-picture stroke, so the commit happens here.
    tool_gesture_apply(w);
    return STATUS_OK;
  }
  return STATUS_OK;
}

// View feedback of a line or outline drag: a line over the view, or the outline's band.
void line_feedback(PictureWindow* w, const StrokeElement& seg) {
  // For the line tool stroke_bounds holds the box of the line now on the view, in view
  // coordinates. The old box is redrawn first and only then replaced, or the previous line would
  // stay behind.
  PaintingInput& in = w->input;
  if (w->state.tool_page == kToolOutline) {
    shape_rubber_band_step(w, 0, nullptr);
    return;
  }
  int32_t p[4] = {seg.x0, seg.y0, seg.x1, seg.y1};
  picture_points_to_view(&w->state, p, 2, true);
  FramebufferView* v = &w->canvas_view;
  view_draw_overlay(v, &in.stroke_bounds, nullptr, nullptr, 0);
  // The line may run in either direction, hence the minimum and maximum. The 2 extra pixels take
  // in the end point and a margin: ends at 10 and 40 give the box 10 to 42.
  in.stroke_bounds = {std::min(p[0], p[2]), std::min(p[1], p[3]), std::max(p[0], p[2]) + 2, std::max(p[1], p[3]) + 2};
  const Rect line{p[0], p[1], p[2], p[3]};
  view_draw_line_overlay(v, &line);
}

// The drag rules of the pen tools; flag 0 at the press, kStrokeSkipFirst after.
void pen_tool_step(PictureWindow* w, int32_t step, int32_t flag) {
  // The draw tool draws each segment at once and moves last_point along. The line and outline
  // tools leave last_point where it is, so their segment always runs from there to the pointer,
  // and they only record it for pen_tool_stamp.
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  const int32_t tool = s.tool_page, shape = w->panel.shape;
  const bool moved = in.last_point.x != in.pointer.x || in.last_point.y != in.pointer.y ||
                     in.last_point.fx != in.pointer.fx || in.last_point.fy != in.pointer.fy;
  StrokeElement seg = segment_of(in);
  if (tool == kToolDraw) {
    // A press draws even without movement, so a click leaves a dot; later steps without movement
    // would only draw over the same place.
    if (!moved && step != kStepPress) return;
    if (complexity() >= 2) poll(w);
    if (check_on(w->panel.to_edges)) {
      // The segment is snapped to the nearest edge and starts where the last one was snapped.
      int32_t follow[4] = {in.last_point.x, in.last_point.y, in.pointer.x, in.pointer.y};
      // Past 3 pixels of movement, both axes added, last_point goes to the middle of the segment:
      // from (10, 10) to (16, 10) it becomes (13, 10). For shorter moves it stays, so they add up
      // until they pass the limit.
      if (std::abs(follow[2] - follow[0]) + std::abs(follow[3] - follow[1]) > 3)
        in.last_point = {(follow[0] + follow[2]) >> 1, (follow[1] + follow[3]) >> 1, 0, 0};
      edge_follow_step(w, follow, in.snap_offset);
      seg = {in.snapped_point[0], in.snapped_point[1], follow[2], follow[3], 0, 0, 0, 0};
      in.snapped_point[0] = follow[2];
      in.snapped_point[1] = follow[3];
      // How far the edge lies from the pointer, which the next edge_follow_step is given.
      in.snap_offset[0] = follow[2] - in.pointer.x;
      in.snap_offset[1] = follow[3] - in.pointer.y;
    } else {
      in.last_point = in.pointer;
    }
    s.flags &= ~kInputClosure;
    s.stylus_pressure = in.pen_pressure;
    // The segment's own rectangle: the dirty rectangle starts empty for it and takes the
    // stroke's back after.
    const Rect before = s.dirty_rect;
    s.dirty_rect = {0, 0, 0, 0};
    pen_stroke_draw(&s, &seg, kStrokeKindFreehand, flag);
    Rect changed = s.dirty_rect;
    s.dirty_rect = before;
    // A segment that touched nothing gives an empty rectangle, which must neither widen the
    // stroke's rectangle nor mark rows in show_pending.
    if (changed.x1 < changed.x2) dirty_rect_merge(&s, changed);
    else changed = {0, 0, 0, 0};
    show_pending(w, changed);
    return;
  }
  if (tool == kToolLine) {
    // The angle rule: the delta constrained, the end keeping the start's fractions.
    if ((w->panel.constrain.value.choice & 1) || s.morph_constraint || (w->modifier_keys & (kInputShift | kInputControl))) {
      int32_t v[2] = {in.pointer.x - in.last_point.x, in.pointer.y - in.last_point.y};
      const uint32_t modifiers = s.pointer_modifiers;
      // drag_constrain works on the state, so the window's current modifier keys are lent to it
      // for this call and the former value is put back after.
      s.pointer_modifiers = w->modifier_keys;
      drag_constrain(&s, v);
      s.pointer_modifiers = modifiers;
      seg.x1 = in.last_point.x + v[0];
      seg.y1 = in.last_point.y + v[1];
      seg.fx1 = in.last_point.fx;
      seg.fy1 = in.last_point.fy;
    }
  } else if (tool == kToolOutline) {
    // A polygon gains a corner only at a split, a flood is fixed at the press, and the freehand
    // and edge tracks need movement after the press.
    if (shape == kShapePolygon && step != kStepSplit) return;
    if (shape == kShapeFlood && step != kStepPress) return;
    if ((shape == kShapeFreehand || shape == kShapeEdges) && !moved && step != kStepPress) return;
  }
  // A press alone stamps nothing, except a flood, which is made at the press only.
  if (step != kStepPress || (tool == kToolOutline && shape == kShapeFlood)) s.flags |= kInputStrokePending;
  if (complexity() >= 2) poll(w);
  // The release stamps this segment and not the pointer's position, so a line keeps the
  // constrained end that was shown last.
  in.shape_segment = seg;
  line_feedback(w, seg);
}

// The band, line or track over the view goes; the canvas shows the stamped shape.
void band_take_back(PictureWindow* w) {
  const int32_t shape = w->panel.shape;
  // The range test relies on the track shapes lying next to each other in the enum, from
  // kShapePolygon to kShapeEdges. The line tool is left out because the panel may still hold one
  // of those shapes from the outline tool.
  const bool track = w->state.tool_page != kToolLine && shape >= kShapePolygon && shape <= kShapeEdges;
  if (track) stroke_path_draw(w, nullptr);
  else view_draw_overlay(&w->canvas_view, &w->input.stroke_bounds, nullptr, nullptr, 0);
  flags_of(w) &= ~kInputBand;
}

// The release stamp of the line and outline tools.
void pen_tool_stamp(PictureWindow* w) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  const int32_t tool = s.tool_page, shape = w->panel.shape;
  if (tool == kToolOutline) {
    shape_rubber_band_step(w, 0, nullptr);
    // press and the plain drag steps pass over a polygon without marking a stroke, so the mark is
    // set here and the release always stamps it.
    if (shape == kShapePolygon) s.flags |= kInputStrokePending;
  }
  // With live feedback a press without a drag stamps nothing, except a smudging line.
  if (!(s.flags & kInputStrokePending) && complexity() >= 2 && !(tool == kToolLine && s.pen_mode == kPenSmudge)) {
    // dirty_rect is still empty from stroke_start, so this commits no pixels; it drops the pending
    // edit flag and refreshes the canvas.
    tool_gesture_apply(w);
    return;
  }
  s.stroke_prev_width = -1;
  int32_t kind = kStrokeKindLine;
  StrokeElement seg = in.shape_segment;
  if (tool == kToolOutline) {
    kind = shape;
    if (shape == kShapePolygon || shape == kShapeFreehand || shape == kShapeEdges) {
      const Rect& b = in.stroke_bounds;
      // The track's bounds include their last point while the element's end lies past it: points
      // from 5 to 9 give 5 to 10.
      seg = {b.x1, b.y1, b.x2 + 1, b.y2 + 1, 0, 0, 0, 0};
      if (!track_to_outline(w)) {
        gesture_without_memory("painting: no memory for the outline");
        s.flags &= ~(kInputStrokePending | kPictureFlagPendingEdit);
        tool_gesture_apply(w);
        return;
      }
    } else if (shape == kShapeRectangle || shape == kShapeEllipse) {
      const Rect r = shape_drag_rect(w);
      seg = {r.x1, r.y1, r.x2, r.y2, 0, 0, 0, 0};
    }
  }
  band_take_back(w);
  pen_stroke_draw(&s, &seg, kind, 0);
  s.flags &= ~kInputStrokePending;
  tool_gesture_apply(w);
}

// Whether the closure track's box spans more than 2 pixels both on the picture and on the view.
bool closure_dragged(PictureWindow* w) {
  // Tells a drag from a click. Both tests must pass, each on at least one axis: a box 6 pixels
  // wide shown at half size is 3 on the view and counts as a drag, but at a quarter of the size it
  // is too small and counts as a click.
  const Rect& b = w->input.stroke_bounds;
  if (b.x2 - b.x1 <= 2 && b.y2 - b.y1 <= 2) return false;
  int32_t p[4] = {b.x1, b.y1, b.x2, b.y2};
  picture_points_to_view(&w->state, p, 2, false);
  return std::abs(p[2] - p[0]) > 2 || std::abs(p[3] - p[1]) > 2;
}

// A closure byte (bit 0 of the coverage mask) inside the track's box.
bool closure_pixel_in(PictureWindow* w, const Rect& b) {
  const PictureWindowState& s = w->state;
  if (!s.coverage_mask) return false;
  const int32_t x_end = std::max(b.x2, b.x1 + 1);
  // The box is cut to the canvas, so a track that ran outside it cannot index beyond the mask.
  for (int32_t y = std::max(b.y1, 0); y < std::min(b.y2, s.canvas_height); ++y)
    for (int32_t x = std::max(b.x1, 0); x < std::min(x_end, s.canvas_width); ++x)
      if (s.coverage_mask[int64_t(y) * s.canvas_width + x] & 1) return true;
  return false;
}

// The fill tool's release: a fill over the dragged rectangle or at the click; an open leak
// closure stays open after a drag and closes at a click.
void fill_release(PictureWindow* w) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  s.flags |= kInputFillKept;
  view_draw_overlay(&w->canvas_view, &in.stroke_bounds, nullptr, nullptr, 0);
  flags_of(w) &= ~kInputBand;
  if (s.flags & kInputClosure) {
    stroke_path_draw(w, nullptr);
    // The closure flag stays set on this way, so tool_gesture_apply marks the track before the
    // fill and does not step the palette.
    if ((s.flags & kInputClosureEnded) || closure_dragged(w)) {
      s.fill_segment = in.fill_rect;
      tool_gesture_apply(w);
      return;
    }
    // Cleared before the apply, which then neither marks this click's track nor holds back the
    // palette step.
    s.flags &= ~kInputClosure;
    const Rect box{in.stroke_bounds.x1, in.stroke_bounds.y1, in.stroke_bounds.x2, in.stroke_bounds.y2};
    // A click on a closure pixel keeps the fill rectangle as it was; a click elsewhere fills from
    // the clicked place.
    if (!closure_pixel_in(w, box)) in.fill_rect = box;
  }
  // With this flag set, tool_gesture_apply would replace the rectangle just chosen with the one of
  // the previous fill.
  flags_of(w) &= ~kInputRepeatRect;
  s.fill_segment = in.fill_rect;
  tool_gesture_apply(w);
}

Status press(PictureWindow* w) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  s.flags &= ~kInputStrokePending;
  pen_direction_seed(nullptr, 0);
  switch (s.tool_page) {
    case kToolMask: {
      const int32_t shape = w->panel.shape;
      in.point_count = 0;
      in.point_block = in.point_blocks;
      in.stroke_bounds = {in.pointer.x, in.pointer.y, in.pointer.x, in.pointer.y};
      if (shape == kShapeFlood && colour_region_mask(w, in.pointer.x, in.pointer.y, kRegionCurrentAlways) != STATUS_OK)
        return gesture_without_memory("mask: no memory for the flood region");
      if ((shape == kShapeEdges || shape == kShapeRays) && edge_mask_build(w) != STATUS_OK)
        return gesture_without_memory("mask: no memory for the edge mask");
      if ((shape == kShapeFreehand || shape == kShapePolygon || shape == kShapeEdges) && !track_start(w))
        return gesture_without_memory("mask: no memory for the point track");
      if (shape == kShapeRectangle || shape == kShapeEllipse) in.stroke_bounds = {0, 0, 0, 0};
      shape_rubber_band_step(w, 0, nullptr);
      picture_info_line(w);
      return STATUS_OK;
    }
    case kToolFill:
      if (!raster_sublayer_current(w)) return kRefused;
      in.stroke_bounds = {0, 0, 0, 0};
      // While a closure is open, the press starts a new track for it at the pointer. Whether it
      // was a drag or a click is decided in fill_release.
      if (s.flags & kInputClosure) {
        in.point_count = 0;
        in.point_block = in.point_blocks;
        stroke_point_append(w, in.pointer);
        in.closure_point[0] = in.pointer.x;
        in.closure_point[1] = in.pointer.y;
      }
      shape_rubber_band_step(w, 0, nullptr);
      picture_info_line(w);
      return STATUS_OK;
    case kToolDraw:
    case kToolLine:
    case kToolOutline: {
      if (w->panel.shape == kShapeRectangle || w->panel.shape == kShapeEllipse) in.stroke_bounds = {0, 0, 0, 0};
      const Status status = stroke_start(w, false);
      if (status != STATUS_OK) return status;
      // Nothing is on the view yet, so line_feedback must find an empty box to take back at its
      // first step.
      if (s.tool_page != kToolDraw) in.stroke_bounds = {0, 0, 0, 0};
      if (s.tool_page == kToolOutline && (w->panel.shape == kShapeFreehand || w->panel.shape == kShapeEdges ||
                                          w->panel.shape == kShapePolygon)) {
        // The box that track_start had put at the pointer was emptied just above. The track shapes
        // get it back, because pen_tool_stamp takes the outline's rectangle from it.
        in.stroke_bounds = {in.pointer.x, in.pointer.y, in.pointer.x, in.pointer.y};
        if (w->panel.shape == kShapePolygon) return STATUS_OK;
      }
      pen_tool_step(w, kStepPress, 0);
      return STATUS_OK;
    }
    case kToolPicker:
      picker_tool_step(w, kPickToolPress);
      return STATUS_OK;
    default:
      return STATUS_OK;
  }
}

Status drag_or_split(PictureWindow* w, int32_t step) {
  PictureWindowState& s = w->state;
  switch (s.tool_page) {
    case kToolMask:
      // A polygon's band moves on only at a split; plain drag steps leave it alone.
      if (w->panel.shape != kShapePolygon || step == kStepSplit) shape_rubber_band_step(w, 0, nullptr);
      picture_info_line(w);
      return STATUS_OK;
    case kToolFill:
      shape_rubber_band_step(w, 0, nullptr);
      picture_info_line(w);
      return STATUS_OK;
    case kToolDraw:
    case kToolLine:
    case kToolOutline:
      if (s.tool_page == kToolOutline && (w->panel.shape == kShapeFreehand || w->panel.shape == kShapeEdges))
        shape_rubber_band_step(w, 0, nullptr);
      pen_tool_step(w, step, kStrokeSkipFirst);
      if (complexity() < 2) picture_info_line(w);
      return STATUS_OK;
    case kToolPicker:
      picker_tool_step(w, kPickToolDrag);
      return STATUS_OK;
    default:
      return STATUS_OK;
  }
}

Status release(PictureWindow* w) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  switch (s.tool_page) {
    case kToolFill:
      fill_release(w);
      return STATUS_OK;
    case kToolLine:
    case kToolOutline:
      pen_tool_stamp(w);
      return STATUS_OK;
    case kToolMask: {
      // The mask tool gets its coverage mask here and not at the press, cleared just before the
      // shape is drawn.
      if (!coverage_ready(w)) {
        tool_gesture_apply(w);
        return STATUS_OK;
      }
      const int32_t shape = w->panel.shape;
      // The drag steps skipped the polygon, so it needs this last step before its bounds are read.
      if (shape == kShapePolygon) shape_rubber_band_step(w, 0, nullptr);
      if (shape == kShapePolygon || shape == kShapeFreehand || shape == kShapeEdges) {
        in.fill_rect = {in.stroke_bounds.x1, in.stroke_bounds.y1, in.stroke_bounds.x2 + 1, in.stroke_bounds.y2 + 1};
      }
      band_take_back(w);
      mask_shape_draw(w);
      tool_gesture_apply(w);
      return STATUS_OK;
    }
    case kToolDraw:
      // The segments were drawn during the drag, so only the commit is left.
      tool_gesture_apply(w);
      return STATUS_OK;
    case kToolPicker:
      picker_release(w);  // the next press renders the sublayers anew
      return STATUS_OK;
    default:
      return STATUS_OK;
  }
}

// The open closure's track into the coverage mask as closure pixels, which the fill does not
// cross.
void closure_track_mark(PictureWindow* w) {
  // Copies the window's point track into a chain of the state's own block type, hangs it in
  // stroke_points while stroke_path_mark runs, then puts the former chain back and frees the copy.
  // If a block cannot be had, the points copied so far are still marked.
  PictureWindowState& s = w->state;
  bool fresh = false;
  if (!byte_mask_hold(&s.coverage_mask, &s.coverage_capacity, std::max<int64_t>(canvas_bytes(s), 1), &fresh)) return;
  // Only a newly got mask is cleared. An existing one keeps the closure pixels of earlier tracks,
  // so a closure can be built from several drags.
  if (fresh) std::memset(s.coverage_mask, 0, size_t(std::max<int64_t>(canvas_bytes(s), 1)));
  StrokePointBlock* saved = s.stroke_points;
  StrokePointBlock* head = nullptr;
  StrokePointBlock** tail = &head;
  int64_t i = 0;
  for (const PointBlock* b = w->input.point_blocks; b && i < w->input.point_count; b = b->next) {
    auto* block = static_cast<StrokePointBlock*>(std::calloc(1, sizeof(StrokePointBlock)));
    if (!block) break;
    // k stays within a block and i counts over the whole track, as the last block may be partly
    // filled. If blocks held 100 points, a track of 250 would give counts of 100, 100 and 50.
    for (int32_t k = 0; k < kPointBlockPoints && i < w->input.point_count; ++k, ++i) {
      block->points[k][0] = b->points[k].x;
      block->points[k][1] = b->points[k].y;
      block->count = k + 1;
    }
    *tail = block;
    tail = &block->next;
  }
  s.stroke_points = head;
  stroke_path_mark(&s);
  // The state gets its own chain back before the copy is freed, so it never points at freed
  // blocks.
  s.stroke_points = saved;
  while (head) {
    StrokePointBlock* next = head->next;
    std::free(head);
    head = next;
  }
}

// "Step on palette": after a fill with a palette colour the next colour of the palette becomes
// the pen's colour.
void palette_step(PictureWindow* w) {
  PictureWindowState& s = w->state;
  SidePanel& p = w->panel;
  const uint32_t colour = s.colour_slots[s.colour_slot_index & 3];
  if (!check_on(p.step_palette) || colour < 0x10000 || colour > 0xFFFFFF) return;
  palette_select(w, nullptr, 0);
  const int32_t row = int32_t(p.colour_list.value.choice) + 1;
  // The step does not wrap: with a count of 10, row 9 is the last one taken. A choice of
  // 0xFFFFFFFF turns into -1 and gives row 0, which is refused as well.
  if (!w->palette.handle_ref || row <= 0 || row >= w->palette.count) return;
  p.colour_list.value.choice = uint32_t(row);
  if (p.attached && (p.colour_list.gadget.gadget.flags & GADGET_ACTIVE)) list_select_row(&p.colour_list.gadget, uint32_t(row));
  palette_entry_pick(w, row, 0);
  // The names are stored one place after their rows, so row 4 has names[5]. A missing name shows
  // as empty text.
  const char* name = w->palette.names[row + 1] ? w->palette.names[row + 1] : "";
  std::snprintf(p.entry_name_text, sizeof p.entry_name_text, "%s", name);
  picture_info_line(w);
  if (p.attached) notify_value(&p.entry_name.gadget.gadget);
  poll(w);
}

}  // namespace

Status tool_dispatch(PictureWindow* w) {
  switch (w->state.tool_page) {
    case kToolMask:
      if (w->panel.shape != kShapePolygon) shape_rubber_band_step(w, 0, nullptr);
      picture_info_line(w);
      return STATUS_OK;
    case kToolFill:
      shape_rubber_band_step(w, 0, nullptr);
      picture_info_line(w);
      return STATUS_OK;
    case kToolDraw:
    case kToolLine:
    case kToolOutline:
      // Draws the stroke over the whole picture and applies it, without a press or release. The
      // status goes back to the caller, since the stroke can be refused.
      return stroke_start(w, true);
    default:
      return STATUS_OK;
  }
}

Status tool_gesture_step(PictureWindow* w, int32_t step) {
  switch (step) {
    case kStepPress:
      return press(w);
    case kStepDrag:
    case kStepSplit:
      return drag_or_split(w, step);
    case kStepRelease:
      // Shows what the last drag step left waiting before the release stamps or commits.
      painting_idle(w);
      return release(w);
    default:
      return STATUS_OK;
  }
}

// The common end of the gestures that change the picture. It works from what the state holds by
// then: the coverage mask, fill_segment or dirty_rect, depending on the tool. Each way ends by
// marking the whole canvas stale and asking for a refresh.
void tool_gesture_apply(PictureWindow* w) {
  PictureWindowState& s = w->state;
  switch (s.tool_page) {
    case kToolMask:
      selection_operation(&s, s.combine_mode);
      canvas_stale_whole(w->input);
      canvas_refresh(w, kRefreshRequest);
      return;
    case kToolFill: {
      if (s.flags & kInputRepeatRect) s.fill_segment = w->input.repeat_rect;
      const bool closure = s.flags & kInputClosure;
      if (closure) closure_track_mark(w);
      if (picture_fill(&s) != STATUS_OK) log_error("fill: no memory");
      // While a closure is open the same area may be filled again after the next drag, so the
      // colour stays until the fill that closes it.
      if (!closure) palette_step(w);
      // Kept together with the canvas size it was made on, for a later fill that repeats it.
      w->input.repeat_rect = s.fill_segment;
      w->input.repeat_size[0] = s.canvas_width;
      w->input.repeat_size[1] = s.canvas_height;
      canvas_stale_whole(w->input);
      canvas_refresh(w, kRefreshRequest);
      return;
    }
    case kToolDraw:
    case kToolLine:
    case kToolOutline: {
      const Rect d = s.dirty_rect;
      // A stroke may run past the canvas: x from -5 to 20 is cut to 0 to 20. One that lies wholly
      // outside ends with x1 not below x2 and is not composed.
      const Rect r{std::max(d.x1, 0), std::max(d.y1, 0), std::min(d.x2, s.canvas_width), std::min(d.y2, s.canvas_height)};
      if ((s.current_item_id || s.item_record) && r.x1 < r.x2 && r.y1 < r.y2) {
        picture_compose(&s, &r, kCommitDecode);
      } else {
        s.flags &= ~kPictureFlagPendingEdit;
      }
      s.flags &= ~kPictureFlagPendingEdit;
      s.pen_colour = 0;
      canvas_stale_whole(w->input);
      canvas_refresh(w, kRefreshRequest);
      return;
    }
    default:
      return;
  }
}

void painting_idle(PictureWindow* w) {
  PaintingInput& in = w->input;
  if (!in.canvas_stale) return;
  // Flag and damage are taken and cleared before the work, so a change that is marked while it
  // runs waits for the next pass instead of being lost.
  in.canvas_stale = false;
  const Rect damage = in.stroke_damage;
  in.stroke_damage = {0, 0, 0, 0};
  // The short way composes only the damaged rows. Empty damage, or rows that cannot be updated,
  // lead to loading the whole picture below; if only the composing fails, a refresh is enough.
  if (damage.y1 < damage.y2 && canvas_pending_rows_update(&w->state, damage)) {
    if (!canvas_compose_rows(w, damage)) canvas_refresh(w, kRefreshRequest);
    return;
  }
  picture_load_to_canvas(&w->state, kCanvasLoadNoEnsure);
  canvas_refresh(w, kRefreshRequest);
}
