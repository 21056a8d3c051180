// Placing the side panel: the content area split into the colour section, the slot column, the
// preset strip and the tool area, each filled with rows from the top while they fit. A gadget is
// shown only when its row fits; the callers switch the panel off before a pass.
#include <algorithm>
#include <iterator>

#include "gui/gadget_measure.h"
#include "gui/window_paint.h"
#include "windows/level/level_window.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr uint64_t kJoinedRight = 0x8000, kJoinedLeft = 0x2000;
constexpr int32_t kRowMax = 8;

struct Row {
  GadgetRecord* g[kRowMax];
  int32_t n;
};

// One area's flow: its box, its origin in the window, its gaps and the running height.
struct Flow {
  LayoutBox* area;
  int32_t x0, y0, width, gx, gy, limit, running;
  bool ended;
};

void chain(const Row& r) {
  for (int32_t i = 0; i < r.n; ++i) r.g[i]->box.next = i + 1 < r.n ? &r.g[i + 1]->box : nullptr;
}

void show(const Row& r) {
  for (int32_t i = 0; i < r.n; ++i) r.g[i]->flags |= GADGET_VISIBLE | GADGET_ACTIVE;
}

// Flows the row in the area at its top; answers the used height.
int32_t flow(Flow& f, const Row& r, uint32_t align) {
  chain(r);
  f.area->child = &r.g[0]->box;
  f.area->min_width = f.width;
  const int32_t line = boxes_max_height(&r.g[0]->box, r.n);
  layout_flow(f.area, align, line, f.gx, f.gy);
  return f.area->rect.y2;
}

// Moves a flowed row to the running height and shows it; false (and the area ends) when a
// checked row does not fit.
bool accept(Flow& f, const Row& r, int32_t used, bool check) {
  if (f.ended || (check && f.running + used > f.limit)) {
    f.ended = f.ended || check;
    return false;
  }
  boxes_move(&r.g[0]->box, f.x0, f.y0 + f.running, r.n);
  show(r);
  f.running += used - f.gy;
  return true;
}

bool place(Flow& f, const Row& r, uint32_t align, bool check = true) {
  if (f.ended) return false;
  return accept(f, r, flow(f, r, align), check);
}

// A label and its control on one line: the label stands at most the spacing before the control.
void label_align(GadgetRecord* label, int32_t natural, const GadgetRecord* control, int32_t spacing) {
  if (label->box.rect.y1 != control->box.rect.y1) return;
  const int32_t k = control->box.rect.x1 - label->box.rect.x1 - natural;
  if (k <= 0) return;
  label->box.rect.x2 = control->box.rect.x1 - std::min(k, spacing);
  label->box.rect.x1 = label->box.rect.x2 - natural;
}

void join(GadgetRecord* left, GadgetRecord* right, int32_t gx) {
  if (left->box.rect.y1 != right->box.rect.y1) {
    left->flags &= ~kJoinedRight;
    right->flags &= ~kJoinedLeft;
    return;
  }
  left->box.rect.x2 += gx / 2;
  right->box.rect.x1 = left->box.rect.x2;
  left->flags |= kJoinedRight;
  right->flags |= kJoinedLeft;
}

void move_x(GadgetRecord* g, int32_t x1) {
  const int32_t width = g->box.rect.x2 - g->box.rect.x1;
  g->box.rect.x1 = x1;
  g->box.rect.x2 = x1 + width;
}

int32_t spacing_of(const PictureWindow* w) { return std::max(w->level->gap, 4); }

GadgetRecord* G(PanelLabel& l) { return &l.gadget.gadget; }
GadgetRecord* G(PanelSlider& s) { return &s.gadget.gadget; }
GadgetRecord* G(PanelNumber& n) { return &n.gadget.gadget; }
GadgetRecord* G(PanelButton& b) { return &b.gadget.gadget; }
GadgetRecord* G(PanelCheck& c) { return &c.gadget.gadget; }
GadgetRecord* G(PanelText& t) { return &t.gadget.gadget; }

void colour_page(PictureWindow* w, int32_t x0, int32_t y0, int32_t P, int32_t H) {
  SidePanel* p = &w->panel;
  const int32_t gx = w->level->gap, gy = w->level->gap_scaled, sp = spacing_of(w);
  Flow f{&p->panel_box, x0, y0, P, gx, gy, H - gy, 0, false};
  const int32_t slider_width =
      std::max(G(p->colour_sliders[0])->box.min_width,
               P - G(p->colour_labels[0])->box.natural - G(p->colour_inputs[0])->box.natural - 4 * gx);
  for (int32_t i = 0; i < kColourRows; ++i) {
    G(p->colour_sliders[i])->box.natural = slider_width;
    Row r{{G(p->colour_labels[i]), G(p->colour_sliders[i])}, 2};
    if (i < kColourInputs) r.g[r.n++] = G(p->colour_inputs[i]);
    place(f, r, LAYOUT_ALIGN_START, false);
    label_align(G(p->colour_labels[i]), p->natural_widths[i], G(p->colour_sliders[i]), sp);
  }
  int32_t lowest = 0;
  for (int32_t i = 0; i < kColourRows; ++i) {
    GadgetRecord* row[] = {G(p->colour_labels[i]), G(p->colour_sliders[i]),
                           i < kColourInputs ? G(p->colour_inputs[i]) : G(p->colour_sliders[i])};
    for (GadgetRecord* g : row) {
      g->box.rect.y2 = std::min(g->box.rect.y2, y0 + f.limit);
      lowest = std::max(lowest, g->box.rect.y2);
    }
  }
  const int32_t spare = std::max(y0 + f.limit - lowest, 0);
  for (int32_t i = 1; i < kColourRows; ++i) {
    const int32_t dy = i < 4 ? spare / 2 : spare;
    for (GadgetRecord* g : {G(p->colour_labels[i]), G(p->colour_sliders[i])}) boxes_move(&g->box, 0, dy, 1);
    if (i < kColourInputs) boxes_move(&G(p->colour_inputs[i])->box, 0, dy, 1);
  }
}

void slot_column(PictureWindow* w, int32_t x0, int32_t y0, int32_t C, int32_t H) {
  SidePanel* p = &w->panel;
  const int32_t gx = w->level->gap, gy = w->level->gap_scaled, sp = spacing_of(w);
  const int32_t right = x0 + C - gx;
  Flow f{&p->slot_column_box, x0, y0, C, gx, gy, H, 0, false};
  // The capture row stands at the bottom; the rows above keep clear of it.
  const Row capture{{G(p->capture), G(p->create), G(p->undo)}, 3};
  const int32_t capture_used = flow(f, capture, LAYOUT_ALIGN_START);
  f.limit = H - capture_used + gy;
  Row r{{G(p->pens[0]), G(p->pens[1]), G(p->pens[2]), G(p->pens[3]), G(p->target_label), G(p->target)}, 6};
  if (!place(f, r, LAYOUT_ALIGN_START)) return;
  GadgetRecord *label = G(p->target_label), *target = G(p->target);
  const bool pair = label->box.rect.y1 == target->box.rect.y1;
  if (pair) {
    const int32_t dx = right - target->box.rect.x2;
    boxes_move(&label->box, dx, 0, 1);
    boxes_move(&target->box, dx, 0, 1);
    label_align(label, p->target_label.natural, target, sp);
  }
  GadgetRecord* first = G(p->pens[0]);
  GadgetRecord* last = G(p->pens[3]);
  if (first->box.rect.y1 == last->box.rect.y1) {
    // The slots keep clear of the label standing on their line, with its control or without.
    const bool beside = label->box.rect.y1 == first->box.rect.y1;
    const int32_t end = (beside ? label->box.rect.x1 : x0 + C) - gx;
    const int32_t used = last->box.rect.x2 - first->box.rect.x1;
    const int32_t dx = x0 + (end - x0 - used) / 2 - first->box.rect.x1;
    boxes_move(&first->box, dx, 0, kPenSlots);
  }

  const Row model{{G(p->model_sheet), G(p->model_path), G(p->model_file)}, 3};
  if (place(f, model, LAYOUT_ALIGN_START)) {
    GadgetRecord *path = G(p->model_path), *file = G(p->model_file);
    move_x(file, right - (file->box.rect.x2 - file->box.rect.x1));
    if (path->box.rect.y1 == file->box.rect.y1) {
      const int32_t width = file->box.rect.x2 - file->box.rect.x1;
      move_x(file, path->box.rect.x1);
      path->box.rect.x1 = file->box.rect.x1 + width;
      path->box.rect.x2 = right;
      join(file, path, gx);
    } else {
      path->box.rect.x2 = right;
    }
  }
  const Row colours{{G(p->palette_colours), G(p->tracker)}, 2};
  if (place(f, colours, LAYOUT_ALIGN_START)) {
    GadgetRecord* tracker = G(p->tracker);
    if (tracker->box.rect.y1 == G(p->palette_colours)->box.rect.y1)
      move_x(tracker, right - (tracker->box.rect.x2 - tracker->box.rect.x1));
  }
  const Row shadow{{G(p->shadow), G(p->backlight)}, 2};
  if (place(f, shadow, LAYOUT_ALIGN_START)) {
    GadgetRecord *check = G(p->shadow), *slider = G(p->backlight), *back = G(p->backlight_label);
    const bool same = check->box.rect.y1 == slider->box.rect.y1;
    if (same) boxes_move(&slider->box, (right - slider->box.rect.x2) / 2, 0, 1);
    slider->box.rect.x2 = right;
    const int32_t start = same ? check->box.rect.x2 + back->box.natural / 2 : slider->box.rect.x1;
    // The label takes the slider's left edge, drawn back so that the slider keeps its minimum
    // width, and never over the check box.
    const int32_t at = std::min(slider->box.rect.x1, right - slider->box.min_width - sp - back->box.min_width);
    const int32_t floor = same ? check->box.rect.x2 + gx : x0 + gx;
    if (right - slider->box.natural - back->box.natural - start > 0 && at >= floor) {
      back->box.rect = Rect{at, slider->box.rect.y1, at + back->box.min_width, slider->box.rect.y2};
      slider->box.rect.x1 = back->box.rect.x2 + sp;
      back->flags |= GADGET_VISIBLE | GADGET_ACTIVE;
    }
  }
  f.ended = false;
  f.limit = H;
  flow(f, capture, LAYOUT_ALIGN_START);
  if (f.running <= H - capture_used) {
    f.running = H - capture_used;
    accept(f, capture, capture_used, true);
    move_x(G(p->undo), right - (G(p->undo)->box.rect.x2 - G(p->undo)->box.rect.x1));
  }
}

void preset_strip(PictureWindow* w, int32_t x0, int32_t y0, int32_t S, int32_t H) {
  SidePanel* p = &w->panel;
  if (S <= 0) return;
  const int32_t gx = w->level->gap, gy = w->level->gap_scaled;
  Row r{{}, kPresets};
  for (int32_t i = 0; i < kPresets; ++i) {
    r.g[i] = G(p->presets[i]);
    r.g[i]->flags &= ~(kJoinedRight | kJoinedLeft);
  }
  chain(r);
  LayoutBox* strip = &p->preset_strip_box;
  strip->child = &r.g[0]->box;
  strip->min_width = S;
  strip->min_height = H - 2 * gy;
  layout_flow(strip, LAYOUT_COLUMNS | LAYOUT_ALIGN_CENTRE, boxes_max_width(&r.g[0]->box, kPresets), gx, 0);
  boxes_clip_right(&r.g[0]->box, S - gx, kPresets);
  const int32_t width = r.g[0]->box.rect.x2 - r.g[0]->box.rect.x1;
  boxes_move(&r.g[0]->box, x0 + (S - width) / 2 - r.g[0]->box.rect.x1, y0 + gy, kPresets);
  show(r);
}

// The rows of a tool's options, top to bottom, with their alignment.
struct OptionRow {
  Row row;
  uint32_t align;
};

int32_t tool_rows(PictureWindow* w, int32_t tool, OptionRow* out) {
  SidePanel* p = &w->panel;
  int32_t n = 0;
  auto add = [&](uint32_t align, std::initializer_list<GadgetRecord*> gadgets) {
    OptionRow& r = out[n++];
    r.align = align;
    r.row.n = 0;
    for (GadgetRecord* g : gadgets) r.row.g[r.row.n++] = g;
  };
  switch (tool) {
    case kToolMask:
      add(LAYOUT_ALIGN_CENTRE, {G(p->outline_label), G(p->outline_shape)});
      add(LAYOUT_ALIGN_SPREAD, {G(p->unfocus_label), G(p->unfocus), G(p->hard_edge)});
      add(LAYOUT_ALIGN_START, {G(p->select), G(p->region_fill), G(p->invert), G(p->deselect),
                               G(p->smoothing_label), G(p->smoothing)});
      break;
    case kToolFill:
      add(LAYOUT_ALIGN_SPREAD, {G(p->recolor)});
      add(LAYOUT_ALIGN_START, {G(p->patching_label), G(p->patching)});
      add(LAYOUT_ALIGN_START, {G(p->underflow_label), G(p->underflow)});
      add(LAYOUT_ALIGN_START, {G(p->tolerance_label), G(p->tolerance)});
      break;
    case kToolDraw:
    case kToolLine:
      add(LAYOUT_ALIGN_SPREAD, {G(p->opacity), G(p->thickness)});
      break;
    case kToolOutline:
      add(LAYOUT_ALIGN_SPREAD, {G(p->filled), G(p->trace)});
      add(LAYOUT_ALIGN_CENTRE, {G(p->outline_label), G(p->outline_shape)});
      break;
    case kToolPicker:
      add(LAYOUT_ALIGN_END, {G(p->get_range), G(p->mirror_range)});
      break;
    default:
      break;
  }
  return n;
}

void slider_end(GadgetRecord* slider, int32_t right) {
  slider->box.rect.x2 = std::min(right, slider->box.rect.x1 + 8 * slider->box.natural);
}

void row_label_align(PictureWindow* w, const Row& r) {
  SidePanel* p = &w->panel;
  const int32_t sp = spacing_of(w);
  PanelLabel* labels[] = {&p->outline_label, &p->unfocus_label, &p->patching_label, &p->underflow_label,
                          &p->tolerance_label, &p->pensize_label, &p->pressure_label, &p->smoothing_label};
  for (int32_t i = 0; i + 1 < r.n; ++i) {
    for (PanelLabel* l : labels) {
      if (r.g[i] == G(*l)) label_align(r.g[i], l->natural, r.g[i + 1], sp);
    }
  }
}

// The area boxes take back their rects after the flows used them.
void areas_restore(SidePanel* p) {
  LayoutBox* boxes[] = {&p->panel_box, &p->slot_column_box, &p->preset_strip_box, &p->tool_area_box};
  for (int32_t i = 0; i < 4; ++i) boxes[i]->rect = p->area_rects[i];
}

}  // namespace

PanelAreas panel_area_widths(const PictureWindow* w, int32_t W, int32_t U, int32_t H) {
  const SidePanel* p = &w->panel;
  const int32_t gx = w->level->gap;
  PanelAreas a{};
  const LayoutBox& input = p->colour_inputs[0].gadget.gadget.box;
  const LayoutBox& label = p->colour_labels[0].gadget.gadget.box;
  const LayoutBox& slider = p->colour_sliders[0].gadget.gadget.box;
  a.P = std::min(U / 4, input.natural + label.natural + U / 32 + gui_unscale(H) / 2);
  // Below the narrowest Alpha row the colour section is left out.
  if (a.P < label.min_width + slider.min_width + input.min_width + 4 * gx) a.P = 0;
  const int32_t R = W - gx;
  a.C = (R - a.P) >> 1;
  const int32_t full = p->presets[0].gadget.gadget.box.min_width + 2 * gx;
  if (full <= R / 8) {
    a.S = std::min(2 * gx + R / 16, full);
    if (4 * a.S < a.C) a.C -= a.S;
    else a.S = 0;
  }
  a.T = R - a.S - a.C - a.P;
  return a;
}

void picture_tool_options_layout(PictureWindow* w) {
  SidePanel* p = &w->panel;
  LevelWindow* l = w->level;
  const int32_t gx = l->gap, gy = l->gap_scaled;
  const Rect area = p->area_rects[3];
  const int32_t H = area.y2 - area.y1, T = p->tool_width;
  // The options start below the tool row.
  int32_t below = 0;
  for (const PanelButton& t : p->tools) {
    if (t.gadget.gadget.flags & GADGET_VISIBLE) below = std::max(below, t.gadget.gadget.box.rect.y2 - area.y1);
  }
  Flow f{&p->tool_area_box, area.x1, area.y1, T, gx, gy, H, below, below == 0};
  OptionRow rows[6];
  const int32_t tool = w->state.tool_page;
  const int32_t n = tool_rows(w, tool, rows);
  GadgetRecord* placed_rows[10][kRowMax];
  int32_t placed_n[10], count = 0;
  auto placed = [&](const Row& r) {
    std::copy(r.g, r.g + r.n, placed_rows[count]);
    placed_n[count++] = r.n;
    row_label_align(w, r);
  };
  for (int32_t i = 0; i < n && !f.ended; ++i) {
    if (place(f, rows[i].row, rows[i].align)) placed(rows[i].row);
  }
  if (!f.ended && (tool == kToolDraw || tool == kToolLine || tool == kToolOutline)) {
    const Row size{{G(p->pensize_label), G(p->pensize)}, 2};
    const Row pressure{{G(p->pressure_label), G(p->pressure)}, 2};
    if (place(f, size, LAYOUT_ALIGN_START)) {
      placed(size);
      slider_end(G(p->pensize), area.x1 + T - gx);
      Row last{{}, 0};
      if (tool != kToolLine) last = Row{{G(p->smoothing_label), G(p->smoothing)}, 2};
      const int32_t pressure_used = flow(f, pressure, LAYOUT_ALIGN_START);
      const int32_t last_used = last.n ? flow(f, last, LAYOUT_ALIGN_START) : 0;
      if (f.running + pressure_used - gy + last_used <= H) {
        flow(f, pressure, LAYOUT_ALIGN_START);
        accept(f, pressure, pressure_used, true);
        placed(pressure);
        slider_end(G(p->pressure), area.x1 + T - gx);
        if (last.n) {
          flow(f, last, LAYOUT_ALIGN_START);
          if (accept(f, last, last_used, true)) placed(last);
        }
      } else if (last.n && f.running + last_used <= H) {
        // Without room for both, the Pressure row goes first and the last row ends at the bottom.
        flow(f, last, LAYOUT_ALIGN_START);
        f.running = H - last_used;
        accept(f, last, last_used, true);
        placed(last);
      }
      if (last.n == 2 && last.g[1]->box.rect.y1 == last.g[0]->box.rect.y1)
        move_x(last.g[1], area.x1 + T - gx - (last.g[1]->box.rect.x2 - last.g[1]->box.rect.x1));
    }
  }
  for (PanelSlider* s : {&p->patching, &p->underflow, &p->tolerance})
    if (s->gadget.gadget.flags & GADGET_VISIBLE) slider_end(G(*s), area.x1 + T - gx);
  areas_restore(p);
  if (count == 0) return;
  // Spare height: the options stand lower by an eighth of the area (a sixteenth for the fill
  // tool) when there is room, else so that the last row ends at the bottom. The mask tool shares
  // the rest between its rows from "Unfocus:" on and its last row, which then ends at the bottom;
  // the picker's range buttons stand at the bottom.
  const int32_t u = f.running + gy;
  const int32_t share = tool == kToolFill ? H / 16 : H / 8;
  const bool room = u + share < H && tool != kToolPicker;
  const int32_t s = H - u - share;
  for (int32_t i = 0; i < count; ++i) {
    int32_t dy = room ? share : std::max(H - u, 0);
    if (room && tool == kToolMask && i >= 1) dy += s / 2 + (i == count - 1 ? s - s / 2 : 0);
    for (int32_t k = 0; k < placed_n[i]; ++k) {
      GadgetRecord* g = placed_rows[i][k];
      if (g->box.rect.y2 + dy <= area.y2) boxes_move(&g->box, 0, dy, 1);
    }
  }
}

Status picture_panel_layout(LevelWindow* l, int32_t colour_only) {
  PictureWindow* w = picture_window_of(l);
  if (!w || !w->panel.attached) return STATUS_OK;
  SidePanel* p = &w->panel;
  const Rect& content = w->side_area;
  const int32_t H = content.y2 - content.y1;
  if (H <= 0) return STATUS_OK;
  const int32_t gx = l->gap, gy = l->gap_scaled;
  if (!colour_only) {
    const PanelAreas a = panel_area_widths(w, content.x2 - content.x1, content.x2 - content.x1, H);
    p->panel_width = a.P;
    p->column_width = a.C;
    p->strip_width = a.S;
    p->tool_width = a.T;
    int32_t x = content.x1;
    const int32_t widths[] = {a.P, a.C, a.S, a.T};
    for (int32_t i = 0; i < 4; ++i) {
      p->area_rects[i] = Rect{x, content.y1, x + widths[i], content.y2};
      x += widths[i];
    }
  }
  if (p->panel_width > 0 && w->panel_page == 0) colour_page(w, content.x1, content.y1, p->panel_width, H);
  if (colour_only) {
    areas_restore(p);
    return STATUS_OK;
  }
  slot_column(w, p->area_rects[1].x1, content.y1, p->column_width, H);
  preset_strip(w, p->area_rects[2].x1, content.y1, p->strip_width, H);

  // The tool row: the toggles flowed centred, neighbours on one line joined, the status label
  // across the area above them when it fits too.
  const int32_t T = p->tool_width;
  const int32_t x0 = p->area_rects[3].x1;
  Flow f{&p->tool_area_box, x0, content.y1, T, gx, gy, H, 0, false};
  Row tools{{}, kTools};
  for (int32_t i = 0; i < kTools; ++i) {
    tools.g[i] = G(p->tools[i]);
    tools.g[i]->flags &= ~(kJoinedRight | kJoinedLeft);
  }
  const int32_t used = flow(f, tools, LAYOUT_ALIGN_CENTRE);
  if (T > 2 * gx && used <= H) {
    for (int32_t i = 0; i + 1 < kTools; ++i) {
      if (tools.g[i]->box.rect.y1 == tools.g[i + 1]->box.rect.y1) join(tools.g[i], tools.g[i + 1], gx);
    }
    GadgetRecord* status = G(p->status);
    const int32_t status_height = status->box.min_height;
    int32_t top = content.y1;
    if (used + status_height + gy <= H) {
      status->box.rect = Rect{x0 + gx, content.y1 + gy, x0 + T - gx, content.y1 + gy + status_height};
      status->flags |= GADGET_VISIBLE | GADGET_ACTIVE;
      top += status_height + gy;
    }
    boxes_move(&tools.g[0]->box, x0, top, kTools);
    show(tools);
    picture_tool_options_layout(w);
  }
  areas_restore(p);
  return STATUS_OK;
}

void picture_panel_colour_disable(PictureWindow* w) {
  SidePanel* p = &w->panel;
  for (int32_t i = 0; i < kColourRows; ++i) {
    G(p->colour_labels[i])->flags &= ~(GADGET_VISIBLE | GADGET_ACTIVE);
    G(p->colour_sliders[i])->flags &= ~(GADGET_VISIBLE | GADGET_ACTIVE);
    if (i < kColourInputs) G(p->colour_inputs[i])->flags &= ~(GADGET_VISIBLE | GADGET_ACTIVE);
  }
}

void picture_panel_colour_update(PictureWindow* w) {
  SidePanel* p = &w->panel;
  for (int32_t i = 0; i < kColourRows; ++i) {
    label_update(&p->colour_labels[i].gadget);
    scroller_update(&p->colour_sliders[i].gadget);
    if (i < kColourInputs) input_update(&p->colour_inputs[i].gadget);
  }
  if (w->level->window.flags & WINDOW_OPEN) window_redraw_rect(&w->level->window, &p->panel_box.rect);
}
