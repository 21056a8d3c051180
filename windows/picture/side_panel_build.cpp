// Making the side panel's gadgets, the HSV rows derived from the RGBA sliders, and the pen
// options greyed out for the tools that do not use them.
#include <algorithm>
#include <cstdint>

#include "gui/gadget_measure.h"
#include "gui/theme.h"
#include "windows/dialog_parts.h"
#include "windows/level/level_window.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/top_bar.h"
#include "windows/picture/side_panel.h"

namespace {

const char* const kColourLabels[kColourRows] = {"Alpha:", "Red:", "Green:", "Blue:",
                                                "Hue:", "Saturation:", "Value:"};
const uint32_t kColourLimits[kColourRows] = {256, 256, 256, 256, 360, 101, 101};
const char* const kSlotLetters[kPenSlots] = {"1", "2", "3", "4"};
// The tool row's order and the tool each toggle selects.
const char* const kToolLetters[kTools] = {"M", "P", "F", "O", "L", "D"};
const uint32_t kToolCodes[kTools] = {329, 334, 330, 333, 332, 331};
const char* const kPresetLetters[kPresets] = {"1", "2", "3", "4", "5", "6"};
const char* const kSelectItems[] = {"Select", "By Alpha", "By same color", "By merged colors",
                                    "By same palette", "Interlace rows", nullptr};
const char* const kRegionFillItems[] = {"Fill", "Fill with color", "Erase to transparent",
                                        "Select and fill", "Select and erase",
                                        "Select, invert and fill", "Select, invert and erase", nullptr};
const char* const kShapeItems[] = {"Rectangle", "Ellipse", "Polygon", "Freehand", "Edges", "Rays", "Flood", nullptr};
const char* const kCaptureItems[] = {"Capture", nullptr};
const char* const kSmoothingItems[] = {"Off", "Low", "Medium", "High", nullptr};
const char* const kPresetItems[kPresets][9] = {
#define PRESET_ITEMS(letter)                                                                    \
  {letter, "Save drawing state", "Save all 6 drawing states", "Load drawing state",           \
   "Load all 6 drawing states", "Connect parameters to the item", "Disconnect this from the item", \
   "Disconnect all 6 from the item", nullptr}
    PRESET_ITEMS("1"), PRESET_ITEMS("2"), PRESET_ITEMS("3"),
    PRESET_ITEMS("4"), PRESET_ITEMS("5"), PRESET_ITEMS("6"),
#undef PRESET_ITEMS
};

constexpr uint32_t kLabelRight = LABEL_RIGHT | LABEL_VCENTRE;

struct Maker {
  PictureWindow* w;
  WindowRecord* window;
  bool rebuild;

  void finish(GadgetRecord* g) {
    dialog_attach(window, g);
    g->flags &= ~(GADGET_ACTIVE | GADGET_VISIBLE);
  }
  void label(PanelLabel* l, const char* text, uint32_t align = kLabelRight) {
    l->value = GadgetValue{0, 0, VALUE_TEXT_RAW, text};
    label_init(&l->gadget, &l->value, window);
    l->gadget.align = align;
    l->natural = l->gadget.gadget.box.min_width;
    finish(&l->gadget.gadget);
  }
  void slider(PanelSlider* s, uint32_t code, uint32_t limit, uint32_t first) {
    if (!rebuild) s->value = RangeValue{code, first, limit, 1};
    slider_init(&s->gadget, &s->value, window);
    finish(&s->gadget.gadget);
  }
  void number(PanelNumber* n, uint32_t code) {
    if (!rebuild) n->value = NumberValue{code, 0, 255, 0};
    input_init(&n->gadget, &n->value, window);
    n->gadget.input_flags |= INPUT_NUMERIC;
    finish(&n->gadget.gadget);
  }
  void button(PanelButton* b, ButtonConstructor make, uint32_t code, const char* text,
              const char* const* items = nullptr) {
    const uint32_t choice = rebuild ? b->value.choice : 0;
    b->value = items ? GadgetValue{code, choice, VALUE_ARRAY_RAW, items}
                     : GadgetValue{code, choice, VALUE_TEXT_RAW, text};
    const uint64_t disabled = b->gadget.gadget.flags & GADGET_INACTIVE_LOOK;
    make(&b->gadget, &b->value, window);
    if (rebuild) b->gadget.gadget.flags |= disabled;
    finish(&b->gadget.gadget);
  }
  void text(PanelText* t, uint32_t code, char* buffer) {
    if (!rebuild) {
      buffer[0] = 0;
      t->value = TextValue{code, 0, buffer, kPanelTextBytes, kPanelTextBytes};
    }
    input_init(&t->gadget, &t->value, window);
    finish(&t->gadget.gadget);
  }
  void check(PanelCheck* c, uint32_t code, const char* text) {
    const uint32_t choice = rebuild ? c->value.choice : 0;
    c->value = GadgetValue{code, choice, VALUE_TEXT_RAW, text};
    control_init(&c->gadget, &c->value, window);
    finish(&c->gadget.gadget);
  }
};

// A label whose natural width is kept for the alignment: minimum the spacing, stretch as given.
void label_widths(PanelLabel* l, int32_t spacing, int32_t stretch) {
  l->gadget.gadget.box.min_width = spacing;
  l->gadget.gadget.box.natural = stretch;
}

void stretch_by_content(GadgetRecord* g, int32_t extra) { g->box.natural = g->box.min_width + extra; }

void formats_fetch(StatusFormats* f) {
  *f = StatusFormats{"X:%d Y:%d",
                     "X:%d Y:%d (%dx%d)",
                     "dX:%d dY:%d",
                     "dX:%d dY:%d (scale: %s)",
                     "dX:%d dY:%d (skew: %s)",
                     "R:%d G:%d B:%d A:%d",
                     "Palette: %d Index: %d A: %d",
                     "Palette: %d Index: %d \xE2\x80\x9C%s\xE2\x80\x9D",
                     "Unfocus: %d",
                     "Size: %d",
                     "Pressure: %d",
                     "Patching: %d",
                     "Underflow: %d",
                     "Tolerance: %d",
                     "Flip: %d \xE2\x80\x9C%s\xE2\x80\x9D",
                     "Transparent color",
                     "Resolution: %dx%d (%s)"};
}

void colour_rows(Maker& m, SidePanel* p, int32_t spacing, int32_t gap) {
  int32_t widest = 0;
  for (int32_t i = 0; i < kColourRows; ++i) {
    m.label(&p->colour_labels[i], kColourLabels[i]);
    m.slider(&p->colour_sliders[i], kPanelAlpha + uint32_t(i < kColourInputs ? 2 * i : i + 4),
             kColourLimits[i], 0);
    ScrollerGadget& s = p->colour_sliders[i].gadget;
    s.gadget.box.min_width = 4 * std::max(s.min_knob, 8);
    if (i < kColourInputs) m.number(&p->colour_inputs[i], kPanelAlphaInput + uint32_t(2 * i));
    p->natural_widths[i] = p->colour_labels[i].natural;
    widest = std::max(widest, p->natural_widths[i]);
  }
  for (PanelLabel& l : p->colour_labels) label_widths(&l, spacing, widest + spacing - gap);
  const GadgetRecord& alpha_label = p->colour_labels[0].gadget.gadget;
  const int32_t tallest = std::max({alpha_label.box.min_height, p->colour_sliders[0].gadget.gadget.box.min_height,
                                    p->colour_inputs[0].gadget.gadget.box.min_height});
  for (PanelNumber& n : p->colour_inputs) {
    LayoutBox& b = n.gadget.gadget.box;
    b.natural = std::max(b.min_width * 5 / 4, b.min_width + gui_unscale(tallest) + 4);
  }
}

void slot_column(Maker& m, SidePanel* p, int32_t spacing) {
  int32_t w = 0, h = 0;
  for (int32_t i = 0; i < kPenSlots; ++i) {
    m.button(&p->pens[i], button_toggle_init, kPanelPen1 + uint32_t(i), kSlotLetters[i]);
    w = std::max(w, p->pens[i].gadget.gadget.box.min_width);
    h = std::max(h, p->pens[i].gadget.gadget.box.min_height);
  }
  for (PanelButton& b : p->pens) {
    b.gadget.gadget.box.min_width = b.gadget.gadget.box.natural = w + w / 2 + 2;
    b.gadget.gadget.box.min_height = h + h / 4 + 4;
  }
  m.label(&p->target_label, "Target color:");
  label_widths(&p->target_label, spacing, p->target_label.natural + spacing);
  m.button(&p->target, button_edit_init, kPanelTarget, "7");
  stretch_by_content(&p->target.gadget.gadget, 4);
}

// The column's rows below the slots: model sheet, palette colours and tracker, shadow mask with
// the backlight, and the capture row.
void column_rows(Maker& m, SidePanel* p, int32_t spacing, int32_t gap) {
  m.check(&p->model_sheet, kPanelModelSheet, "Model sheet:");
  m.text(&p->model_path, kPanelModelPath, p->model_sheet_path);
  m.button(&p->model_file, button_file_init, kPanelModelFile, "From file");
  m.check(&p->palette_colours, kPanelPaletteColours, "Palette colors");
  m.check(&p->tracker, kPanelTracker, "Tracker");
  m.check(&p->shadow, kPanelShadow, "Shadow mask");
  m.label(&p->backlight_label, "Backlight:");
  m.slider(&p->backlight, kPanelBacklight, 256, 0);
  m.button(&p->capture, button_choice_init, kPanelCapture, nullptr, kCaptureItems);
  m.button(&p->create, button_init, kPanelCreate, "Create...");
  m.button(&p->undo, button_danger_init, kPanelUndo, "Undo");
  for (PanelCheck* c : {&p->palette_colours, &p->shadow, &p->model_sheet}) {
    LayoutBox& b = c->gadget.gadget.box;
    const int32_t n = b.min_width;
    b.min_width = spacing + c->gadget.text_x;
    b.natural = n + spacing - (c == &p->model_sheet ? gap : 0);
  }
  p->tracker.gadget.gadget.box.natural = p->tracker.gadget.gadget.box.min_width;
  ScrollerGadget& backlight = p->backlight.gadget;
  backlight.gadget.box.min_width = 4 * std::max(backlight.min_knob, 8);
  backlight.gadget.box.natural = 8 * std::max(backlight.min_knob, 8);
  label_widths(&p->backlight_label, p->backlight_label.natural, p->backlight_label.natural + spacing);
  LayoutBox& file = p->model_file.gadget.gadget.box;
  file.natural = file.min_width + 4;
  file.min_width -= file.min_width / 4;
  p->model_path.gadget.gadget.box.natural = 4 * p->model_path.gadget.gadget.box.min_width;
  int32_t widest = 0;
  for (PanelButton* b : {&p->capture, &p->create, &p->undo}) widest = std::max(widest, b->gadget.gadget.box.min_width);
  for (PanelButton* b : {&p->capture, &p->create, &p->undo}) b->gadget.gadget.box.natural = widest + 4;
  // Without a current palette the palette-bound gadgets wait for one.
  p->palette_colours.gadget.gadget.flags |= GADGET_INACTIVE_LOOK;
}

void tool_row(Maker& m, SidePanel* p) {
  m.label(&p->status, m.w->status_text, LABEL_HCENTRE | LABEL_VCENTRE);
  p->status.value.source_kind = VALUE_TEXT;
  // Measured while its text is empty: the line is as tall as the other labels.
  p->status.gadget.gadget.box.min_height = p->target_label.gadget.gadget.box.min_height;
  int32_t height = 12;
  for (int32_t i = 0; i < kTools; ++i) {
    m.button(&p->tools[i], button_toggle_init, kToolCodes[i], kToolLetters[i]);
    if (kToolCodes[i] == 331) height = std::max(height, p->tools[i].gadget.gadget.box.min_height);
  }
  const int32_t width = gui_unscale(height);
  for (PanelButton& t : p->tools) {
    t.gadget.gadget.box.min_height = height;
    t.gadget.gadget.box.min_width = width;
    t.gadget.gadget.box.natural = 2 * width + 2;
  }
}

void presets(Maker& m, SidePanel* p) {
  int32_t widest = 0;
  for (int32_t i = 0; i < kPresets; ++i) {
    m.button(&p->presets[i], button_optgl_choice_init, kPanelPreset1 + uint32_t(i), kPresetLetters[i],
             kPresetItems[i]);
    widest = std::max(widest, p->presets[i].gadget.gadget.box.min_width);
  }
  for (PanelButton& b : p->presets) b.gadget.gadget.box.min_width = b.gadget.gadget.box.natural = widest;
}

void tool_options(Maker& m, SidePanel* p, int32_t spacing, int32_t gap) {
  m.label(&p->outline_label, "Outline:");
  m.button(&p->outline_shape, button_menu_init, kPanelOutlineShape, nullptr, kShapeItems);
  m.button(&p->select, button_choice_init, kPanelSelect, nullptr, kSelectItems);
  m.button(&p->region_fill, button_choice_init, kPanelRegionFill, nullptr, kRegionFillItems);
  m.button(&p->invert, button_init, kPanelInvert, "Invert");
  m.button(&p->deselect, button_init, kPanelDeselect, "Deselect");
  m.label(&p->unfocus_label, "Unfocus:");
  m.slider(&p->unfocus, kPanelUnfocus, 256, 0);
  m.check(&p->hard_edge, kPanelHardEdge, "Hard edge");
  m.check(&p->recolor, kPanelRecolor, "Recolor");
  m.label(&p->patching_label, "Patching:");
  m.slider(&p->patching, kPanelPatching, 256, m.w->state.fill_patching);
  m.label(&p->underflow_label, "Underflow:");
  m.slider(&p->underflow, kPanelUnderflow, 256, m.w->state.fill_underflow);
  m.label(&p->tolerance_label, "Tolerance:");
  m.slider(&p->tolerance, kPanelTolerance, 256, m.w->state.fill_tolerance);
  m.label(&p->pensize_label, "Pen size:");
  m.slider(&p->pensize, kPanelPenSize, 256, 0);
  m.label(&p->pressure_label, "Pressure:", LABEL_LEFT | LABEL_VCENTRE);
  m.slider(&p->pressure, kPanelPressure, 256, 255);
  m.check(&p->opacity, kPanelOpacity, "Opacity");
  m.check(&p->thickness, kPanelThickness, "Thickness");
  m.check(&p->filled, kPanelFilled, "Fill inside");
  m.check(&p->trace, kPanelTrace, "Trace");
  m.label(&p->smoothing_label, "Line smoothing:");
  m.button(&p->smoothing, button_menu_init, kPanelSmoothing, nullptr, kSmoothingItems);
  m.button(&p->get_range, button_init, kPanelGetRange, "Get range");
  m.button(&p->mirror_range, button_init, kPanelMirrorRange, "Mirror");

  // The sliders take the Unfocus slider's widths: eight knob lengths to stretch.
  ScrollerGadget& unfocus = p->unfocus.gadget;
  const int32_t knob = std::max(unfocus.min_knob, 8);
  unfocus.gadget.box.min_width = 4 * knob;
  unfocus.gadget.box.natural = 8 * knob;
  for (PanelSlider* s : {&p->patching, &p->underflow, &p->tolerance, &p->pensize, &p->pressure}) {
    s->gadget.gadget.box.min_width = unfocus.gadget.box.min_width;
    s->gadget.gadget.box.natural = unfocus.gadget.box.natural;
  }
  // The labels of the slider rows start their controls at one edge.
  PanelLabel* aligned[] = {&p->patching_label, &p->underflow_label, &p->tolerance_label,
                           &p->pensize_label, &p->pressure_label};
  int32_t widest = 0;
  for (PanelLabel* l : aligned) widest = std::max(widest, l->natural + spacing - gap);
  for (PanelLabel* l : aligned) label_widths(l, spacing, widest);
  for (PanelLabel* l : {&p->outline_label, &p->unfocus_label, &p->smoothing_label})
    label_widths(l, spacing, l->natural + spacing);
  for (PanelCheck* c : {&p->opacity, &p->thickness, &p->filled, &p->trace, &p->recolor})
    c->gadget.gadget.box.natural = c->gadget.gadget.box.min_width + spacing;
  p->hard_edge.gadget.gadget.box.natural = p->hard_edge.gadget.gadget.box.min_width + spacing + 4;
  for (PanelButton* b : {&p->outline_shape, &p->select, &p->region_fill, &p->invert, &p->deselect,
                         &p->smoothing, &p->get_range, &p->mirror_range})
    stretch_by_content(&b->gadget.gadget, 4);
}

void disabled_set(GadgetRecord* g, bool disabled, int32_t notify) {
  const bool now = (g->flags & GADGET_INACTIVE_LOOK) != 0;
  if (now == disabled) return;
  if (disabled) g->flags |= GADGET_INACTIVE_LOOK;
  else g->flags &= ~GADGET_INACTIVE_LOOK;
  if (notify) notify_activate(g);
}

// The preset of the current drawing-state slot is shown pressed.
void preset_redraw(PictureWindow* w, int32_t) {
  SidePanel* p = &w->panel;
  if (!p->attached) return;
  for (int32_t i = 0; i < kPresets; ++i) {
    ButtonGadget& b = p->presets[i].gadget;
    if (i == w->current_slot) b.button_flags |= BUTTON_ON;
    else b.button_flags &= ~BUTTON_ON;
    if (b.gadget.flags & GADGET_VISIBLE) notify_activate(&b.gadget);
  }
}

const DrawingStateHooks kPanelDrawingHooks = [] {
  DrawingStateHooks h{};
  h.preset_redraw = preset_redraw;
  return h;
}();

}  // namespace

void side_panel_hooks_install() { drawing_state_hooks_install(&kPanelDrawingHooks); }

void side_panel_release(PictureWindow* w) {
  SidePanel* p = &w->panel;
  if (!p->attached) return;
  GadgetRecord* all[128];
  const int32_t n = panel_all_gadgets(w, all, 128);
  for (int32_t i = 0; i < n; ++i) {
    GadgetRecord* g = all[i];
    if (g->handler == label_handler) label_release(static_cast<LabelGadget*>(g->owner));
    else if (g->handler == scroller_handler) scroller_release(reinterpret_cast<ScrollerGadget*>(g));
    else if (g->handler == input_handler) input_release(reinterpret_cast<InputGadget*>(g));
    else if (g->handler == control_handler) control_release(reinterpret_cast<CheckBoxGadget*>(g));
    else button_release(reinterpret_cast<ButtonGadget*>(g));
    top_bar_unlink(&w->level->window, all[i]);
    all[i]->flags &= ~(GADGET_ACTIVE | GADGET_VISIBLE);
  }
  p->attached = false;
}

Status picture_panel_build(LevelWindow* l, int32_t rebuild) {
  PictureWindow* w = picture_window_of(l);
  if (!w) return 8;
  SidePanel* p = &w->panel;
  side_panel_release(w);
  Maker m{w, &l->window, rebuild != 0 && p->built};
  const int32_t spacing = std::max(l->gap, 4);
  colour_rows(m, p, spacing, l->gap);
  slot_column(m, p, spacing);
  column_rows(m, p, spacing, l->gap);
  w->status_text[0] = 0;
  formats_fetch(&p->formats);
  tool_row(m, p);
  presets(m, p);
  tool_options(m, p, spacing, l->gap);
  for (LayoutBox* b : {&p->panel_box, &p->slot_column_box, &p->preset_strip_box, &p->tool_area_box}) {
    box_init(b);
    b->theme_code = b->colour = l->window.style;
  }
  if (!m.rebuild) {
    p->shape = 0;
    p->flip_offset = 0;
    p->flip_name_id = 0;
    p->status_min_width = 0;
    if (w->state.tool_page < kToolNone || w->state.tool_page > kToolPicker) w->state.tool_page = kToolNone;
  }
  p->status_min_width = std::max(p->status_min_width, p->status.gadget.gadget.box.min_width);
  p->built = p->attached = true;
  preset_redraw(w, w->current_slot);
  picture_panel_pen_options_dim(w, 0);
  p->status.gadget.gadget.flags &= ~GADGET_VISIBLE;
  picture_panel_hsv_update(w);
  picture_info_line(w);
  return STATUS_OK;
}

void rgb_to_panel_hsv(int32_t R, int32_t G, int32_t B, int32_t* hue, int32_t* saturation, int32_t* value) {
  int32_t max, min, base, d;
  if (R > G) {
    if (G < B) {
      if (B < R) max = R, min = G, base = 300, d = R - B;
      else max = B, min = G, base = 240, d = R - G;
    } else {
      max = R, min = B, base = 0, d = G - B;
    }
  } else if (B < G) {
    if (R < B) max = G, min = R, base = 120, d = B - R;
    else max = G, min = B, base = 60, d = G - R;
  } else {
    max = B, min = std::min(R, G), base = 180, d = B - G;
  }
  if (max == 0) {
    *value = 0;
    return;
  }
  const int32_t s = ((max - min) * 100 + max / 2) / max;
  *saturation = s;
  if (s != 0) *hue = base + int32_t(int64_t(d) * 6000 / (int64_t(max) * s));
  *value = (max * 100 + 127) / 255;
}

void picture_panel_hsv_update(PictureWindow* w) {
  SidePanel* p = &w->panel;
  int32_t rgba[kColourInputs];
  for (int32_t i = 0; i < kColourInputs; ++i) {
    rgba[i] = int32_t(p->colour_sliders[i].value.position);
    p->colour_inputs[i].value.magnitude = uint32_t(rgba[i]);
  }
  int32_t hue = int32_t(p->colour_sliders[4].value.position);
  int32_t saturation = int32_t(p->colour_sliders[5].value.position);
  int32_t value = int32_t(p->colour_sliders[6].value.position);
  rgb_to_panel_hsv(rgba[1], rgba[2], rgba[3], &hue, &saturation, &value);
  p->colour_sliders[4].value.position = uint32_t(hue);
  p->colour_sliders[5].value.position = uint32_t(saturation);
  p->colour_sliders[6].value.position = uint32_t(value);
}

void picture_panel_pen_options_dim(PictureWindow* w, int32_t notify) {
  SidePanel* p = &w->panel;
  GadgetRecord* pen[] = {&p->opacity.gadget.gadget,     &p->thickness.gadget.gadget,
                         &p->pensize_label.gadget.gadget, &p->pensize.gadget.gadget,
                         &p->pressure_label.gadget.gadget, &p->pressure.gadget.gadget};
  GadgetRecord* smoothing[] = {&p->smoothing_label.gadget.gadget, &p->smoothing.gadget.gadget};
  const int32_t tool = w->state.tool_page;
  const bool free_shape = p->shape == 3 || p->shape == 4;
  if (tool == kToolDraw || ((tool == kToolMask || tool == kToolOutline) && free_shape)) {
    for (GadgetRecord* g : pen) disabled_set(g, false, notify);
    for (GadgetRecord* g : smoothing) disabled_set(g, false, notify);
  } else if (tool == kToolMask || tool == kToolOutline) {
    for (GadgetRecord* g : smoothing) disabled_set(g, true, notify);
  } else {
    for (GadgetRecord* g : smoothing) disabled_set(g, true, 0);
  }
}
