// The side panel's status line: one short text telling what the control under use does, and the
// helpers that switch whole groups of panel gadgets off and recompute them around a re-layout.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "capture/deformation_map.h"
#include "capture/field_aspect_name.h"
#include "capture/sublayers.h"
#include "display/draw_target.h"
#include "foundation/text_string.h"
#include "foundation/text_format.h"
#include "gui/gadget_value.h"
#include "gui/window_paint.h"
#include "scene/object_store.h"
#include "windows/level/level_window.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/morph_pointer.h"
#include "windows/picture/panel_actions.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"
#include "windows/picture/model_sheet_view.h"

namespace {

// The panel's views: the model sheet view has a handler of its own.
bool is_view(const GadgetRecord* g) {
  return g->handler == view_gadget_handler || g->handler == model_sheet_view_handler;
}

constexpr uint32_t kTransparentWord = 0x0000FFFF;
constexpr uint32_t kNoRelayout = 0x400;  // the level window's flag that forbids a re-layout

struct Line {
  const char* format;
  FormatItem items[4];
  const char* text_arg;
  char aspect[kAspectNameSize];
  char number[24];  // the scale or skew of a transform
};

void ints(Line* l, const char* format, std::initializer_list<int32_t> values) {
  l->format = format;
  int32_t i = 0;
  for (int32_t v : values) l->items[i++] = format_int(v);
  l->items[i - 1].kind |= kFormatLast;
}

// The transform line of a mask or fill drag that moves or warps the selection or the fill
// pattern: the offset since the press and, about the pivot, the scale or skew that takes the
// press point to the pointer; false while no such drag runs.
bool transform_line(PictureWindow* w, Line* l) {
  PictureWindowState& s = w->state;
  bool missing = false;
  const bool subject = s.tool_page == kToolMask || s.pattern;
  if (!(s.flags & kInputHandedOff) || !subject || morph_subject(w, true, false, &missing) != kMorphSubjectPattern)
    return false;
  const PaintingInput& in = w->input;
  const int32_t kept[4] = {s.anchor_x, s.anchor_y, s.picture_offset_x, s.picture_offset_y};
  s.anchor_x = in.last_point.x;
  s.anchor_y = in.last_point.y;
  s.picture_offset_x = in.pointer.x;
  s.picture_offset_y = in.pointer.y;
  FormatItem value{};
  deformation_status_text(&s, &value, l->number);
  s.anchor_x = kept[0];
  s.anchor_y = kept[1];
  s.picture_offset_x = kept[2];
  s.picture_offset_y = kept[3];
  const StatusFormats& f = w->panel.formats;
  if (value.value != uint64_t(reinterpret_cast<uintptr_t>(l->number))) {
    ints(l, f.delta, {in.pointer.x, in.pointer.y});
    return true;
  }
  l->format = s.warp_mode == 1 ? f.delta_skew : f.delta_scale;
  l->items[0] = format_int(in.pointer.x);
  l->items[1] = format_int(in.pointer.y);
  l->items[2] = value;
  return true;
}

void colour_line(PictureWindow* w, Line* l) {
  const SidePanel* p = &w->panel;
  const int32_t slot = std::clamp(w->pen_page, 0, 4);
  const uint32_t word = w->state.colour_slots[slot];
  if (p->slot_palette[slot]) {
    ints(l, p->formats.palette, {int32_t((word >> 8) & 0xFF), int32_t(word & 0xFF), int32_t((word >> 16) & 0xFF)});
  } else if (word == kTransparentWord) {
    l->format = p->formats.transparent;
    l->items[0] = format_int(0, true);
  } else {
    ints(l, p->formats.rgba, {int32_t((word >> 16) & 0xFF), int32_t((word >> 8) & 0xFF), int32_t(word & 0xFF),
                              int32_t(word >> 24)});
  }
}

void position_line(PictureWindow* w, Line* l) {
  const SidePanel* p = &w->panel;
  const uint32_t flags = w->state.flags;
  // The painting input's own points: the pointer, and the press point a rectangle is dragged from.
  const CanvasPoint& last = w->input.last_point;
  const int32_t x = w->input.pointer.x, y = w->input.pointer.y;
  bool rectangle = false;
  if ((flags & kDisplayDragging) && !(flags & kDisplayDragHeld)) {
    const int32_t tool = w->state.tool_page;
    const bool moved = flags & kDisplayPointerMoved;
    if ((tool == kToolMask || tool == kToolFill) && moved) {
      if (transform_line(w, l)) return;
      rectangle = true;
    }
    else if (tool == kToolMask || tool == kToolOutline) rectangle = p->shape <= 1;
    else rectangle = tool == kToolFill || tool == kToolLine;
  }
  if (rectangle) ints(l, p->formats.rect, {x, y, x - last.x, y - last.y});
  else ints(l, p->formats.pos, {x, y});
}

bool dragged(const PanelSlider& s) {
  const uint64_t f = s.gadget.gadget.flags;
  return (f & GADGET_ACTIVE) && (f & GADGET_GRAB);
}

void choose(PictureWindow* w, Line* l) {
  const SidePanel* p = &w->panel;
  if (w->flip_item != 0) {
    const char* name = "?";
    if (auto* scene = static_cast<SceneRecord*>(w->state.scene)) {
      const ObjectSlot* slot = object_slot_find(scene, uint32_t(w->flip_item));
      if (slot && slot->node.name) name = slot->node.name;
    }
    l->format = p->formats.flip;
    l->items[0] = format_int(p->flip_offset);
    l->items[1] = format_text(name, true);
    return;
  }
  const bool tracking = (w->canvas_view.gadget.flags & kViewTracking) != 0;
  if (tracking) {
    if (w->state.tool_page == kToolPicker && (w->canvas_view.gadget.flags & kViewPicking)) colour_line(w, l);
    else position_line(w, l);
    return;
  }
  if (w->state.flags & kDisplayPointerMoved) {
    position_line(w, l);
    return;
  }
  // The model sheet pressed, or with the ramps one of the colour range toggles: the colour
  // under the pointer there.
  constexpr uint64_t kShownPressed = GADGET_ACTIVE | GADGET_GRAB;
  auto lit = [](const PanelButton& b) {
    return (b.gadget.gadget.flags & GADGET_ACTIVE) && (b.gadget.button_flags & BUTTON_ON);
  };
  if ((p->model_view.gadget.flags & kShownPressed) == kShownPressed ||
      (p->ramps_built && (lit(p->range1) || lit(p->range2)))) {
    colour_line(w, l);
    return;
  }
  const struct {
    const PanelSlider* slider;
    const char* format;
  } sliders[] = {{&p->patching, p->formats.patching},   {&p->underflow, p->formats.underflow},
                 {&p->tolerance, p->formats.tolerance}, {&p->pensize, p->formats.pensize},
                 {&p->unfocus, p->formats.unfocus},     {&p->pressure, p->formats.pressure}};
  for (const auto& s : sliders) {
    if (dragged(*s.slider)) {
      ints(l, s.format, {int32_t(s.slider->value.position)});
      return;
    }
  }
  // A palette colour chosen in the colour list, while the list holds the keys (its focus frame
  // shown). A palette that is only current (made current again by an undo, or a scope's palette
  // taken up for the picture) leaves the line to the picture's size.
  if (p->palette_list_source) {
    ListGadget& list = const_cast<ListGadget&>(p->colour_list.gadget);
    const uint32_t row = p->colour_list.value.choice;
    if ((list.gadget.flags & GADGET_ACTIVE) && (list.list_flags & LIST_FOCUS_FRAME) && row < list_row_count(&list)) {
      const char* name = p->palette_list_source[row];
      l->format = p->formats.palette_list;
      l->items[0] = format_int(w->state.palette_page);
      l->items[1] = format_int(int32_t(row));
      l->items[2] = format_text(name ? name : "", true);
      return;
    }
  }
  // The size of the picture on the canvas; before the canvas exists, the size it will have.
  const PictureWindowState& state = w->state;
  const bool canvas = state.canvas_map.buffer && state.canvas_width > 0 && state.canvas_height > 0;
  l->format = p->formats.resolution;
  l->items[0] = format_int(canvas ? state.canvas_width : state.picture_width);
  l->items[1] = format_int(canvas ? state.canvas_height : state.picture_height);
  l->items[2] = format_text(field_aspect_name(uint32_t(w->canvas_view.device.aspect), l->aspect, nullptr), true);
}

int32_t text_width(PictureWindow* w) {
  LabelGadget& label = w->panel.status.gadget;
  if (!label.gadget.window) return 0;
  DrawStackEntry entry;
  draw_push(&entry, &label.gadget.window->target);
  draw_set_font(label.font_code);
  Rect r{};
  value_texts_extent(&w->panel.status.value, &r);
  draw_pop();
  return r.x2 - r.x1;
}

// The line cut at its end, a whole character at a time, until it fits the label placed: a label
// draws a longer text past its edges, over the canvas, where nothing clears it again. A line cut
// for a narrower label is taken whole again first, so that a wider label shows more of it.
void status_fit(PictureWindow* w) {
  SidePanel* p = &w->panel;
  LabelGadget& label = p->status.gadget;
  const Rect& r = label.gadget.box.rect;
  if (!(label.gadget.flags & GADGET_VISIBLE) || r.x2 <= r.x1) return;
  const size_t shown = std::strlen(w->status_text);
  if (p->status_whole[0] && std::strncmp(w->status_text, p->status_whole, shown) == 0)
    std::memcpy(w->status_text, p->status_whole, std::strlen(p->status_whole) + 1);
  const int32_t room = r.x2 - r.x1 - 2 * label.hmargin;
  uint32_t n = text_length(w->status_text);
  while (n > 0 && text_width(w) > room) {
    n = text_prev_char(w->status_text, n);
    w->status_text[n] = 0;
  }
}

}  // namespace

void panel_gadget_refresh(GadgetRecord* g) {
  if (!(g->flags & GADGET_ACTIVE)) return;
  if (is_view(g)) view_layout(reinterpret_cast<FramebufferView*>(g));
  else if (g->handler == label_handler) label_update(static_cast<LabelGadget*>(g->owner));
  else if (g->handler == scroller_handler) scroller_update(reinterpret_cast<ScrollerGadget*>(g));
  else if (g->handler == input_handler) input_update(reinterpret_cast<InputGadget*>(g));
  else if (g->handler == control_handler) control_update(reinterpret_cast<CheckBoxGadget*>(g));
  else if (g->handler == list_handler) list_update(reinterpret_cast<ListGadget*>(g));
  else if (g->handler == sizer_handler) sizer_update(reinterpret_cast<SizerGadget*>(g));
  else button_update(reinterpret_cast<ButtonGadget*>(g));
}

namespace {

void gadget_off(GadgetRecord* g) {
  if (is_view(g)) view_clear_shown(reinterpret_cast<FramebufferView*>(g));
  g->flags &= ~(GADGET_ACTIVE | GADGET_VISIBLE);
  // A list hidden takes its scroll bars away with it.
  if (g->handler == list_handler) list_disable(reinterpret_cast<ListGadget*>(g));
}

}  // namespace

void picture_info_text(PictureWindow* w, char* out, uint32_t capacity) {
  Line line{};
  choose(w, &line);
  if (text_format(line.format, line.items, out, capacity, 0) == STATUS_OK) return;
  // A line cut at the capacity ends before a character it could not hold whole.
  uint32_t n = uint32_t(std::strlen(out)), start = n;
  while (start > 0 && (uint8_t(out[start - 1]) & 0xC0) == 0x80) --start;
  if (start > 0 && uint8_t(out[start - 1]) >= 0xC0) {
    const uint8_t lead = uint8_t(out[start - 1]);
    const uint32_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (n - (start - 1) < length) out[start - 1] = 0;
  }
}

void picture_info_line(PictureWindow* w) {
  SidePanel* p = &w->panel;
  if (!p->attached) return;
  picture_info_text(w, p->status_whole, kStatusTextBytes);
  std::memcpy(w->status_text, p->status_whole, std::strlen(p->status_whole) + 1);
  GadgetRecord& g = p->status.gadget.gadget;
  const int32_t needed = text_width(w) + 2 * p->status.gadget.hmargin;
  if (needed > p->status_min_width) {
    p->status_min_width = needed;
    g.box.min_width = needed;
    if (!(g.flags & GADGET_VISIBLE)) return;
    if (panel_status_widen(w)) return;
    LevelWindow* l = w->level;
    panel_gadgets_disable(w, 0);
    if (!(l->window.flags & kNoRelayout)) picture_panel_layout(l, 0);
    panel_gadgets_update(w, 0);
    if (l->window.flags & WINDOW_OPEN) window_redraw_rect(&l->window, &w->side_area);
  } else if (g.flags & GADGET_VISIBLE) {
    status_fit(w);
    label_update(&p->status.gadget);
  }
}

int32_t panel_colour_gadgets(PictureWindow* w, GadgetRecord** out, int32_t capacity) {
  SidePanel* p = &w->panel;
  int32_t n = 0;
  auto add = [&](GadgetRecord* g) {
    if (n < capacity) out[n++] = g;
  };
  for (int32_t i = 0; i < kColourRows; ++i) {
    add(&p->colour_labels[i].gadget.gadget);
    add(&p->colour_sliders[i].gadget.gadget);
    if (i < kColourInputs) add(&p->colour_inputs[i].gadget.gadget);
  }
  for (PanelLabel* l : {&p->palette_name_label, &p->entry_label, &p->id_label, &p->draw_on_label, &p->usage_label})
    add(&l->gadget.gadget);
  for (PanelButton* b : {&p->new_palette, &p->unify_palette, &p->load_palette, &p->set_palette, &p->update_entry,
                         &p->rename, &p->remove, &p->save_palette, &p->new_entry, &p->sub_change,
                         &p->sub_duplicate, &p->draw_on, &p->usage})
    add(&b->gadget.gadget);
  add(&p->entry_name.gadget.gadget);
  add(&p->palette_code.gadget.gadget);
  add(&p->sublayer_opacity.gadget.gadget);
  add(&p->linear.gadget.gadget);
  add(&p->coupling.gadget.gadget);
  add(&p->model_view.gadget);
  if (p->ramps_built)
    for (PanelButton& r : p->ramps) add(&r.gadget.gadget);
  return n;
}

int32_t panel_all_gadgets(PictureWindow* w, GadgetRecord** out, int32_t capacity) {
  SidePanel* p = &w->panel;
  int32_t n = panel_colour_gadgets(w, out, capacity);
  auto add = [&](GadgetRecord* g) {
    if (n < capacity) out[n++] = g;
  };
  for (PanelButton& b : p->pens) add(&b.gadget.gadget);
  add(&p->target_label.gadget.gadget);
  add(&p->target.gadget.gadget);
  for (GadgetRecord* g : {&p->model_sheet.gadget.gadget, &p->model_path.gadget.gadget, &p->model_file.gadget.gadget,
                          &p->palette_colours.gadget.gadget, &p->tracker.gadget.gadget, &p->shadow.gadget.gadget,
                          &p->backlight_label.gadget.gadget, &p->backlight.gadget.gadget, &p->capture.gadget.gadget,
                          &p->create.gadget.gadget, &p->undo.gadget.gadget, &p->sublayer_label.gadget.gadget,
                          &p->sublayer.gadget.gadget})
    add(g);
  add(&p->status.gadget.gadget);
  for (PanelButton& b : p->tools) add(&b.gadget.gadget);
  for (PanelButton& b : p->presets) add(&b.gadget.gadget);
  for (GadgetRecord* g : {&p->entry_list.gadget.gadget, &p->short_list.gadget.gadget, &p->split_sizer.gadget.gadget,
                          &p->width_sizer.gadget.gadget, &p->colour_list.gadget.gadget})
    add(g);
  for (int32_t tool = kToolMask; tool <= kToolPicker; ++tool) {
    GadgetRecord* options[48];
    const int32_t k = panel_tool_gadgets(w, tool, options, 48);
    for (int32_t i = 0; i < k; ++i) {
      if (std::find(out, out + n, options[i]) == out + n) add(options[i]);
    }
  }
  return n;
}

int32_t panel_tool_gadgets(PictureWindow* w, int32_t tool, GadgetRecord** out, int32_t capacity) {
  SidePanel* p = &w->panel;
  int32_t n = 0;
  auto add = [&](std::initializer_list<GadgetRecord*> gadgets) {
    for (GadgetRecord* g : gadgets)
      if (n < capacity) out[n++] = g;
  };
  auto smoothing = [&] { add({&p->smoothing_label.gadget.gadget, &p->smoothing.gadget.gadget}); };
  auto pen_group = [&] {
    add({&p->pensize_label.gadget.gadget, &p->pensize.gadget.gadget, &p->use_range.gadget.gadget,
         &p->clone_pattern.gadget.gadget, &p->pressure_label.gadget.gadget, &p->pressure.gadget.gadget,
         &p->penmode_label.gadget.gadget, &p->pen_shape.gadget.gadget, &p->pen_mode.gadget.gadget});
  };
  switch (tool) {
    case kToolMask:
      add({&p->outline_label.gadget.gadget, &p->outline_shape.gadget.gadget, &p->move.gadget.gadget,
           &p->morph.gadget.gadget, &p->constrain.gadget.gadget, &p->action_label.gadget.gadget,
           &p->action.gadget.gadget, &p->unfocus_label.gadget.gadget, &p->unfocus.gadget.gadget,
           &p->hard_edge.gadget.gadget, &p->select.gadget.gadget, &p->region_fill.gadget.gadget,
           &p->invert.gadget.gadget, &p->deselect.gadget.gadget});
      smoothing();
      add({&p->floating.gadget.gadget});
      break;
    case kToolFill:
      add({&p->pattern.gadget.gadget, &p->pattern_get.gadget.gadget, &p->move.gadget.gadget, &p->morph.gadget.gadget,
           &p->constrain.gadget.gadget, &p->recolor.gadget.gadget, &p->closure.gadget.gadget,
           &p->step_palette.gadget.gadget, &p->healer.gadget.gadget, &p->healer_menu.gadget.gadget,
           &p->fill_whole.gadget.gadget, &p->repeat.gadget.gadget, &p->patching_label.gadget.gadget,
           &p->patching.gadget.gadget, &p->underflow_label.gadget.gadget, &p->underflow.gadget.gadget,
           &p->tolerance_label.gadget.gadget, &p->tolerance.gadget.gadget, &p->splines_label.gadget.gadget,
           &p->spline_delete.gadget.gadget, &p->spline_clear.gadget.gadget, &p->spline_load.gadget.gadget,
           &p->spline_save.gadget.gadget, &p->spline_operation_label.gadget.gadget,
           &p->spline_operation.gadget.gadget, &p->straighten.gadget.gadget, &p->to_point.gadget.gadget,
           &p->fast_preview.gadget.gadget, &p->spline_weight_label.gadget.gadget, &p->spline_weight.gadget.gadget,
           &p->spline_weight_input.gadget.gadget});
      break;
    case kToolDraw:
      add({&p->opacity.gadget.gadget, &p->thickness.gadget.gadget, &p->pressure_check.gadget.gadget,
           &p->to_edges.gadget.gadget});
      smoothing();
      pen_group();
      break;
    case kToolLine:
      add({&p->opacity.gadget.gadget, &p->thickness.gadget.gadget, &p->gradient.gadget.gadget,
           &p->gradient_menu.gadget.gadget, &p->constrain.gadget.gadget});
      pen_group();
      break;
    case kToolOutline:
      add({&p->filled.gadget.gadget, &p->trace.gadget.gadget, &p->outline_label.gadget.gadget,
           &p->outline_shape.gadget.gadget, &p->whole.gadget.gadget});
      if (p->shader_exists) add({&p->shader.gadget.gadget});
      smoothing();
      pen_group();
      break;
    case kToolPicker:
      add({&p->palette_setup.gadget.gadget, &p->setup_menu.gadget.gadget, &p->range1.gadget.gadget,
           &p->range2.gadget.gadget, &p->get_range.gadget.gadget, &p->mirror_range.gadget.gadget,
           &p->load_range.gadget.gadget, &p->save_range.gadget.gadget});
      break;
    default:
      break;
  }
  return n;
}

void panel_gadgets_disable(PictureWindow* w, int32_t colour_only) {
  if (!w->panel.attached) return;
  picture_panel_colour_disable(w);
  if (colour_only) return;
  GadgetRecord* all[kPanelGadgetMax];
  const int32_t n = panel_all_gadgets(w, all, kPanelGadgetMax);
  for (int32_t i = 0; i < n; ++i) gadget_off(all[i]);
  panel_tool_gadgets_disable(w);
}

void panel_tool_gadgets_disable(PictureWindow* w) {
  for (int32_t tool = kToolMask; tool <= kToolPicker; ++tool) {
    GadgetRecord* options[48];
    const int32_t n = panel_tool_gadgets(w, tool, options, 48);
    for (int32_t i = 0; i < n; ++i) gadget_off(options[i]);
  }
}

namespace {

bool areas_hold(const PanelAreas& a, const PanelAreas& need, int32_t status) {
  return a.P >= need.P && a.C >= need.C && a.T >= std::max(need.T, status);
}

// Whether the side area is to widen: for a status line that outgrew the tool area, or, once a
// build, for areas too narrow for their texts.
bool widen_wanted(PictureWindow* w, const PanelAreas& need, int32_t status) {
  SidePanel* p = &w->panel;
  const bool status_short = p->status_min_width > p->widened_for && p->tool_width < status;
  const PanelAreas now{p->panel_width, p->column_width, p->strip_width, p->tool_width};
  return status_short || (!p->widened_for_texts && !areas_hold(now, need, 0));
}

}  // namespace

bool panel_status_widen(PictureWindow* w) {
  SidePanel* p = &w->panel;
  LevelWindow* l = w->level;
  p->widen_pending = false;
  const int32_t status = p->status_min_width + 2 * l->gap;
  const PanelAreas need = panel_text_widths(w);
  if (p->tool_width <= 0 || !widen_wanted(w, need, status) || w->paint_panel_extent < 0 ||
      (l->window.flags & kNoRelayout))
    return false;
  p->widened_for = std::max(p->widened_for, p->status_min_width);
  const bool texts_widened = p->widened_for_texts;
  p->widened_for_texts = true;
  // The side area grows by the least that gives every area its texts and the tool area the
  // status line's width.
  const int32_t side = w->side_area.x2 - w->side_area.x1, H = w->side_area.y2 - w->side_area.y1;
  const int32_t most = side + 4 * std::max({status, need.P, need.C, need.T});
  int32_t wider = side;
  if (!texts_widened)
    while (wider < most && !areas_hold(panel_area_widths(w, wider, wider, H), need, 0)) ++wider;
  // The status line takes at most half of the canvas that the texts leave: a longer line (a long
  // palette entry or item name) is cut to its label instead.
  const int32_t shared = w->canvas_view.gadget.box.rect.x2 - w->side_area.x1;
  const int32_t status_most = std::min(most, wider + std::max(shared - wider, 0) / 2);
  while (wider < status_most && !areas_hold(panel_area_widths(w, wider, wider, H), need, status)) ++wider;
  if (wider == side) return false;
  w->paint_panel_extent += wider - side;
  level_window_layout(l);
  return true;
}

void panel_gadgets_update(PictureWindow* w, int32_t status_only) {
  SidePanel* p = &w->panel;
  if (!p->attached) return;
  const GadgetRecord& status = p->status.gadget.gadget;
  const bool status_short = (status.flags & GADGET_VISIBLE) && p->status_min_width > p->widened_for &&
                            status.box.rect.x2 - status.box.rect.x1 < p->status_min_width;
  if (status_short || (!p->widened_for_texts && p->tool_width > 0 &&
                       widen_wanted(w, panel_text_widths(w), p->status_min_width + 2 * w->level->gap))) {
    p->widen_pending = true;
    level_window_poll_start(w->level);
  }
  if (status_only) {
    GadgetRecord& g = p->status.gadget.gadget;
    if (w->level->window.flags & WINDOW_OPEN) window_redraw_rect(&w->level->window, &g.box.rect);
    return;
  }
  status_fit(w);
  GadgetRecord* all[kPanelGadgetMax];
  const int32_t n = panel_all_gadgets(w, all, kPanelGadgetMax);
  for (int32_t i = 0; i < n; ++i) panel_gadget_refresh(all[i]);
  panel_tool_gadgets_update(w);
}

void panel_tool_gadgets_update(PictureWindow* w) {
  GadgetRecord* options[48];
  const int32_t n = panel_tool_gadgets(w, w->state.tool_page, options, 48);
  for (int32_t i = 0; i < n; ++i) panel_gadget_refresh(options[i]);
}

void tool_options_refresh(PictureWindow* w) {
  panel_tool_gadgets_disable(w);
  picture_tool_options_layout(w);
  panel_tool_gadgets_update(w);
  picture_panel_pen_options_dim(w, 1);
  picture_info_line(w);
  if (w->level->window.flags & WINDOW_OPEN) window_redraw_rect(&w->level->window, &w->panel.tool_area_box.rect);
}

void tool_page_switch(PictureWindow* w, int32_t page, int32_t quiet) {
  if (page <= kToolNone || page > kToolPicker) page = kToolPicker;
  if (page == w->state.tool_page) return;
  SidePanel* p = &w->panel;
  const uint32_t code = kPanelToolMask + uint32_t(page - 1);
  for (PanelButton& t : p->tools) {
    const bool on = t.value.value == code;
    const bool was = (t.gadget.button_flags & BUTTON_ON) != 0;
    t.gadget.button_flags = on ? t.gadget.button_flags | BUTTON_ON : t.gadget.button_flags & ~BUTTON_ON;
    t.value.choice = on ? 1 : 0;
    if (!quiet && was != on && p->attached && (t.gadget.gadget.flags & GADGET_ACTIVE)) notify_activate(&t.gadget.gadget);
  }
  w->state.tool_page = page;
  // The other tools draw into the coverage mask, which then no longer holds the last fill's
  // region: the next fill builds its mask again. (The Record variant's crop mode shares the bit.)
  if (w->picture_window_variant == kVariantPaint) w->state.flags &= ~kPictureFlagFillMaskValid;
  if (!p->attached) return;
  // A quiet switch (the window opening on its drawing state, a whole state applied) redraws
  // nothing, yet the panel still greys the options the page has no use for.
  if (quiet) picture_panel_pen_options_dim(w, 0);
  else tool_options_refresh(w);
}

int panel_gadget_event(PictureWindow* w, uint32_t code) {
  SidePanel* p = &w->panel;
  if (!p->attached) return 0;
  if (panel_list_event(w, code)) return 1;
  if (code == kPanelSublayer) {
    draw_layer_select(&w->state, int32_t(p->sublayer.value.choice));
    return 1;
  }
  // The pen's size, stamp pressure and shape: every stroke from now on is drawn with them.
  if (code == kPanelPenSize) {
    w->state.pen_size = int32_t(p->pensize.value.position);
    picture_info_line(w);
    return 1;
  }
  if (code == kPanelPressure) {
    w->state.pen_pressure = int32_t(p->pressure.value.position);
    pressure_slider_look(w, 1);
    picture_info_line(w);
    return 1;
  }
  if (code == kPanelPenShape) {
    const int32_t shape = pen_shape_of_entry(p->pen_shape.value.choice);
    if (shape != w->state.pen_shape) {
      w->state.pen_shape = uint8_t(shape);
      p->pen_shape.gadget.gadget.tip_text = 9729 + 2 * uint32_t(shape);
    }
    return 1;
  }
  for (PanelButton& t : p->tools) {
    if (t.value.value != code) continue;
    const int32_t tool = int32_t(code) - int32_t(kPanelToolMask) + 1;
    // A tab does what its tool's key does. A click on the lit tab leaves its tool in use: the
    // toggle it flipped is lit again.
    tool_choose(w, tool);
    if (!(t.gadget.button_flags & BUTTON_ON)) {
      t.gadget.button_flags |= BUTTON_ON;
      t.value.choice = 1;
      if (p->attached && (t.gadget.gadget.flags & GADGET_ACTIVE)) notify_activate(&t.gadget.gadget);
    }
    return 1;
  }
  return 0;
}
