// Reference, pattern and selection drags over the canvas.
#include "windows/picture/morph_pointer.h"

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
#include "capture/view_geometry.h"
#include "display/draw_target.h"
#include "foundation/key_map.h"
#include "gui/button.h"
#include "gui/message_codes.h"
#include "image/run_coded_image.h"
#include "paint/pen_modes.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/canvas_render.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr int32_t kCursorMove = 5;
constexpr uint32_t kPressRelease = 0x10000;
constexpr uint32_t kModifierShiftControl = 0x5;
constexpr uint32_t kReferenceButtons = 0x101000, kPatternButtons = 0x2000;
constexpr uint32_t kToggleButtons = 0x102000;  // the "+" toggles' own mouse buttons

bool lit(const PanelButton& b) {
  return (b.gadget.button_flags & BUTTON_ON) && (b.gadget.gadget.flags & GADGET_ACTIVE);
}

bool paint(const PictureWindow* w) { return w->picture_window_variant == kVariantPaint; }

void info_line(PictureWindow* w) {
  if (paint(w)) picture_info_line(w);
}

void cursor(PictureWindow* w, int32_t index) {
  if (w->level) window_cursor_set(&w->level->window, uint32_t(index));
}

void poll(PictureWindow* w) {
  w->state.flags &= ~kDisplayEnclosePass;
  if (w->level) level_window_poll_start(w->level);
}

bool selection_exists(const PictureWindowState& s) {
  return (s.flags & kPictureFlagSelectionActive) && s.selection_mask;
}

bool has_pattern(const PictureWindowState& s) { return s.pattern != nullptr; }

bool drag_binding(uint32_t flags, uint32_t context) {
  const uint32_t b = keymap_lookup_buttons(flags, context);
  return b && (b == action_by_name("drag") || b == action_by_name("drag_zoom") || b == action_by_name("drag_only"));
}

// The picture point of a message (whole pixels; outside the picture it is used as it comes).
void message_point(PictureWindow* w, const MessageRecord* m, int32_t p[2]) {
  p[0] = m->x;
  p[1] = m->y;
  view_to_picture(&w->state, p);
}

LayerPlacement* placement_of(PictureWindow* w, int32_t subject) {
  return &w->state.layer_placements[subject - 1];
}

// The drag of a reference: the offset since the press becomes its placement.
Status reference_event(MessageRecord* m, PictureWindow* w, int32_t subject) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  const uint32_t own = paint(w) ? kInputHandedOff : kInputRecordMove;
  if (m->code == MSG_MOTION) {
    if (!(s.flags & own)) return STATUS_OK;
    int32_t p[2];
    message_point(w, m, p);
    const int32_t dx = p[0] - in.last_point.x, dy = p[1] - in.last_point.y;
    if (dx == 0 && dy == 0) return STATUS_OK;
    in.pointer.x += dx;
    in.pointer.y += dy;
    in.last_point = {p[0], p[1], 0, 0};
    info_line(w);
    s.drag_vector_x = in.pointer.x;
    s.drag_vector_y = in.pointer.y;
    s.drag_x = p[0];
    s.drag_y = p[1];
    if (reference_drag_placement(&s, placement_of(w, subject)) == STATUS_OK) return STATUS_OK;
    if (subject >= kMorphSubjectOnionBefore) w->onion_cache.built = false;
    poll(w);
    return STATUS_OK;
  }
  if (m->code != MSG_GRAB) return STATUS_OK;
  if (!(m->flags & kPressRelease)) {
    if (!drag_binding(m->flags, kReferenceButtons)) return STATUS_OK;
    cursor(w, kCursorMove);
    int32_t p[2];
    message_point(w, m, p);
    in.pointer = {0, 0, 0, 0};
    in.last_point = {p[0], p[1], 0, 0};
    s.drag_start_placement = *placement_of(w, subject);
    s.flags |= own;
    info_line(w);
    return STATUS_OK;
  }
  if (s.flags & own) {
    s.flags &= ~own;
    info_line(w);
  }
  return STATUS_OK;
}

// The drag's offset constrained and, on a morphed pattern, turned into map units.
void drag_adjust(PictureWindow* w, int32_t d[2]) {
  PictureWindowState& s = w->state;
  const PaintingInput& in = w->input;
  const uint32_t saved_modifiers = s.pointer_modifiers;
  const int32_t saved_anchor[4] = {s.anchor_x, s.anchor_y, s.picture_offset_x, s.picture_offset_y};
  s.pointer_modifiers = w->modifier_keys;
  s.anchor_x = in.last_point.x - in.pointer.x;
  s.anchor_y = in.last_point.y - in.pointer.y;
  s.picture_offset_x = s.picture_offset_y = 0;
  if ((w->panel.constrain.value.choice & 1) || (w->modifier_keys & kModifierShiftControl)) {
    int32_t v[2] = {in.pointer.x + d[0], in.pointer.y + d[1]};
    drag_constrain(&s, v);
    d[0] = v[0] - in.pointer.x;
    d[1] = v[1] - in.pointer.y;
  }
  if ((d[0] || d[1]) && lit(w->panel.move) && s.deformation_map) {
    int32_t v[2] = {in.pointer.x + d[0], in.pointer.y + d[1]};
    morph_drag_scale(&s, v);
    d[0] = v[0] - in.pointer.x;
    d[1] = v[1] - in.pointer.y;
  }
  s.pointer_modifiers = saved_modifiers;
  s.anchor_x = saved_anchor[0];
  s.anchor_y = saved_anchor[1];
  s.picture_offset_x = saved_anchor[2];
  s.picture_offset_y = saved_anchor[3];
}

uint32_t* map_hold(PixelMap* map, const PictureWindowState& s) {
  return pixel_map_hold(map, std::max<int64_t>(int64_t(s.canvas_width) * s.canvas_height, 1));
}

// Decodes the current sublayer into the work map: 0, 1000 or 10.
Status work_decode(PictureWindow* w) {
  PictureWindowState& s = w->state;
  uint32_t* work = map_hold(&s.work_map, s);
  if (!work) return STATUS_NO_MEMORY;
  const SublayerEntry* row = sublayer_row_at(&s, s.sublayer_index);
  AttributeRecord* chunk =
      row && row_is_sublayer(row) ? static_cast<AttributeRecord*>(const_cast<void*>(row->stored_data)) : nullptr;
  if (!chunk) return Status(10);
  canvas_chunk_decode(&s, chunk, nullptr, work, s.canvas_width, s.canvas_height);
  expand_runs(work, s.canvas_width, s.canvas_height);
  return STATUS_OK;
}

// Recomposes the current sublayer in the dirty rectangle with the operation's pen mode, filed
// for undo. A selection's paste or warp reads the sublayer as it was when the drag started (the
// floating copy), so the work of the drag is applied once, to the picture as it was.
void compose(PictureWindow* w, int32_t pen_mode) {
  PictureWindowState& s = w->state;
  MorphPointer& mp = w->morph_pointer;
  const int64_t n = int64_t(s.canvas_width) * s.canvas_height;
  const Rect d = s.dirty_rect;
  const Rect r{std::max(d.x1, 0), std::max(d.y1, 0), std::min(d.x2, s.canvas_width), std::min(d.y2, s.canvas_height)};
  if (r.x2 <= r.x1 || r.y2 <= r.y1) return;
  uint32_t* const saved_source = s.piece_source;
  uint32_t* const saved_backup = s.backup_picture;
  const int32_t saved_mode = s.pen_mode, saved_x = s.piece_x, saved_y = s.piece_y;
  const uint32_t saved_fill = s.fill_colour;
  // The pattern is laid down as the fill laid it: with the fill's colour.
  if (pen_mode == kPenFill || pen_mode == kPenRecolourFill) s.fill_colour = fill_colour_of(&s);
  if (mp.floating_map.buffer) {
    std::memcpy(s.work_map.buffer, mp.floating_map.buffer, size_t(n) * 4);
    s.piece_source = s.backup_picture = mp.floating_map.buffer;
  }
  s.pen_mode = pen_mode;
  s.piece_x = w->input.pointer.x;
  s.piece_y = w->input.pointer.y;
  s.flags |= kPictureFlagPendingEdit;
  picture_compose(&s, &r, kCommitInPlace);
  s.pen_mode = saved_mode;
  s.fill_colour = saved_fill;
  s.piece_x = saved_x;
  s.piece_y = saved_y;
  s.piece_source = saved_source;
  s.backup_picture = saved_backup;
  w->input.canvas_stale = true;
  canvas_refresh(w, kRefreshRequest);
}

int32_t operation_pen_mode(const PictureWindow* w) {
  if (w->state.tool_page == kToolMask) return lit(w->panel.morph) ? kPenDeform : kPenFloatingPiece;
  return (w->panel.clone_pattern.value.choice & 1) ? kPenRecolourFill : kPenFill;
}

// The floating selection follows the content that the drag moved or warped (placed from its
// copy taken at the drag's first step). Its undo step comes after the picture's own and takes
// that one back with it, so one undo puts picture and floating selection back together.
void floating_follow(PictureWindow* w, int32_t pen_mode) {
  PictureWindowState& s = w->state;
  if (!s.piece_mask) return;
  const int32_t saved_x = s.piece_x, saved_y = s.piece_y, saved_mode = s.pattern_tool_mode;
  // A warp carries its whole move in the map; a plain move is offset by the drag.
  const bool move = pen_mode == kPenFloatingPiece;
  s.piece_x = move ? w->input.pointer.x : 0;
  s.piece_y = move ? w->input.pointer.y : 0;
  s.pattern_tool_mode = pen_mode;
  floating_selection_step(&s, 1);
  s.piece_x = saved_x;
  s.piece_y = saved_y;
  s.pattern_tool_mode = saved_mode;
}

// Composes the drag's work into the picture; the selection outlines are off the view meanwhile.
void compose_with_selection(PictureWindow* w) {
  const int32_t pen_mode = operation_pen_mode(w);
  selection_overlay_toggle(w, 0);
  compose(w, pen_mode);
  if (w->state.tool_page == kToolMask && (w->state.flags & kMorphRunningMove)) floating_follow(w, pen_mode);
  selection_overlay_toggle(w, 1);
}

// The end of a drag's work: the copies of the picture and of the floating selection and the
// map's starting state go.
void drag_done(PictureWindow* w) {
  PictureWindowState& s = w->state;
  w->input.pointer = {0, 0, 0, 0};
  pixmap_release(&w->morph_pointer.floating_map);
  pixmap_release(&s.deformation_scratch);
  std::free(s.piece_mask2);
  s.piece_mask2 = nullptr;
  s.floating_saved_capacity = 0;
  s.flags &= ~kMorphRunningMove;
}

// The first step of a mask operation: the sublayer as it is now (in the work map) becomes the
// source that every step reads, and a selection's move starts from the pattern offset 0 and
// from its own undo copy.
Status source_take(PictureWindow* w) {
  PictureWindowState& s = w->state;
  uint32_t* copy = map_hold(&w->morph_pointer.floating_map, s);
  if (!copy) return STATUS_NO_MEMORY;
  std::memcpy(copy, s.work_map.buffer, size_t(int64_t(s.canvas_width) * s.canvas_height) * 4);
  s.flags |= kMorphRunningMove;
  if (selection_exists(s) || s.piece_mask) {
    s.shift_x = s.shift_y = 0;
    if (!floating_selection_save(&s)) {
      drag_done(w);
      return STATUS_NO_MEMORY;
    }
  }
  return STATUS_OK;
}

// The rectangle a mask operation recomposes: the selection (the whole picture without one),
// with a plain move also where the content goes; clamped to the picture.
void operation_rect(PictureWindow* w, bool morph) {
  PictureWindowState& s = w->state;
  const PaintingInput& in = w->input;
  Rect d = selection_exists(s) ? s.selection_rect : Rect{0, 0, s.canvas_width, s.canvas_height};
  if (s.tool_page == kToolMask && !morph) {
    d = {std::min(d.x1, d.x1 + in.pointer.x), std::min(d.y1, d.y1 + in.pointer.y), std::max(d.x2, d.x2 + in.pointer.x),
         std::max(d.y2, d.y2 + in.pointer.y)};
  }
  s.dirty_rect = {std::max(d.x1, 0), std::max(d.y1, 0), std::min(d.x2, s.canvas_width), std::min(d.y2, s.canvas_height)};
}

// A finished warp leaves its map as the one the "Morph" menu works on.
void warp_keep(PictureWindow* w) {
  MorphPointer& mp = w->morph_pointer;
  mp.warped_map = w->state.deformation_map;
  mp.warped_width = w->state.canvas_width;
  mp.warped_height = w->state.canvas_height;
}

// The work of a pattern or selection drag: the idle pass prepares the maps, the release composes
// the picture once.
Status apply(PictureWindow* w, bool idle) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  MorphPointer& mp = w->morph_pointer;
  const bool mask = s.tool_page == kToolMask;
  if (mask ? (in.pointer.x == 0 && in.pointer.y == 0) : !(s.flags & kMorphFillMade)) return STATUS_OK;
  const bool morph = lit(w->panel.morph);
  const int64_t n = int64_t(s.canvas_width) * s.canvas_height;
  // The first step of a mask drag starts from the picture as it is and, for a warp, from the
  // identity map.
  const bool first = mask && !mp.floating_map.buffer;
  if (morph) {
    bool fresh = false;
    uint32_t* map = pixel_map_hold(&s.deformation_pixels, std::max<int64_t>(n, 1), &fresh);
    if (!map) return STATUS_NO_MEMORY;
    if (fresh || !s.deformation_map || first) {
      deformation_map_reset(map, s.canvas_width, s.canvas_height);
      mp.warped_map = nullptr;
    }
    s.deformation_map = map;
  } else if (first) {
    s.deformation_map = nullptr;
    mp.warped_map = nullptr;
    pixmap_release(&s.deformation_pixels);
  }
  if (!map_hold(&s.work_map, s)) return STATUS_NO_MEMORY;
  if (first || !mask) {
    if (const Status st = work_decode(w); st != STATUS_OK) return st;
  }
  if (first) {
    if (const Status st = source_take(w); st != STATUS_OK) return st;
  }
  if (morph) {
    if (!s.deformation_scratch.buffer) {
      uint32_t* stored = map_hold(&s.deformation_scratch, s);
      if (!stored) return STATUS_NO_MEMORY;
      std::memcpy(stored, s.deformation_map, size_t(n) * 4);
    }
    const DragSegment v{in.last_point.x, in.last_point.y, in.last_point.x - in.pointer.x,
                        in.last_point.y - in.pointer.y};
    deformation_warp(s.deformation_scratch.buffer, s.deformation_map, v, s.canvas_width, s.canvas_height,
                     s.pivot_x[view_pivot_pair(&s)], s.pivot_y[view_pivot_pair(&s)], s.pen_size, s.warp_mode);
  }
  s.flags |= kMorphCanvasChanged;
  operation_rect(w, morph);
  if (idle) {
    canvas_refresh(w, kRefreshRequest);
    return STATUS_OK;
  }
  compose_with_selection(w);
  if (morph) warp_keep(w);
  drag_done(w);
  return STATUS_OK;
}

Status pattern_event(MessageRecord* m, PictureWindow* w) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  const bool mask = s.tool_page == kToolMask;
  if (m->code == MSG_MOTION || m->code == MSG_IDLE) {
    if (!(s.flags & kInputHandedOff) || !(mask || has_pattern(s))) return STATUS_OK;
    if (m->code == MSG_IDLE) return apply(w, true);
    int32_t p[2];
    message_point(w, m, p);
    int32_t d[2] = {p[0] - in.last_point.x, p[1] - in.last_point.y};
    drag_adjust(w, d);
    if (d[0] == 0 && d[1] == 0) return STATUS_OK;
    in.last_point.x += d[0];
    in.last_point.y += d[1];
    in.pointer.x += d[0];
    in.pointer.y += d[1];
    if (lit(w->panel.move) && !mask && has_pattern(s)) {
      s.shift_x = pattern_offset_wrap(s.shift_x - d[0], int32_t(s.pattern[1] & 0xFFFF));
      s.shift_y = pattern_offset_wrap(s.shift_y - d[1], int32_t(s.pattern[1] >> 16));
    }
    info_line(w);
    if (mask || (s.flags & kMorphFillMade)) poll(w);
    return STATUS_OK;
  }
  if (m->code != MSG_GRAB) return STATUS_OK;
  if (!(m->flags & kPressRelease)) {
    if (!mask && !has_pattern(s)) {
      s.flags &= ~kInputHandedOff;
      return STATUS_OK;
    }
    const uint32_t b = keymap_lookup_buttons(m->flags, kPatternButtons);
    if (!drag_binding(m->flags, kPatternButtons)) return STATUS_OK;
    cursor(w, kCursorMove);
    int32_t p[2];
    message_point(w, m, p);
    in.pointer = {0, 0, 0, 0};
    in.last_point = {p[0], p[1], 0, 0};
    if (b == action_by_name("drag_zoom")) s.flags |= kMorphPressInside;
    else s.flags &= ~kMorphPressInside;
    s.flags |= kInputHandedOff;
    info_line(w);
    return STATUS_OK;
  }
  // Only a drag handed here at its press is applied. A release without one (a click on the Move
  // toggle, whose handler this is too) finds in the pointer the last point of another drag, not
  // an offset, and would move the selection by it.
  if (!(s.flags & kInputHandedOff)) return STATUS_OK;
  s.flags &= ~kInputHandedOff;
  info_line(w);
  return apply(w, false);
}

// A direct call: the picture is composed again with the present map and pattern offset. After
// a fill its region takes the pattern anew and the fill stays provisional, so that the map can
// still be inverted or smoothed. With the mask tool the sublayer as it is now is warped by the
// map, once, and kept as a finished warp (see morph_map_operation).
Status finish(PictureWindow* w) {
  PictureWindowState& s = w->state;
  MorphPointer& mp = w->morph_pointer;
  const bool mask = s.tool_page == kToolMask;
  const bool running = mp.floating_map.buffer != nullptr;
  // The pattern goes where the coverage mask marks the fill's region: only on the fill page, where
  // no other tool has drawn its own marks into the mask since.
  const bool fill = s.tool_page == kToolFill && has_pattern(s) && (s.flags & kMorphFillMade);
  if (mask ? !running && !(lit(w->panel.morph) && s.deformation_map) : !fill) return STATUS_OK;
  if (!map_hold(&s.work_map, s)) return STATUS_NO_MEMORY;
  if (!running) {
    if (const Status st = work_decode(w); st != STATUS_OK) return st;
    if (mask) {
      if (const Status st = source_take(w); st != STATUS_OK) return st;
    }
  }
  const uint32_t provisional = mask ? 0 : s.flags & kPictureFlagProvisionalEdit;
  s.flags |= kMorphCanvasChanged;
  if (mask) {
    operation_rect(w, lit(w->panel.morph));
  } else {
    // Only the fill's region takes the pattern.
    const Rect& r = s.pending_rect;
    s.dirty_rect = {std::max(r.x1, 0), std::max(r.y1, 0), std::min(r.x2, s.canvas_width), std::min(r.y2, s.canvas_height)};
  }
  compose_with_selection(w);
  if (mask && lit(w->panel.morph)) warp_keep(w);
  drag_done(w);
  s.flags |= provisional | kMorphFillMade;
  return STATUS_OK;
}

}  // namespace

int32_t pattern_offset_wrap(int32_t value, int32_t size) {
  if (size <= 0) return 0;
  if (value < 0) value += (-value / size + 1) * size;
  return value % size;
}

int32_t morph_subject(const PictureWindow* w, bool pressed, bool any_mode, bool* missing) {
  const TopBar& b = w->top;
  const PictureWindowState& s = w->state;
  const uint32_t modes[4] = {b.over_value.choice & 3, b.under_value.choice & 3, b.onion_value.choice & 3,
                             b.onion_value.choice & 3};
  const bool present[4] = {s.references[0].id != 0, s.references[1].id != 0, s.onion_before != 0, s.onion_after != 0};
  *missing = false;
  if (!b.plus_exist) return kMorphSubjectPattern;
  for (int32_t i = 0; i < kPlusButtons; ++i) {
    const ButtonGadget& t = b.plus[i];
    const bool on = (t.button_flags & BUTTON_ON) || (pressed && (t.gadget.flags & GADGET_PRESS_GRAB));
    if (!on || (!any_mode && modes[i] == 0)) continue;
    *missing = !present[i];
    return i + 1;
  }
  return kMorphSubjectPattern;
}

Status morph_pointer_event(MessageRecord* m, PictureWindow* w) {
  if (!m) return finish(w);
  if (m->code != MSG_MOTION && m->code != MSG_IDLE && m->code != MSG_GRAB) return STATUS_OK;
  bool missing = false;
  const int32_t subject = morph_subject(w, true, false, &missing);
  if (missing) return STATUS_OK;
  if (subject != kMorphSubjectPattern) return m->code == MSG_IDLE ? STATUS_OK : reference_event(m, w, subject);
  if (!paint(w)) {
    w->state.flags &= ~kInputRecordMove;
    return STATUS_OK;
  }
  return pattern_event(m, w);
}

int morph_pointer_callback(MessageRecord* m, GadgetRecord* g) {
  PictureWindow* w = g->window ? picture_window_of(reinterpret_cast<LevelWindow*>(g->window)) : nullptr;
  if (!w) return 0;
  const Status st = morph_pointer_event(m, w);
  if (st != STATUS_OK) return int(st);
  return w->morph_pointer.move_handler ? w->morph_pointer.move_handler(m, g) : 0;
}

void morph_pointer_toggle_event(MessageRecord* m, PictureWindow* w) {
  if (!m) return;
  if (m->code == MSG_GRAB && !(m->flags & kPressRelease)) {
    const uint32_t b = keymap_lookup_buttons(m->flags, kToggleButtons);
    if (!b || b != action_by_name("drag_only")) return;
  } else if (!(w->state.flags & (paint(w) ? kInputHandedOff : kInputRecordMove))) {
    return;
  }
  morph_pointer_event(m, w);
}

void morph_pointer_install(PictureWindow* w) {
  GadgetRecord& g = w->panel.move.gadget.gadget;
  if (g.handler == morph_pointer_callback) return;
  w->morph_pointer.move_handler = g.handler;
  g.handler = morph_pointer_callback;
}

Status morph_map_operation(PictureWindow* w, Status (*operation)(PictureWindowState*, void*, int32_t),
                           void* transfer, int32_t mode) {
  PictureWindowState& s = w->state;
  const MorphPointer& mp = w->morph_pointer;
  const bool left = mp.warped_map && mp.warped_map == s.deformation_map && mp.warped_width == s.canvas_width &&
                    mp.warped_height == s.canvas_height;
  const uint32_t lent = left ? kPictureFlagProvisionalEdit & ~s.flags : 0;
  s.flags |= lent;
  w->morph_pointer.map_lent = lent != 0;
  const Status status = operation(&s, transfer, mode);
  w->morph_pointer.map_lent = false;
  s.flags &= ~lent;
  return status;
}

void morph_pointer_free(PictureWindow* w) {
  w->morph_pointer.warped_map = nullptr;
  pixmap_release(&w->morph_pointer.floating_map);
  PictureWindowState& s = w->state;
  s.deformation_map = nullptr;
  pixmap_release(&s.deformation_pixels);
  pixmap_release(&s.deformation_scratch);
}
