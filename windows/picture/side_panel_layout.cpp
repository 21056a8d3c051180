// Placing the side panel: the content area split into the colour section, the slot column, the
// preset strip and the tool area, each filled with rows from the top while they fit. A gadget is
// shown only when its row fits; the callers switch the panel off before a pass.
#include <algorithm>
#include <iterator>

#include "gui/gadget_measure.h"
#include "gui/theme.h"
#include "gui/window_paint.h"
#include "windows/level/level_window.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"
#include "windows/picture/model_sheet.h"

namespace {

// Computes the rectangles of the side panel's gadgets and marks those that found room as visible.
// picture_panel_layout divides the width into four areas and fills them through a Flow: a row is
// laid out at the origin, measured, then moved to the running height if it fits. The area boxes in
// SidePanel serve as scratch for these flows, so their rects are put back from area_rects
// afterwards. Showing a row only sets flags, which is why gadgets have to be switched off before a
// pass; those still hidden at its end lose their rectangles.
constexpr uint64_t kJoinedRight = 0x8000, kJoinedLeft = 0x2000;
// Rows are filled without a bounds check. The longest one spelled out here is the fill tool's
// spread row with seven gadgets, but kPresets and kTools also fill a Row, so neither may exceed
// this.
constexpr int32_t kRowMax = 8;

// Gadgets in reading order. The flow helpers read g[0] unconditionally, so a row handed to them
// needs at least one gadget.
struct Row {
  GadgetRecord* g[kRowMax];
  int32_t n;
};

// One area's flow: its box, its origin in the window, its gaps and the running height.
struct Flow {
  LayoutBox* area;
  // limit and running count from y0, not from the window's top. running leaves out the gap under
  // the last row, because the next row brings that gap with it as its own top gap.
  int32_t x0, y0, width, gx, gy, limit, running;
  // Once set, place and accept refuse the rows that follow, so a small later row cannot slip in
  // below a larger one that was left out.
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
  // The links are rebuilt for each flow because a gadget can belong to different rows on different
  // pages or tools, and an old next pointer would pull a stranger into this row.
  chain(r);
  f.area->child = &r.g[0]->box;
  f.area->min_width = f.width;
  const int32_t line = boxes_max_height(&r.g[0]->box, r.n);
  layout_flow(f.area, align, line, f.gx, f.gy);
  // The returned height is read back from the area box itself, which overwrites its rect. That is
  // why areas_restore has to run once the flows are done.
  return f.area->rect.y2;
}

// Whether the flow gave a gadget of the row less than its least width: one gadget alone on a
// line that the area is too narrow for, which would draw past the area's edge.
bool squeezed(const Row& r) {
  for (int32_t i = 0; i < r.n; ++i) {
    const LayoutBox& b = r.g[i]->box;
    if (b.rect.x2 - b.rect.x1 < b.min_width) return true;
  }
  return false;
}

// Moves a flowed row to the running height and shows it; false when it does not fit. A row too
// narrow for the area is left out and the rows after it may still fit; a checked row too high
// for the rest of the area ends the area.
bool accept(Flow& f, const Row& r, int32_t used, bool check) {
  // Squeezed is tested first so that a row which is merely too narrow returns without setting
  // ended. With running 40 and limit 60, a checked row using 24 reaches 64 and ends the area; the
  // same row unchecked is still placed.
  if (!f.ended && squeezed(r)) return false;
  if (f.ended || (check && f.running + used > f.limit)) {
    f.ended = f.ended || check;
    return false;
  }
  // The boxes come from the flow in coordinates relative to the area, so this one move adds both
  // the area's origin and the running height. Flowing a row again without accepting it leaves its
  // gadgets near the window's corner.
  boxes_move(&r.g[0]->box, f.x0, f.y0 + f.running, r.n);
  show(r);
  // The used height includes a gap above and below the row, and one of them is shared with the
  // next row. With a gap of 4, two rows using 24 each bring running to 20 and then 40.
  f.running += used - f.gy;
  return true;
}

bool place(Flow& f, const Row& r, uint32_t align, bool check = true) {
  if (f.ended) return false;
  return accept(f, r, flow(f, r, align), check);
}

// A label and its control on one line: the label stands at most the spacing before the control.
void label_align(GadgetRecord* label, int32_t natural, const GadgetRecord* control, int32_t spacing) {
  // When the flow has wrapped the control onto another line, the label keeps the place it was
  // given.
  if (label->box.rect.y1 != control->box.rect.y1) return;
  const int32_t k = control->box.rect.x1 - label->box.rect.x1 - natural;
  if (k <= 0) return;
  // Example: label at 10, natural width 30, control at 60, spacing 4. k is 20, so the label ends
  // at 56 and starts at 26. With the control at 42, k is 2, and the label ends at 40 and keeps its
  // start at 10.
  label->box.rect.x2 = control->box.rect.x1 - std::min(k, spacing);
  label->box.rect.x1 = label->box.rect.x2 - natural;
}

void join(GadgetRecord* left, GadgetRecord* right, int32_t gx) {
  // Only the two flags facing each other are touched, so a gadget in the middle of a run keeps its
  // joint on the other side. On different lines they are cleared, since an earlier pass may have
  // set them.
  if (left->box.rect.y1 != right->box.rect.y1) {
    left->flags &= ~kJoinedRight;
    right->flags &= ~kJoinedLeft;
    return;
  }
  // The gap closes from both sides. With a gap of 6, a left gadget ending at 50 and a right one
  // starting at 56 both come to 53.
  left->box.rect.x2 += gx / 2;
  right->box.rect.x1 = left->box.rect.x2;
  left->flags |= kJoinedRight;
  right->flags |= kJoinedLeft;
}

void boxes_move_row(const Row& r, int32_t dy) {
  // Boxes are moved one at a time, so the row does not have to be the one chained last.
  for (int32_t i = 0; i < r.n; ++i) boxes_move(&r.g[i]->box, 0, dy, 1);
}

void move_x(GadgetRecord* g, int32_t x1) {
  const int32_t width = g->box.rect.x2 - g->box.rect.x1;
  g->box.rect.x1 = x1;
  g->box.rect.x2 = x1 + width;
}

// The floor of 4 keeps a label apart from its control even when the window's own gap is smaller.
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
  // The limit already gives up the bottom gap, so gadgets can be clipped directly against y0 +
  // limit.
  Flow f{&p->panel_box, x0, y0, P, gx, gy, H - gy, 0, false};
  // The slider takes what the label, the input and the four gaps around three gadgets leave over.
  // With P 300, label 40, input 50 and gap 5 it becomes 190, though never less than its minimum
  // width.
  const int32_t slider_width =
      std::max(G(p->colour_sliders[0])->box.min_width,
               P - G(p->colour_labels[0])->box.natural - G(p->colour_inputs[0])->box.natural - 4 * gx);
  for (int32_t i = 0; i < kColourRows; ++i) {
    G(p->colour_sliders[i])->box.natural = slider_width;
    Row r{{G(p->colour_labels[i]), G(p->colour_sliders[i])}, 2};
    if (i < kColourInputs) r.g[r.n++] = G(p->colour_inputs[i]);
    // Placed unchecked, so a lack of height never ends this area; the loop below cuts whatever
    // hangs over the limit instead.
    place(f, r, LAYOUT_ALIGN_START, false);
    label_align(G(p->colour_labels[i]), p->natural_widths[i], G(p->colour_sliders[i]), sp);
  }
  int32_t lowest = 0;
  for (int32_t i = 0; i < kColourRows; ++i) {
    // Rows without an input list the slider twice, which is harmless for a minimum and keeps the
    // array at three entries.
    GadgetRecord* row[] = {G(p->colour_labels[i]), G(p->colour_sliders[i]),
                           i < kColourInputs ? G(p->colour_inputs[i]) : G(p->colour_sliders[i])};
    for (GadgetRecord* g : row) {
      g->box.rect.y2 = std::min(g->box.rect.y2, y0 + f.limit);
      lowest = std::max(lowest, g->box.rect.y2);
    }
  }
  int32_t spare = std::max(y0 + f.limit - lowest, 0);
  bool ramp_placed[kColourRows] = {};
  // Moves row i (and its ramp when placed) down by dy.
  auto row_move = [&](int32_t i, int32_t dy) {
    // The ramp has to travel with its row once it is placed, because later insertions above it
    // push the row down again.
    for (GadgetRecord* g : {G(p->colour_labels[i]), G(p->colour_sliders[i])}) boxes_move(&g->box, 0, dy, 1);
    if (i < kColourInputs) boxes_move(&G(p->colour_inputs[i])->box, 0, dy, 1);
    if (ramp_placed[i]) boxes_move(&G(p->ramps[i])->box, 0, dy, 1);
  };
  if (p->ramps_built) {
    // The ramps come in groups as the height allows: red, green and blue first, then alpha,
    // then hue, saturation and value; each stands directly above its row.
    const uint32_t look = p->ramps[0].gadget.face_code;
    const uint32_t style = theme_style(look);
    // The ramp's height comes from the theme's frame: a frame of 3 gives 10, and the two style
    // bits add 2 and 1 on top, so 13 with both set.
    const int32_t h = std::max(8, 2 * theme_frame_scaled(look) + 4) + ((style & 8) ? 2 : 0) + ((style & 0x10) ? 1 : 0);
    auto insert = [&](int32_t i) {
      if (!(G(p->colour_sliders[i])->flags & GADGET_VISIBLE)) return;
      int32_t top = G(p->colour_sliders[i])->box.rect.y1;
      // A narrow panel can wrap the label onto a line of its own, so the row's top is the smallest
      // of its gadgets' tops rather than the slider's.
      top = std::min(top, G(p->colour_labels[i])->box.rect.y1);
      if (i < kColourInputs) top = std::min(top, G(p->colour_inputs[i])->box.rect.y1);
      const Rect& slider = G(p->colour_sliders[i])->box.rect;
      // top is taken before this loop, since slider is a reference and its y values change with
      // the move. Afterwards only its x edges are read, which the move leaves alone.
      for (int32_t k = i; k < kColourRows; ++k) row_move(k, h);
      GadgetRecord* ramp = G(p->ramps[i]);
      ramp->box.rect = Rect{slider.x1, top, slider.x2, top + h};
      ramp->flags |= GADGET_VISIBLE | GADGET_ACTIVE;
      ramp_placed[i] = true;
    };
    // Each group is taken whole or not at all, and a later group is tried only after the earlier
    // ones fitted. With h 10 and spare 45, rows 1 to 3 use 30 and row 0 uses 10; the remaining 5
    // cannot hold the last three.
    if (3 * h <= spare) {
      for (int32_t i : {1, 2, 3}) insert(i);
      spare -= 3 * h;
      if (h <= spare) {
        insert(0);
        spare -= h;
        if (3 * h <= spare) {
          for (int32_t i : {4, 5, 6}) insert(i);
          spare -= 3 * h;
        }
      }
    }
  }
  // Row 0 stays at the top, rows 1 to 3 go down by half of what is left and the later rows by all
  // of it. The spare height thus shows as two wider gaps between the three groups.
  for (int32_t i = 1; i < kColourRows; ++i) row_move(i, i < 4 ? spare / 2 : spare);
}

// The palette page: the name row, the Alpha row or the code, the buttons of what is current, and
// for an entry its "Draw on:" and "Usage:" menus with "Coupling".
void palette_page(PictureWindow* w, int32_t x0, int32_t y0, int32_t P, int32_t H) {
  SidePanel* p = &w->panel;
  const int32_t gx = w->level->gap, gy = w->level->gap_scaled, sp = spacing_of(w);
  const uint32_t flags = w->state.flags;
  const bool palette = (flags & (kDisplayScopeRow | kDisplayPaletteRow)) != 0;
  const bool movie = (flags & kDisplayMovieScope) != 0;
  const int32_t right = x0 + P - gx;
  Flow f{&p->panel_box, x0, y0, P, gx, gy, H - gy, 0, false};
  auto row = [](std::initializer_list<GadgetRecord*> gadgets) {
    Row r{{}, 0};
    for (GadgetRecord* g : gadgets) r.g[r.n++] = g;
    return r;
  };
  // The name input's tip names the label shown with it; Delete says what it deletes.
  G(p->entry_name)->tip_text = palette ? kTipPaletteName : kTipPaletteEntry;
  G(p->remove)->tip_text = (flags & kDisplaySublayerRow) ? kTipDeleteSublayer : kTipDeletePalette;
  if (flags & kDisplaySublayerRow) {
    // The slider is stretched only after it was accepted, because right is a window coordinate and
    // the flow works from the origin.
    if (place(f, row({G(p->sublayer_opacity)}), LAYOUT_ALIGN_START)) G(p->sublayer_opacity)->box.rect.x2 = right;
    place(f, row({G(p->sub_change), G(p->sub_duplicate), G(p->remove)}), LAYOUT_ALIGN_START);
    place(f, row({G(p->linear)}), LAYOUT_ALIGN_START);
  }
  // The top of the name row as it will stand if it fits: below any sublayer rows, plus the row's
  // own top gap. The shift for palettes at the end is measured from here.
  const int32_t name_top = y0 + f.running + gy;
  PanelLabel* name_label = palette ? &p->palette_name_label : &p->entry_label;
  // Holds the rows that may be shifted later. An entry adds at most five (name, Alpha, two menus,
  // coupling), a palette two; the buttons are kept apart because they move by a different amount.
  Row rows[6];
  int32_t n = 0;
  const Row name = row({G(*name_label), G(p->entry_name)});
  if (place(f, name, LAYOUT_ALIGN_START)) {
    rows[n++] = name;
    G(p->entry_name)->box.rect.x2 = right;
    label_align(G(*name_label), name_label->natural, G(p->entry_name), sp);
  }
  Row buttons{{}, 0};
  if (palette) {
    const Row code = row({G(p->id_label), G(p->palette_code)});
    if (place(f, code, LAYOUT_ALIGN_START)) {
      rows[n++] = code;
      label_align(G(p->id_label), p->id_label.natural, G(p->palette_code), sp);
    }
    if (flags & kDisplayScopeRow) {
      buttons = movie ? row({G(p->load_palette)}) : row({G(p->new_palette), G(p->unify_palette), G(p->load_palette)});
    } else {
      buttons = row({G(p->rename), G(p->remove), G(p->set_palette), G(p->save_palette)});
      if (!movie) buttons.g[buttons.n++] = G(p->new_entry);
      // The same Delete button serves more than one row, so a greyed look left from another use is
      // taken off here.
      G(p->remove)->flags &= ~GADGET_INACTIVE_LOOK;
    }
  } else {
    // The Alpha row takes the palette labels' width while it stands here.
    LayoutBox& label = G(p->colour_labels[0])->box;
    // The label gadget is shared with the colour page, so its natural width is borrowed for this
    // flow and put back whether or not the row fitted. The slider's natural width needs no such
    // care, as colour_page sets it anew.
    const int32_t kept = label.natural;
    label.natural = p->palette_label_width;
    G(p->colour_sliders[0])->box.natural =
        std::max(G(p->colour_sliders[0])->box.min_width, P - label.natural - G(p->colour_inputs[0])->box.natural - 4 * gx);
    const Row alpha = row({G(p->colour_labels[0]), G(p->colour_sliders[0]), G(p->colour_inputs[0])});
    if (place(f, alpha, LAYOUT_ALIGN_START)) {
      rows[n++] = alpha;
      label_align(G(p->colour_labels[0]), p->natural_widths[0], G(p->colour_sliders[0]), sp);
    }
    label.natural = kept;
    // In movie scope an entry gets neither menus nor buttons, so the page ends with the Alpha row.
    if (movie) return;
    for (PanelLabel* l : {&p->draw_on_label, &p->usage_label}) {
      GadgetRecord* menu = l == &p->draw_on_label ? G(p->draw_on) : G(p->usage);
      const Row r = row({G(*l), menu});
      if (place(f, r, LAYOUT_ALIGN_START)) {
        rows[n++] = r;
        label_align(G(*l), l->natural, menu, sp);
      }
    }
    const Row coupling = row({G(p->coupling)});
    if (place(f, coupling, LAYOUT_ALIGN_START)) {
      rows[n++] = coupling;
      GadgetRecord* c = G(p->coupling);
      const int32_t at = G(p->usage)->box.rect.x1;
      const bool usage_shown = (G(p->usage)->flags & GADGET_VISIBLE) != 0;
      // The check box lines up under the Usage menu if that menu is shown and the box still ends
      // inside the area; otherwise it starts at the left margin. Without the visibility test, a
      // Usage row that was flowed but refused would supply a meaningless x.
      move_x(c, usage_shown && at + (c->box.rect.x2 - c->box.rect.x1) <= right ? at : x0 + gx);
    }
    // Set on this path even when the row was not placed, so the gadget's value follows the display
    // flag.
    p->coupling.value.choice = (flags & kDisplayCoupling) ? 1 : 0;
    buttons = row({G(p->update_entry), G(p->new_entry)});
  }
  const int32_t button_used = flow(f, buttons, LAYOUT_ALIGN_CENTRE);
  if (!accept(f, buttons, button_used, true)) return;
  // The rest of the height: an entry's buttons stand at the bottom; a palette's rows come down
  // towards the middle and its buttons to the bottom.
  int32_t lowest = 0;
  // The buttons may have wrapped onto several lines, so the lowest edge is searched for rather
  // than taken from the first one.
  for (int32_t k = 0; k < buttons.n; ++k) lowest = std::max(lowest, buttons.g[k]->box.rect.y2);
  const int32_t spare = std::max(0, y0 + f.limit - lowest);
  if (palette) {
    // The target for the name row is five eighths of the height, less two button heights and two
    // gaps. With H 400, height 20, gap 5 and the name row 5 below the top, k is 250 - 40 - 10 - 5
    // = 195.
    const int32_t k = std::max(0, H / 8 + H / 2 - 2 * G(p->new_palette)->box.min_height - 2 * gy - (name_top - y0));
    // Limiting the shift to spare keeps the rows above the buttons, which move down by exactly
    // spare. With k 195 and spare 120 both move by 120.
    const int32_t down = std::min(k, spare);
    for (int32_t i = 0; i < n; ++i) boxes_move_row(rows[i], down);
  }
  boxes_move_row(buttons, spare);
}

// The model sheet page: the view fills the panel.
void model_page(PictureWindow* w, int32_t x0, int32_t y0, int32_t P, int32_t H) {
  SidePanel* p = &w->panel;
  const int32_t gy = w->level->gap_scaled;
  GadgetRecord* v = &p->model_view.gadget;
  v->box.rect = Rect{x0, y0 + gy, x0 + P, y0 + H - gy};
  v->flags |= GADGET_VISIBLE | kViewShown;
  model_sheet_page_fit(w);
}

void colour_section(PictureWindow* w, int32_t x0, int32_t y0, int32_t P, int32_t H) {
  // panel_area_widths answers a width of zero when the section is left out; its gadgets then
  // simply stay hidden.
  if (P <= 0) return;
  if (w->panel_page == kPagePalette) palette_page(w, x0, y0, P, H);
  else if (w->panel_page == kPageModelSheet) model_page(w, x0, y0, P, H);
  else colour_page(w, x0, y0, P, H);
}

void slot_column(PictureWindow* w, int32_t x0, int32_t y0, int32_t C, int32_t H) {
  SidePanel* p = &w->panel;
  const int32_t gx = w->level->gap, gy = w->level->gap_scaled, sp = spacing_of(w);
  const int32_t right = x0 + C - gx;
  Flow f{&p->slot_column_box, x0, y0, C, gx, gy, H, 0, false};
  // The capture row stands at the bottom; the rows above keep clear of it.
  const Row capture{{G(p->capture), G(p->create), G(p->undo)}, 3};
  // This flow is only for the height; the row is flowed again at the end, when its place is known.
  const int32_t capture_used = flow(f, capture, LAYOUT_ALIGN_START);
  // The added gap is the one shared by the capture row and the row above it. With H 300, a capture
  // height of 30 and a gap of 4, the limit is 274 while the capture row's own space starts at 270.
  f.limit = H - capture_used + gy;
  Row r{{G(p->pens[0]), G(p->pens[1]), G(p->pens[2]), G(p->pens[3]), G(p->target_label), G(p->target)}, 6};
  // If even the slots find no room, the whole column stays empty, the capture row included.
  if (!place(f, r, LAYOUT_ALIGN_START)) return;
  GadgetRecord *label = G(p->target_label), *target = G(p->target);
  const bool pair = label->box.rect.y1 == target->box.rect.y1;
  if (pair) {
    // Label and target move by the same amount, so their distance is kept until label_align closes
    // it up.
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
    // Centres the slots in the space left over. With x0 0, a label at 206 and a gap of 6, end is
    // 200; slots 120 wide then start at 40.
    const int32_t dx = x0 + (end - x0 - used) / 2 - first->box.rect.x1;
    // Relies on the slots still being chained from the flow above, so no other row may be flowed
    // before this move.
    boxes_move(&first->box, dx, 0, kPenSlots);
  }

  const Row model{{G(p->model_sheet), G(p->model_path), G(p->model_file)}, 3};
  if (place(f, model, LAYOUT_ALIGN_START)) {
    GadgetRecord *path = G(p->model_path), *file = G(p->model_file);
    move_x(file, right - (file->box.rect.x2 - file->box.rect.x1));
    // The flow order is path, then file, but on a shared line the two change places: the file
    // button takes the path's left edge and the path fills the rest. With the path at 50, a button
    // 20 wide and right at 200, they meet at 70 before join evens out the edge.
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
    // Only half of the free distance is taken by moving; setting the right edge next takes the
    // other half by widening the slider.
    if (same) boxes_move(&slider->box, (right - slider->box.rect.x2) / 2, 0, 1);
    slider->box.rect.x2 = right;
    const int32_t start = same ? check->box.rect.x2 + back->box.natural / 2 : slider->box.rect.x1;
    // The label takes the slider's left edge, drawn back so that the slider keeps its minimum
    // width, and never over the check box.
    const int32_t at = std::min(slider->box.rect.x1, right - slider->box.min_width - sp - back->box.min_width);
    const int32_t floor = same ? check->box.rect.x2 + gx : x0 + gx;
    // The label is not part of the flowed row, so its room is tested by hand. With right 300,
    // slider at 120 with minimum 80, spacing 4 and a label minimum of 60, at is min(120, 156) =
    // 120; the label takes 120 to 180 and the slider starts at 184.
    if (right - slider->box.natural - back->box.natural - start > 0 && at >= floor) {
      back->box.rect = Rect{at, slider->box.rect.y1, at + back->box.min_width, slider->box.rect.y2};
      slider->box.rect.x1 = back->box.rect.x2 + sp;
      back->flags |= GADGET_VISIBLE | GADGET_ACTIVE;
    }
  }
  // "Sublayer:" with its menu, centred in the gap above the capture row when it fits there.
  const Row sublayer{{G(p->sublayer_label), G(p->sublayer)}, 2};
  // Fit is tested here before accept, because running has to be raised first to centre the row.
  // With limit 274, running 200 and used 30, the 44 left over put the row at 222.
  if (!f.ended) {
    const int32_t used = flow(f, sublayer, LAYOUT_ALIGN_START);
    if (f.running + used <= f.limit && !squeezed(sublayer)) {
      f.running += (f.limit - f.running - used) / 2;
      accept(f, sublayer, used, true);
      GadgetRecord* menu = G(p->sublayer);
      move_x(menu, right - (menu->box.rect.x2 - menu->box.rect.x1));
      label_align(G(p->sublayer_label), p->sublayer_label.natural, menu, sp);
    }
  }
  // An option row that did not fit has ended the flow, but the space for the capture row was
  // reserved from the start, so the flow is opened again with the full height.
  f.ended = false;
  f.limit = H;
  flow(f, capture, LAYOUT_ALIGN_START);
  if (f.running <= H - capture_used) {
    // Set so that running plus the row's height is exactly H, which accept still lets through.
    f.running = H - capture_used;
    if (accept(f, capture, capture_used, true))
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
  // The strip is flowed in columns, so its height must be given as well as its width; the vertical
  // gap is left out here and added again by the move below.
  strip->min_width = S;
  strip->min_height = H - 2 * gy;
  layout_flow(strip, LAYOUT_COLUMNS | LAYOUT_ALIGN_CENTRE, boxes_max_width(&r.g[0]->box, kPresets), gx, 0);
  boxes_clip_right(&r.g[0]->box, S - gx, kPresets);
  const int32_t width = r.g[0]->box.rect.x2 - r.g[0]->box.rect.x1;
  // Centres by the width of the first preset and moves the column as one, after the clip has been
  // made in the area's own coordinates.
  boxes_move(&r.g[0]->box, x0 + (S - width) / 2 - r.g[0]->box.rect.x1, y0 + gy, kPresets);
  show(r);
}

void slider_end(GadgetRecord* slider, int32_t right) {
  // Keeps a slider from growing without end in a wide panel: with a natural width of 20 and a left
  // edge at 100 it stops at 260 or at the margin, whichever comes first.
  slider->box.rect.x2 = std::min(right, slider->box.rect.x1 + 8 * slider->box.natural);
}

void row_label_align(PictureWindow* w, const Row& r) {
  SidePanel* p = &w->panel;
  const int32_t sp = spacing_of(w);
  PanelLabel* labels[] = {&p->outline_label,  &p->unfocus_label,  &p->patching_label, &p->underflow_label,
                          &p->tolerance_label, &p->pensize_label, &p->pressure_label, &p->smoothing_label,
                          &p->action_label,   &p->penmode_label};
  // The last gadget of a row has no control after it, so it is never treated as a label.
  for (int32_t i = 0; i + 1 < r.n; ++i) {
    for (PanelLabel* l : labels) {
      if (r.g[i] == G(*l)) {
        // Most labels carry a separately stored text width; this one uses its gadget's natural
        // width less the spacing.
        const int32_t natural = l == &p->smoothing_label ? l->gadget.gadget.box.natural - sp : l->natural;
        label_align(r.g[i], natural, r.g[i + 1], sp);
      }
    }
    if (r.g[i] == G(p->palette_setup))
      label_align(r.g[i], G(p->palette_setup)->box.natural - sp, r.g[i + 1], sp);
  }
}

void disabled_set(GadgetRecord* g, bool disabled) {
  if (disabled) g->flags |= GADGET_INACTIVE_LOOK;
  else g->flags &= ~GADGET_INACTIVE_LOOK;
}

bool same_line(const GadgetRecord* a, const GadgetRecord* b) { return a->box.rect.y1 == b->box.rect.y1; }

void to_right(GadgetRecord* g, int32_t right) { move_x(g, right - (g->box.rect.x2 - g->box.rect.x1)); }

// The option rows of the current tool as they were placed, with the roles the spare height
// sharing needs.
enum RowRole { kRolePlain, kRoleFrom, kRolePatching, kRoleUnderflow, kRoleTolerance, kRolePenSize, kRolePressure,
               kRolePenType, kRoleRange, kRoleRangeButtons };
struct OptionRows {
  Row rows[12];
  int32_t role[12];
  int32_t n;
  // There is no bounds check. The fullest case is the fill tool with its splines open: the pattern
  // row, two spread rows, three spline rows and three sliders make nine of the twelve.
  void add(const Row& r, int32_t what) {
    rows[n] = r;
    role[n++] = what;
  }
  void move(int32_t what, int32_t dy) {
    // A negative role stands for all rows.
    for (int32_t i = 0; i < n; ++i)
      if (what < 0 || role[i] == what) boxes_move_each(rows[i], dy);
  }
  static void boxes_move_each(const Row& r, int32_t dy) {
    for (int32_t k = 0; k < r.n; ++k) boxes_move(&r.g[k]->box, 0, dy, 1);
  }
  // Measures the real extent, so a row wrapped onto two lines counts with both; a role that was
  // not placed answers 0, which spare_share uses as its test for the range toggles.
  int32_t used_height(int32_t what) const {
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (int32_t i = 0; i < n; ++i) {
      if (role[i] != what) continue;
      for (int32_t k = 0; k < rows[i].n; ++k) {
        top = std::min(top, rows[i].g[k]->box.rect.y1);
        bottom = std::max(bottom, rows[i].g[k]->box.rect.y2);
      }
    }
    return top == INT32_MAX ? 0 : bottom - top;
  }
};

// A spread row of check boxes narrowed by half again of its free width, and centred.
bool place_narrowed(Flow& f, const Row& r, int32_t summed) {
  // The row is allowed one and a half times its summed width. With width 400, gap 5 and a sum of
  // 200, d is 90: the row spreads over 310 and is moved in by 45 on each side.
  const int32_t d = f.width - 2 * f.gx - summed - summed / 2;
  if (d < 1) return place(f, r, LAYOUT_ALIGN_SPREAD);
  const int32_t width = f.width;
  f.width = width - d;
  const bool placed = place(f, r, LAYOUT_ALIGN_SPREAD);
  // Restored on failure as well, because the rows that follow use the same Flow.
  f.width = width;
  if (placed) boxes_move(&r.g[0]->box, d / 2, 0, r.n);
  return placed;
}

int32_t stretch_sum(const Row& r, int32_t gap) {
  int32_t w = 0;
  for (int32_t i = 0; i < r.n; ++i) w += r.g[i]->box.natural + (i ? gap : 0);
  return w;
}

// The pen rows: "Pen size:", "Pen type:" and, flowed last, "Pressure:" between them when it fits.
void pen_rows(PictureWindow* w, Flow& f, OptionRows& out, int32_t right) {
  SidePanel* p = &w->panel;
  const int32_t tool = w->state.tool_page;
  const Row size{{G(p->pensize_label), G(p->pensize)}, 2};
  const Row pressure{{G(p->pressure_label), G(p->pressure)}, 2};
  Row type{{G(p->penmode_label), G(p->pen_shape), G(p->pen_mode)}, 3};
  if (tool == kToolDraw || tool == kToolOutline) {
    type.g[type.n++] = G(p->smoothing_label);
    type.g[type.n++] = G(p->smoothing);
  }
  // Size and type are placed before pressure because they matter more when height is short:
  // pressure is squeezed in between only if all three fit.
  if (!place(f, size, LAYOUT_ALIGN_START)) return;
  out.add(size, kRolePenSize);
  slider_end(G(p->pensize), right);
  if (!place(f, type, LAYOUT_ALIGN_START)) return;
  out.add(type, kRolePenType);
  join(G(p->pen_shape), G(p->pen_mode), f.gx);
  if (type.n == 5) to_right(G(p->smoothing), right);
  const int32_t used = flow(f, pressure, LAYOUT_ALIGN_START);
  if (f.running + used <= f.limit && !squeezed(pressure)) {
    // The flow put the row one gap down: it comes to stand one gap below the Pen size slider.
    boxes_move(&pressure.g[0]->box, f.x0, G(p->pensize)->box.rect.y2, pressure.n);
    show(pressure);
    // The type row makes room by exactly the height that pressure adds to the flow, so the two
    // cannot overlap.
    OptionRows::boxes_move_each(type, used - f.gy);
    f.running += used - f.gy;
    out.add(pressure, kRolePressure);
    slider_end(G(p->pressure), right);
  } else {
    // Without the pressure row, the type row drops to the bottom of the area. running then reports
    // the area as full, so spare_share finds nothing left to hand out.
    const int32_t u = f.running + f.gy;
    OptionRows::boxes_move_each(type, f.limit - u);
    f.running = f.limit - f.gy;
  }
}

// Places the options of the current tool; answers the running height u of the last row.
int32_t tool_option_rows(PictureWindow* w, Flow& f, OptionRows& out) {
  SidePanel* p = &w->panel;
  const int32_t tool = w->state.tool_page;
  const int32_t gx = f.gx, gy = f.gy, sp = spacing_of(w);
  const int32_t right = f.x0 + f.width - gx;
  auto row = [](std::initializer_list<GadgetRecord*> gadgets) {
    Row r{{}, 0};
    for (GadgetRecord* g : gadgets) r.g[r.n++] = g;
    return r;
  };
  auto add = [&](const Row& r, uint32_t align, int32_t role) {
    if (!place(f, r, align)) return false;
    out.add(r, role);
    row_label_align(w, r);
    return true;
  };
  const int32_t mode = int32_t(p->pen_mode.value.choice);
  const bool range_mode = mode <= 3 || mode == 10 || mode == 11;
  // These two are set before the switch because several tools show them. Clone pattern accepts the
  // same modes as the range check box, and mode 15 in addition.
  disabled_set(G(p->use_range), !range_mode);
  disabled_set(G(p->clone_pattern), !(range_mode || mode == 15));
  switch (tool) {
    case kToolMask: {
      const bool floating_off = (G(p->floating)->flags & GADGET_INACTIVE_LOOK) != 0;
      disabled_set(G(p->move), floating_off);
      disabled_set(G(p->invert), floating_off);
      p->region_fill.gadget.disabled_entries = floating_off ? 6 : 0;
      if (add(row({G(p->outline_label), G(p->outline_shape), G(p->move), G(p->morph), G(p->constrain)}),
              LAYOUT_ALIGN_CENTRE, kRolePlain))
        join(G(p->move), G(p->morph), gx);
      // The row is flowed to the right end, then the first gadget alone is brought back to the
      // left margin.
      if (add(row({G(p->floating), G(p->action_label), G(p->action)}), LAYOUT_ALIGN_END, kRolePlain))
        move_x(G(p->floating), f.x0 + gx);
      if (add(row({G(p->unfocus_label), G(p->unfocus), G(p->hard_edge)}), LAYOUT_ALIGN_SPREAD, kRoleFrom) &&
          same_line(G(p->unfocus_label), G(p->unfocus)))
        G(p->unfocus)->box.rect.x1 = G(p->unfocus_label)->box.rect.x2 + sp;
      if (add(row({G(p->select), G(p->region_fill), G(p->invert), G(p->deselect), G(p->smoothing_label),
                   G(p->smoothing)}),
              LAYOUT_ALIGN_START, kRoleFrom)) {
        GadgetRecord *label = G(p->smoothing_label), *menu = G(p->smoothing);
        const int32_t dx = right - menu->box.rect.x2;
        if (same_line(label, menu)) boxes_move(&label->box, dx, 0, 1);
        boxes_move(&menu->box, dx, 0, 1);
      }
      break;
    }
    case kToolFill: {
      const bool pattern = p->pattern.value.choice != 0;
      // Move is a toggle (its value is its state); Morph shows its state as the pressed look.
      const bool moving = p->move.value.choice != 0 || (p->morph.gadget.button_flags & BUTTON_ON);
      for (GadgetRecord* g : {G(p->move), G(p->morph), G(p->constrain)}) disabled_set(g, !pattern);
      // Greying Closure here also keeps the spline rows away further down, since they ask for the
      // look as well as the value.
      disabled_set(G(p->closure), pattern && moving);
      const bool healer = p->healer.value.choice != 0;
      disabled_set(G(p->patching_label), healer);
      disabled_set(G(p->patching), healer);
      disabled_set(G(p->healer_menu), !healer);
      if (add(row({G(p->pattern), G(p->pattern_get), G(p->move), G(p->morph), G(p->constrain)}),
              LAYOUT_ALIGN_CENTRE, kRolePlain))
        join(G(p->move), G(p->morph), gx);
      const Row spread = row({G(p->recolor), G(p->closure), G(p->step_palette), G(p->healer), G(p->healer_menu),
                              G(p->fill_whole), G(p->repeat)});
      // The same narrowing as in place_narrowed, written out because add must also record the row
      // and align its labels, and because a row too wide has a second choice below.
      const int32_t summed = stretch_sum(spread, 0) + 4 * gx;
      const int32_t d = f.width - 2 * gx - summed - summed / 2;
      const int32_t height = boxes_max_height(&spread.g[0]->box, spread.n);
      bool placed;
      if (d >= 1) {
        const int32_t width = f.width;
        f.width = width - d;
        placed = add(spread, LAYOUT_ALIGN_SPREAD, kRolePlain);
        f.width = width;
        if (placed) boxes_move(&spread.g[0]->box, d / 2, 0, spread.n);
      } else if (f.limit >= 5 * height + 4 * gy) {
        placed = add(row({G(p->recolor), G(p->closure), G(p->step_palette)}), LAYOUT_ALIGN_SPREAD, kRolePlain) &&
                 add(row({G(p->healer), G(p->healer_menu), G(p->fill_whole), G(p->repeat)}), LAYOUT_ALIGN_SPREAD,
                     kRolePlain);
      } else {
        placed = add(spread, LAYOUT_ALIGN_SPREAD, kRolePlain);
      }
      if (placed) {
        GadgetRecord *healer_box = G(p->healer), *menu = G(p->healer_menu);
        if (same_line(healer_box, menu) && menu->box.rect.x1 - healer_box->box.rect.x2 > sp)
          move_x(menu, healer_box->box.rect.x2 + sp);
        GadgetRecord *whole = G(p->fill_whole), *repeat = G(p->repeat);
        if (same_line(whole, repeat)) to_right(whole, repeat->box.rect.x1 - gx);
      }
      // With "Manual leak closure" on, the closure splines' rows follow: their points, their
      // operation, and the weight of the selected point.
      const bool splines = p->closure.value.choice != 0 && !(G(p->closure)->flags & GADGET_INACTIVE_LOOK);
      // If one of the spline rows is refused, break leaves the switch, so the three sliders below
      // are not tried at all.
      if (splines && !(add(row({G(p->splines_label), G(p->spline_delete), G(p->spline_clear), G(p->spline_load),
                                G(p->spline_save)}),
                           LAYOUT_ALIGN_START, kRolePlain) &&
                       add(row({G(p->spline_operation_label), G(p->spline_operation), G(p->straighten),
                                G(p->to_point)}),
                           LAYOUT_ALIGN_START, kRolePlain) &&
                       add(row({G(p->fast_preview), G(p->spline_weight_label), G(p->spline_weight),
                                G(p->spline_weight_input)}),
                           LAYOUT_ALIGN_START, kRolePlain)))
        break;
      // Each slider depends on the one before it: Tolerance never appears without Underflow, nor
      // Underflow without Patching.
      if (add(row({G(p->patching_label), G(p->patching)}), LAYOUT_ALIGN_START, kRolePatching) &&
          add(row({G(p->underflow_label), G(p->underflow)}), LAYOUT_ALIGN_START, kRoleUnderflow))
        add(row({G(p->tolerance_label), G(p->tolerance)}), LAYOUT_ALIGN_START, kRoleTolerance);
      for (PanelSlider* s : {&p->patching, &p->underflow, &p->tolerance})
        if (s->gadget.gadget.flags & GADGET_VISIBLE) slider_end(G(*s), right);
      break;
    }
    case kToolDraw:
    case kToolLine:
    case kToolOutline: {
      Row checks = tool == kToolDraw
                       ? row({G(p->opacity), G(p->thickness), G(p->pressure_check), G(p->to_edges), G(p->use_range),
                              G(p->clone_pattern)})
                   : tool == kToolLine ? row({G(p->opacity), G(p->thickness), G(p->use_range), G(p->clone_pattern)})
                                       : row({G(p->filled), G(p->trace), G(p->use_range), G(p->clone_pattern)});
      // The draw tool's Opacity and Thickness name themselves; the line tool's explain the line.
      if (tool == kToolDraw) {
        // Both check boxes are shared by the two tools, so their tips have to be set again
        // whenever the tool's rows are placed.
        G(p->opacity)->tip_text = kTipOpacity;
        G(p->thickness)->tip_text = kTipThickness;
      } else if (tool == kToolLine) {
        G(p->opacity)->tip_text = kTipHelpOpacityLine;
        G(p->thickness)->tip_text = kTipHelpThicknessLine;
      }
      if (!place_narrowed(f, checks, stretch_sum(checks, gx))) break;
      out.add(checks, kRolePlain);
      if (tool == kToolLine) {
        // The fill tool greys this shared gadget when its pattern is off, and the line tool must
        // not inherit that.
        disabled_set(G(p->constrain), false);
        // The Gradient row is placed only when it fits; the pen rows follow either way.
        const Row gradient = row({G(p->gradient), G(p->gradient_menu), G(p->constrain)});
        const int32_t used = flow(f, gradient, LAYOUT_ALIGN_CENTRE);
        // Tested by hand rather than through place: a refusal there would set ended and shut out
        // the pen rows too.
        if (f.running + used <= f.limit && !squeezed(gradient)) {
          accept(f, gradient, used, true);
          out.add(gradient, kRolePlain);
        }
      } else if (tool == kToolOutline) {
        Row outline = row({G(p->outline_label), G(p->outline_shape), G(p->whole)});
        if (p->shader_exists) outline.g[outline.n++] = G(p->shader);
        if (!add(outline, LAYOUT_ALIGN_CENTRE, kRolePlain)) break;
        if (p->shader_exists && same_line(G(p->whole), G(p->shader))) to_right(G(p->shader), right);
      }
      pen_rows(w, f, out, right);
      // The pen rows are recorded without label alignment, and their menus may have moved to the
      // right since, so labels are drawn up to their controls here at the end.
      for (int32_t i = 0; i < out.n; ++i) row_label_align(w, out.rows[i]);
      break;
    }
    case kToolPicker: {
      add(row({G(p->palette_setup), G(p->setup_menu)}), LAYOUT_ALIGN_CENTRE, kRolePlain);
      if (!add(row({G(p->get_range), G(p->mirror_range), G(p->load_range), G(p->save_range)}), LAYOUT_ALIGN_END,
               kRoleRangeButtons))
        break;
      // The range toggles stand between the two rows when both fit with their gap.
      const int32_t h = 6 * theme_frame_scaled(p->range1.gadget.face_code) + 2;
      const int32_t u = f.running + gy;
      // Two bars and one more gap have to fit below the rows already placed. With u 100, h 20 and
      // gap 4, that needs a limit of at least 144. The setup row must be visible, because the bars
      // are hung below its menu.
      if (u + 2 * h + gy <= f.limit && (G(p->setup_menu)->flags & GADGET_VISIBLE)) {
        const int32_t top = G(p->setup_menu)->box.rect.y2 + gy;
        G(p->range1)->box.rect = Rect{f.x0 + gx, top, right, top + h};
        G(p->range2)->box.rect = Rect{f.x0 + gx, top + h + gy, right, top + 2 * h + gy};
        const Row toggles = row({G(p->range1), G(p->range2)});
        // The bars get their rectangles directly instead of from a flow, so accept never sees them
        // and they have to be shown here.
        show(toggles);
        out.move(kRoleRangeButtons, 2 * h + gy);
        out.add(toggles, kRoleRange);
        f.running += 2 * h + gy;
      } else {
        out.move(kRoleRangeButtons, f.limit - u);
        f.running = f.limit - gy;
      }
      break;
    }
    default:
      break;
  }
  // The bottom gap is added back, so the result compares directly with the area's height.
  return f.running + gy;
}

// Shares the height left below the options: the rows stand lower by a part of it and the last
// one ends at the bottom of the area.
void spare_share(PictureWindow* w, OptionRows& rows, int32_t u, int32_t H, int32_t gy) {
  SidePanel* p = &w->panel;
  const int32_t tool = w->state.tool_page;
  const bool toggles = rows.used_height(kRoleRange) > 0;
  const int32_t share = tool == kToolFill ? H / 16 : H / 8;
  // Too little is left for a share, so everything moves down by the remainder. With H 400 the
  // share is 50: at u 370 all rows move by 30, while at u 250 they move by 50 and s keeps 100 for
  // the steps below.
  if (!(u + share < H) || (tool == kToolPicker && !toggles)) {
    rows.move(-1, std::max(H - u, 0));
    return;
  }
  rows.move(-1, share);
  int32_t s = H - u - share;
  // The height of a menu serves as the measure for even spacing, also for tools that do not show
  // this one.
  const int32_t m = G(p->pen_shape)->box.min_height;
  switch (tool) {
    case kToolMask: {
      int32_t last = -1;
      for (int32_t i = 0; i < rows.n; ++i) {
        if (rows.role[i] == kRoleFrom) OptionRows::boxes_move_each(rows.rows[i], s / 2), last = i;
      }
      // The final row takes the second half, written as s - s / 2 so that an odd pixel is not
      // lost: 101 splits into 50 and 51.
      if (last >= 0) OptionRows::boxes_move_each(rows.rows[rows.n - 1], s - s / 2);
      break;
    }
    case kToolFill: {
      // x is how much a slider row falls short of a menu with its gap; it is negative when the
      // slider is taller than that.
      const int32_t x = m + gy - rows.used_height(kRoleTolerance);
      auto three = [&](int32_t dy) {
        for (int32_t role : {kRolePatching, kRoleUnderflow, kRoleTolerance}) rows.move(role, dy);
      };
      if (x < 0) {
        if (x + gy > 0) s -= std::min(x + gy, s);
        three(s);
      } else {
        // Widens the steps between the sliders first, then lowers all three. With x 8, s 40 and
        // gap 4, t1 and t2 are 8 each and 24 remains, of which 20 is held back. Patching moves 4,
        // Underflow 12 and Tolerance 20.
        const int32_t t1 = std::min(x, s);
        s -= t1;
        rows.move(kRoleTolerance, t1);
        const int32_t t2 = std::min(t1, s);
        s -= t2;
        rows.move(kRoleUnderflow, t2);
        rows.move(kRoleTolerance, t2);
        three(s - std::min(gy + 2 * t2, s));
      }
      break;
    }
    case kToolDraw:
    case kToolLine:
    case kToolOutline: {
      const int32_t x = m + gy - rows.used_height(kRolePressure);
      int32_t b;
      if (x >= 0) {
        // With x 8 and s 40, a is 8 and b 16, leaving 16 for all three. Pen size moves 16,
        // pressure 24 and pen type 40, so the lowest row takes up the whole of s.
        const int32_t a = std::min(x, s);
        s -= a;
        rows.move(kRolePressure, a);
        rows.move(kRolePenType, a);
        b = std::min(2 * a, s);
        rows.move(kRolePenType, b);
      } else {
        const int32_t y = std::max(0, -(x + gy));
        const int32_t a = std::min(y / 2, s);
        s -= a;
        rows.move(kRolePenType, a);
        b = std::min(y - a, s);
      }
      for (int32_t role : {kRolePenSize, kRolePressure, kRolePenType}) rows.move(role, s - b);
      break;
    }
    case kToolPicker: {
      // Each bar grows by a thirty-second of s. With s 100, grow is 3 and the first move 47; the
      // buttons then go 3 + 50 further, 100 in all, and the gap between the bars is unchanged.
      const int32_t grow = s / 32;
      rows.move(kRoleRange, s - grow - s / 2);
      rows.move(kRoleRangeButtons, s - grow - s / 2);
      G(p->range1)->box.rect.y2 += grow;
      G(p->range2)->box.rect.y1 += grow;
      G(p->range2)->box.rect.y2 += 2 * grow;
      rows.move(kRoleRangeButtons, grow + s / 2);
      break;
    }
    default:
      break;
  }
}

// The gadgets a pass left hidden keep no place: the level window activates every gadget that
// has one, and a row flowed but left out must not answer the pointer unseen.
void hidden_places_clear(GadgetRecord** gadgets, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!(gadgets[i]->flags & GADGET_VISIBLE)) gadgets[i]->box.rect = Rect{};
}

void panel_hidden_places_clear(PictureWindow* w) {
  GadgetRecord* all[kPanelGadgetMax];
  hidden_places_clear(all, panel_all_gadgets(w, all, kPanelGadgetMax));
}

// The area boxes take back their rects after the flows used them.
void areas_restore(SidePanel* p) {
  LayoutBox* boxes[] = {&p->panel_box, &p->slot_column_box, &p->preset_strip_box, &p->tool_area_box};
  // The order of the boxes must match area_rects as picture_panel_layout fills it: colour section,
  // slot column, preset strip, tool area.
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
  // U only bounds the colour section, to a quarter at most; W is the width that is actually
  // divided.
  a.P = std::min(U / 4, input.natural + label.natural + U / 32 + gui_unscale(H) / 2);
  // Below the narrowest Alpha row the colour section is left out; down to it a row too narrow
  // for its label's text puts the label on a line of its own.
  if (a.P < spacing_of(w) + slider.min_width + input.min_width + 4 * gx) a.P = 0;
  const int32_t R = W - gx;
  // Column and tools halve the rest, and the strip is then cut out of the column alone. With W
  // 1000, gap 8, P 200 and a full strip of 60: R is 992, C 396, then S 60 and C 336, and T keeps
  // 396.
  a.C = (R - a.P) >> 1;
  const int32_t full = p->presets[0].gadget.gadget.box.min_width + 2 * gx;
  if (full <= R / 8) {
    a.S = std::min(2 * gx + R / 16, full);
    // The strip must stay under a quarter of the column, or it is dropped and the column keeps its
    // width.
    if (4 * a.S < a.C) a.C -= a.S;
    else a.S = 0;
  }
  // Taken as the remainder, so the four widths add up to R exactly and rounding lands in the tool
  // area.
  a.T = R - a.S - a.C - a.P;
  return a;
}

PanelAreas panel_text_widths(PictureWindow* w) {
  SidePanel* p = &w->panel;
  const int32_t gx = w->level->gap;
  auto widest = [&](GadgetRecord* const* gadgets, int32_t n, int32_t from) {
    for (int32_t i = 0; i < n; ++i)
      if (gadgets[i] != &p->model_view.gadget) from = std::max(from, gadgets[i]->box.min_width);
    return from;
  };
  PanelAreas a{};
  GadgetRecord* gadgets[kPanelGadgetMax];
  // The colour section: its widest gadget on any page, and room for the Alpha row at its least.
  const LayoutBox& input = p->colour_inputs[0].gadget.gadget.box;
  const LayoutBox& label = p->colour_labels[0].gadget.gadget.box;
  const LayoutBox& slider = p->colour_sliders[0].gadget.gadget.box;
  // The widest single gadget is enough elsewhere, as rows can wrap; only the Alpha row is counted
  // with its three gadgets side by side. S is left at zero.
  a.P = std::max(widest(gadgets, panel_colour_gadgets(w, gadgets, kPanelGadgetMax), 0) + 2 * gx,
                 label.min_width + slider.min_width + input.min_width + 4 * gx);
  GadgetRecord* column[] = {G(p->target_label),    G(p->target),        G(p->model_sheet),    G(p->model_path),
                            G(p->model_file),      G(p->palette_colours), G(p->tracker),      G(p->shadow),
                            G(p->backlight_label), G(p->backlight),     G(p->capture),        G(p->create),
                            G(p->undo),            G(p->sublayer_label), G(p->sublayer)};
  a.C = widest(column, int32_t(std::size(column)), 0) + 2 * gx;
  // The tool area: the status line and the widest option of any tool.
  int32_t tool = p->status_min_width;
  // Depends on the tool constants being consecutive from kToolMask to kToolPicker.
  for (int32_t t = kToolMask; t <= kToolPicker; ++t)
    tool = widest(gadgets, panel_tool_gadgets(w, t, gadgets, kPanelGadgetMax), tool);
  a.T = tool + 2 * gx;
  return a;
}

void picture_tool_options_layout(PictureWindow* w) {
  SidePanel* p = &w->panel;
  LevelWindow* l = w->level;
  const int32_t gx = l->gap, gy = l->gap_scaled;
  // Width and rect come from the last full pass, so picture_panel_layout must have run without
  // colour_only before this is called.
  const Rect area = p->area_rects[3];
  const int32_t H = area.y2 - area.y1, T = p->tool_width;
  // The options start below the tool row.
  int32_t below = 0;
  for (const PanelButton& t : p->tools) {
    if (t.gadget.gadget.flags & GADGET_VISIBLE) below = std::max(below, t.gadget.gadget.box.rect.y2 - area.y1);
  }
  // No tool is visible, so the tool row found no place and there is nothing to hang options under.
  if (below == 0) return;
  // running starts at the bottom of the tool row, so the option rows share the same limit as the
  // tools above them.
  Flow f{&p->tool_area_box, area.x1, area.y1, T, gx, gy, H, below, false};
  OptionRows rows{};
  const int32_t u = tool_option_rows(w, f, rows);
  areas_restore(p);
  if (rows.n > 0) spare_share(w, rows, u, H, gy);
  GadgetRecord* options[kPanelGadgetMax];
  // Limited to the current tool's gadgets, which lets this function run without touching the rest
  // of the panel.
  hidden_places_clear(options, panel_tool_gadgets(w, w->state.tool_page, options, kPanelGadgetMax));
}

Status picture_panel_layout(LevelWindow* l, int32_t colour_only) {
  PictureWindow* w = picture_window_of(l);
  if (!w || !w->panel.attached) return STATUS_OK;
  SidePanel* p = &w->panel;
  const Rect& content = w->side_area;
  const int32_t H = content.y2 - content.y1;
  // With no height nothing is flowed, but old rectangles still have to go, or gadgets from a
  // taller window would keep their places.
  if (H <= 0) {
    picture_sheet_pane_layout(l, nullptr);
    panel_hidden_places_clear(w);
    return STATUS_OK;
  }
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
      // Stored before any flow runs, because areas_restore copies these back over the boxes that
      // the flows have overwritten.
      p->area_rects[i] = Rect{x, content.y1, x + widths[i], content.y2};
      x += widths[i];
    }
  }
  colour_section(w, content.x1, content.y1, p->panel_width, H);
  // A page change leaves the other three areas as they are, so only the colour gadgets are cleaned
  // up.
  if (colour_only) {
    areas_restore(p);
    GadgetRecord* colour[kPanelGadgetMax];
    hidden_places_clear(colour, panel_colour_gadgets(w, colour, kPanelGadgetMax));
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
    // Flags from an earlier pass are dropped first, since the loop below only sets joints between
    // neighbours on one line and a wrapped toggle would otherwise keep its old one.
    tools.g[i]->flags &= ~(kJoinedRight | kJoinedLeft);
  }
  const int32_t used = flow(f, tools, LAYOUT_ALIGN_CENTRE);
  // When the toggles do not fit they stay hidden, and the options are not laid out either.
  if (T > 2 * gx && used <= H) {
    for (int32_t i = 0; i + 1 < kTools; ++i) {
      if (tools.g[i]->box.rect.y1 == tools.g[i + 1]->box.rect.y1) join(tools.g[i], tools.g[i + 1], gx);
    }
    GadgetRecord* status = G(p->status);
    const int32_t status_height = status->box.min_height;
    int32_t top = content.y1;
    // The status label gives way first: with H 60, tools using 40, a label of 18 and a gap of 4,
    // 62 is too much, so the toggles start at the top without it.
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
  picture_sheet_pane_layout(l, nullptr);
  panel_hidden_places_clear(w);
  return STATUS_OK;
}

void picture_panel_colour_disable(PictureWindow* w) {
  GadgetRecord* all[kPanelGadgetMax];
  const int32_t n = panel_colour_gadgets(w, all, kPanelGadgetMax);
  for (int32_t i = 0; i < n; ++i) all[i]->flags &= ~(GADGET_VISIBLE | GADGET_ACTIVE);
  // The view carries a shown flag besides the two cleared above, set by model_page, so it needs
  // its own call.
  view_clear_shown(&w->panel.model_view);
}

void picture_panel_colour_update(PictureWindow* w) {
  SidePanel* p = &w->panel;
  if (w->panel_page == kPageModelSheet) {
    if (p->model_view.gadget.flags & GADGET_VISIBLE) view_layout(&p->model_view);
  } else {
    GadgetRecord* all[kPanelGadgetMax];
    const int32_t n = panel_colour_gadgets(w, all, kPanelGadgetMax);
    for (int32_t i = 0; i < n; ++i) {
      GadgetRecord* g = all[i];
      if (g != &p->model_view.gadget) panel_gadget_refresh(g);
    }
  }
  // Uses the area box's rect, which is correct only after areas_restore; the window has to be open
  // for a redraw.
  if (w->level->window.flags & WINDOW_OPEN) window_redraw_rect(&w->level->window, &p->panel_box.rect);
}

void picture_panel_page_set(PictureWindow* w, int32_t page) {
  // Stored even when the panel is not attached, so a later layout starts on the chosen page.
  w->panel_page = page;
  if (!w->panel.attached) return;
  // The order matters: layout only ever adds the visible flag, so without switching off first the
  // gadgets of the old page would stay on view. The update comes last because it draws what the
  // layout placed.
  picture_panel_colour_disable(w);
  if (!(w->level->window.flags & 0x400)) picture_panel_layout(w->level, 1);
  picture_panel_colour_update(w);
}
