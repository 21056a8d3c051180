// Tool gestures: what the mask, fill, draw, line, outline and picker tools do at a press, a
// drag, a split and the release, the tool dispatch that operations end with, the whole-picture
// step of the pen tools and the step that turns a finished gesture into the picture change.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "capture/area_fill.h"
#include "capture/canvas_buffers.h"
#include "capture/canvas_load.h"
#include "capture/deformation_map.h"
#include "capture/picture_view_overlays.h"
#include "capture/selection_masks.h"
#include "capture/sublayer_commit.h"
#include "capture/sublayers.h"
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
#include "windows/picture/picture_window.h"

namespace {

constexpr Status kRefused = 41487;
constexpr uint32_t kStatusPending = 0x20000000;

uint32_t& flags_of(PictureWindow* w) { return w->state.flags; }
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

int64_t canvas_bytes(const PictureWindowState& s) { return int64_t(s.canvas_width) * s.canvas_height; }

bool coverage_ready(PictureWindow* w) {
  PictureWindowState& s = w->state;
  const int64_t n = canvas_bytes(s);
  if (n <= 0 || !byte_mask_hold(&s.coverage_mask, &s.coverage_capacity, n)) return false;
  std::memset(s.coverage_mask, 0, size_t(n));
  return true;
}

// Marks the drawn part for the canvas to show it as a pending edit at the next idle pass.
void show_pending(PictureWindow* w) {
  PictureWindowState& s = w->state;
  const Rect d = s.dirty_rect;
  s.pending_rect = {std::max(d.x1, 0), std::max(d.y1, 0), std::min(d.x2, s.canvas_width), std::min(d.y2, s.canvas_height)};
  w->input.canvas_stale = true;
  if (w->level) level_window_poll_start(w->level);
}

// The stroke start of the draw, line and outline tools (press or whole picture).
Status stroke_start(PictureWindow* w, bool whole) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  if (!raster_sublayer_current(w)) return kRefused;
  if (whole) in.pointer = {0, 0, 0, 0};
  int32_t& pivot_x = s.pivot_x[1];
  int32_t& pivot_y = s.pivot_y[1];
  if (s.pen_mode == kPenClone) {
    if (pivot_x < 0) {
      pivot_x = in.pointer.x;
      pivot_y = in.pointer.y;
      poll(w);
      return kRefused;
    }
    s.clone_dx = pivot_x - in.pointer.x;
    s.clone_dy = pivot_y - in.pointer.y;
  }
  s.stroke_prev_width = -1;
  s.stroke_distance = 0;
  if (!pixel_map_hold(&s.work_map, canvas_bytes(s))) return gesture_without_memory("painting: no memory for the work picture");
  s.dirty_rect = {0, 0, 0, 0};
  const int32_t tool = s.tool_page, shape = w->panel.shape;
  if (!whole && tool == kToolOutline && (shape == kShapeFreehand || shape == kShapeEdges || shape == kShapePolygon)) {
    in.point_count = 0;
    in.point_block = in.point_blocks;
    in.stroke_bounds = {in.pointer.x, in.pointer.y, in.pointer.x, in.pointer.y};
    stroke_point_append(w, in.pointer);
    if (in.point_count == 0) return gesture_without_memory("painting: no memory for the point track");
  }
  if (!coverage_ready(w)) return gesture_without_memory("painting: no memory for the coverage mask");
  s.flags |= kPictureFlagPendingEdit;
  if (whole) {
    StrokeElement all{0, 0, s.canvas_width, s.canvas_height, 0, 0, 0, 0};
    pen_stroke_draw(&s, &all, kShapeRectangle, (s.fill_inside & 1) ? 0 : kStrokeSkipFirst);
    s.flags &= ~kInputStrokePending;
    tool_gesture_apply(w);
    return STATUS_OK;
  }
  return STATUS_OK;
}

// View feedback of a line or outline drag: a line over the view, or the outline's band.
void line_feedback(PictureWindow* w, const StrokeElement& seg) {
  PaintingInput& in = w->input;
  if (w->state.tool_page == kToolOutline) {
    shape_rubber_band_step(w, 0, nullptr);
    return;
  }
  int32_t p[4] = {seg.x0, seg.y0, seg.x1, seg.y1};
  picture_points_to_view(&w->state, p, 2, true);
  FramebufferView* v = &w->canvas_view;
  view_draw_overlay(v, &in.stroke_bounds, nullptr, nullptr, 0);
  in.stroke_bounds = {std::min(p[0], p[2]), std::min(p[1], p[3]), std::max(p[0], p[2]) + 2, std::max(p[1], p[3]) + 2};
  const Rect line{p[0], p[1], p[2], p[3]};
  view_draw_line_overlay(v, &line);
}

// The drag rules of the pen tools; flag 0 at the press, kStrokeSkipFirst after.
void pen_tool_step(PictureWindow* w, int32_t step, int32_t flag) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  const int32_t tool = s.tool_page, shape = w->panel.shape;
  const bool moved = in.last_point.x != in.pointer.x || in.last_point.y != in.pointer.y ||
                     in.last_point.fx != in.pointer.fx || in.last_point.fy != in.pointer.fy;
  StrokeElement seg = segment_of(in);
  if (tool == kToolDraw) {
    if (!moved && step != kStepPress) return;
    if (complexity() >= 2) poll(w);
    in.last_point = in.pointer;
    s.flags &= ~kInputClosure;
    s.stylus_pressure = in.pen_pressure;
    pen_stroke_draw(&s, &seg, kStrokeKindFreehand, flag);
    show_pending(w);
    return;
  }
  if (tool == kToolLine) {
    // The angle rule: the delta constrained, the end keeping the start's fractions.
    if ((w->panel.constrain.value.choice & 1) || s.morph_constraint || (w->modifier_keys & (kInputShift | kInputControl))) {
      int32_t v[2] = {in.pointer.x - in.last_point.x, in.pointer.y - in.last_point.y};
      const uint32_t modifiers = s.pointer_modifiers;
      s.pointer_modifiers = w->modifier_keys;
      deformation_drag_constrain(&s, v);
      s.pointer_modifiers = modifiers;
      seg.x1 = in.last_point.x + v[0];
      seg.y1 = in.last_point.y + v[1];
      seg.fx1 = in.last_point.fx;
      seg.fy1 = in.last_point.fy;
    }
  } else if (tool == kToolOutline) {
    if (shape == kShapePolygon && step != kStepSplit) return;
    if (shape == kShapeFlood && step != kStepPress) return;
    if ((shape == kShapeFreehand || shape == kShapeEdges) && !moved && step != kStepPress) return;
  }
  if (step != kStepPress) s.flags |= kInputStrokePending;
  if (complexity() >= 2) poll(w);
  in.shape_segment = seg;
  line_feedback(w, seg);
}

// The release stamp of the line and outline tools.
void pen_tool_stamp(PictureWindow* w) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  const int32_t tool = s.tool_page, shape = w->panel.shape;
  if (tool == kToolOutline) {
    shape_rubber_band_step(w, 0, nullptr);
    if (shape == kShapePolygon) s.flags |= kInputStrokePending;
  }
  // With live feedback a press without a drag stamps nothing, except a smudging line.
  if (!(s.flags & kInputStrokePending) && complexity() >= 2 && !(tool == kToolLine && s.pen_mode == kPenSmudge)) {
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
      seg = {b.x1, b.y1, b.x2 + 1, b.y2 + 1, 0, 0, 0, 0};
    } else if (shape == kShapeRectangle || shape == kShapeEllipse) {
      const Rect r{std::min(in.last_point.x, in.pointer.x), std::min(in.last_point.y, in.pointer.y),
                   std::max(in.last_point.x, in.pointer.x) + 1, std::max(in.last_point.y, in.pointer.y) + 1};
      seg = {r.x1, r.y1, r.x2, r.y2, 0, 0, 0, 0};
    }
  }
  // The band or line over the view goes; the canvas shows the stamped shape.
  view_draw_overlay(&w->canvas_view, &in.stroke_bounds, nullptr, nullptr, 0);
  flags_of(w) &= ~kInputBand;
  pen_stroke_draw(&s, &seg, kind, 0);
  s.flags &= ~kInputStrokePending;
  tool_gesture_apply(w);
}

// A filled rectangle or ellipse of 255 in the coverage mask: the mask tool's shape.
void mask_shape_fill(PictureWindow* w, const Rect& r, bool ellipse) {
  PictureWindowState& s = w->state;
  const int32_t W = s.canvas_width, H = s.canvas_height;
  const Rect c{std::max(r.x1, 0), std::max(r.y1, 0), std::min(r.x2, W), std::min(r.y2, H)};
  const double cx = (r.x1 + r.x2) / 2.0, cy = (r.y1 + r.y2) / 2.0;
  const double rx = std::max((r.x2 - r.x1) / 2.0, 0.5), ry = std::max((r.y2 - r.y1) / 2.0, 0.5);
  for (int32_t y = c.y1; y < c.y2; ++y)
    for (int32_t x = c.x1; x < c.x2; ++x) {
      if (ellipse) {
        const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
        if (u * u + v * v > 1.0) continue;
      }
      s.coverage_mask[int64_t(y) * W + x] = 255;
    }
}

Status press(PictureWindow* w) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  s.flags &= ~kInputStrokePending;
  pen_direction_seed(nullptr, 0);
  switch (s.tool_page) {
    case kToolMask:
      in.point_count = 0;
      in.point_block = in.point_blocks;
      in.stroke_bounds = {in.pointer.x, in.pointer.y, in.pointer.x, in.pointer.y};
      if (w->panel.shape == kShapeFreehand || w->panel.shape == kShapePolygon) stroke_point_append(w, in.pointer);
      if (w->panel.shape == kShapeRectangle || w->panel.shape == kShapeEllipse) in.stroke_bounds = {0, 0, 0, 0};
      shape_rubber_band_step(w, 0, nullptr);
      picture_info_line(w);
      return STATUS_OK;
    case kToolFill:
      if (!raster_sublayer_current(w)) return kRefused;
      in.stroke_bounds = {0, 0, 0, 0};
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
      if (s.tool_page != kToolDraw) in.stroke_bounds = {0, 0, 0, 0};
      if (s.tool_page == kToolOutline && (w->panel.shape == kShapeFreehand || w->panel.shape == kShapeEdges ||
                                          w->panel.shape == kShapePolygon)) {
        in.stroke_bounds = {in.pointer.x, in.pointer.y, in.pointer.x, in.pointer.y};
        if (w->panel.shape == kShapePolygon) return STATUS_OK;
      }
      pen_tool_step(w, kStepPress, 0);
      return STATUS_OK;
    }
    default:
      return STATUS_OK;
  }
}

Status drag_or_split(PictureWindow* w, int32_t step) {
  PictureWindowState& s = w->state;
  switch (s.tool_page) {
    case kToolMask:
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
    default:
      return STATUS_OK;
  }
}

Status release(PictureWindow* w) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  switch (s.tool_page) {
    case kToolFill:
      s.flags |= kInputFillKept;
      view_draw_overlay(&w->canvas_view, &in.stroke_bounds, nullptr, nullptr, 0);
      flags_of(w) &= ~(kInputBand | kInputRepeatRect);
      s.fill_segment = in.fill_rect;
      tool_gesture_apply(w);
      return STATUS_OK;
    case kToolLine:
    case kToolOutline:
      pen_tool_stamp(w);
      return STATUS_OK;
    case kToolMask: {
      if (!coverage_ready(w)) {
        tool_gesture_apply(w);
        return STATUS_OK;
      }
      const int32_t shape = w->panel.shape;
      Rect r = in.fill_rect;
      if (shape == kShapeEllipse || shape == kShapeRectangle) {
        r = {std::min(in.last_point.x, in.pointer.x), std::min(in.last_point.y, in.pointer.y),
             std::max(in.last_point.x, in.pointer.x) + 1, std::max(in.last_point.y, in.pointer.y) + 1};
      } else {
        r = {in.stroke_bounds.x1, in.stroke_bounds.y1, in.stroke_bounds.x2 + 1, in.stroke_bounds.y2 + 1};
      }
      in.fill_rect = r;
      view_draw_overlay(&w->canvas_view, &in.stroke_bounds, nullptr, nullptr, 0);
      flags_of(w) &= ~kInputBand;
      mask_shape_fill(w, r, shape == kShapeEllipse);
      tool_gesture_apply(w);
      return STATUS_OK;
    }
    case kToolDraw:
    case kToolPicker:
      tool_gesture_apply(w);
      return STATUS_OK;
    default:
      return STATUS_OK;
  }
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
      painting_idle(w);
      return release(w);
    default:
      return STATUS_OK;
  }
}

void tool_gesture_apply(PictureWindow* w) {
  PictureWindowState& s = w->state;
  switch (s.tool_page) {
    case kToolMask:
      selection_operation(&s, s.combine_mode);
      w->input.canvas_stale = true;
      canvas_refresh(w, kRefreshRequest);
      return;
    case kToolFill:
      if (s.flags & kInputRepeatRect) s.fill_segment = w->input.repeat_rect;
      if (picture_fill(&s) != STATUS_OK) log_error("fill: no memory");
      w->input.repeat_rect = s.fill_segment;
      w->input.repeat_size[0] = s.canvas_width;
      w->input.repeat_size[1] = s.canvas_height;
      w->input.canvas_stale = true;
      canvas_refresh(w, kRefreshRequest);
      return;
    case kToolDraw:
    case kToolLine:
    case kToolOutline: {
      const Rect d = s.dirty_rect;
      const Rect r{std::max(d.x1, 0), std::max(d.y1, 0), std::min(d.x2, s.canvas_width), std::min(d.y2, s.canvas_height)};
      if ((s.current_item_id || s.current_item_chain) && r.x1 < r.x2 && r.y1 < r.y2) {
        picture_edit_commit(&s, &r, kCommitDecode);
      } else {
        s.flags &= ~kPictureFlagPendingEdit;
      }
      s.flags &= ~kPictureFlagPendingEdit;
      s.pen_colour = 0;
      w->input.canvas_stale = true;
      canvas_refresh(w, kRefreshRequest);
      return;
    }
    default:
      return;
  }
}

void painting_idle(PictureWindow* w) {
  if (!w->input.canvas_stale) return;
  w->input.canvas_stale = false;
  picture_load_to_canvas(&w->state, kCanvasLoadNoEnsure);
  canvas_refresh(w, kRefreshRequest);
}
