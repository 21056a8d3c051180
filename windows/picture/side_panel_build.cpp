// Making the side panel's gadgets, the HSV rows derived from the RGBA sliders, and the pen
// options greyed out for the tools that do not use them.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "foundation/text_sets.h"

#include "gui/gadget_measure.h"
#include "gui/theme.h"
#include "windows/dialog_parts.h"
#include "windows/level/level_window.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/picture_texts.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/top_bar.h"
#include "windows/picture/side_panel.h"
#include "windows/picture/tool_page_events.h"

namespace {

// The row order is fixed: alpha, red, green and blue come first and have number inputs, hue,
// saturation and value follow at rows 4 to 6. picture_panel_hsv_update addresses the rows by these
// indexes, so a reordering here must be carried through there and in kColourLimits and the row
// tips.
const TextId kColourLabels[kColourRows] = {kTextPaintAlpha, kTextPaintRed, kTextPaintGreen, kTextPaintBlue,
                                           kTextPaintHue,   kTextPaintSaturation, kTextPaintValue};
// A limit is one more than the largest position: 256 lets a channel reach 255, 360 stops hue at
// 359, and 101 lets saturation and value reach 100 percent.
const uint32_t kColourLimits[kColourRows] = {256, 256, 256, 256, 360, 101, 101};
const char* const kSlotLetters[kPenSlots] = {"1", "2", "3", "4"};
// The tool row's order and the tool each toggle selects.
const char* const kToolLetters[kTools] = {"M", "P", "F", "O", "L", "D"};
// Entry i belongs to letter i above, so M selects 329 and D selects 331. The tip and action lists
// in key_slots follow the same order, and tool_row looks for 331 by number to take its height.
const uint32_t kToolCodes[kTools] = {329, 334, 330, 333, 332, 331};
// Each digit serves twice: as the button's own text argument and as the first entry of that
// preset's menu, put there by menu_items_fetch.
const char* const kPresetLetters[kPresets] = {"1", "2", "3", "4", "5", "6"};
// The texts of the menus and choices, each list ended by 0.
const TextId kSelectItems[] = {kTextPaintGetMask, kTextPaintByAlpha, kTextPaintByColor, kTextPaintByMerged,
                               kTextPaintByPalette, kTextPaintInterlaceRows, 0};
const TextId kRegionFillItems[] = {kTextPaintRegionFill, kTextPaintFillColor, kTextPaintEraseTransparent,
                                   kTextPaintSelectFill, kTextPaintSelectErase, kTextPaintInvertFill,
                                   kTextPaintInvertErase, 0};
const TextId kShapeItems[] = {kTextPaintRect, kTextPaintEllipse, kTextPaintPolygon, kTextPaintFree,
                              kTextPaintEdges, kTextPaintRays,    kTextPaintFlood,   0};
const TextId kCaptureItems[] = {kTextPaintCapture, kTextPaintCaptureNamed, kTextPaintCaptureNext, 0};
// The sublayer names are texts 28929 to 28943 in steps of two.
constexpr TextId kSublayerNameFirst = 28929;
const TextId kActionItems[] = {kTextPaintSet, kTextPaintAdd, kTextPaintSub, kTextPaintCommon, 0};
const TextId kMorphItems[] = {kTextPaintPatternMorph, 0};
const TextId kHealerItems[] = {kTextPaintHealExtend, kTextPaintHealDominant, kTextPaintHealGradient, 0};
const TextId kFillWholeItems[] = {kTextPaintFillWhole, kTextPaintFillNoBorder, kTextPaintFillBorder, 0};
const TextId kWholeItems[] = {kTextPaintWhole, kTextPaintSamePen, kTextPaintPenTransition, 0};
const TextId kSetupItems[] = {kTextPaintFromModel, kTextPaintSetManually, 0};
const TextId kGradientItems[] = {kTextPaintGradientLinear, kTextPaintGradientRadial, kTextPaintGradientConical,
                                 kTextPaintGradientSpiral, 0};
// Already in the null-ended form that items_fetch produces, so it goes to the buttons as it
// stands; all the colour ramps share it.
const char* const kRampItems[] = {"1", nullptr};
const TextId kSplineOperationItems[] = {kTextPaintSplineNone, kTextPaintSplineBlur, 0};
const TextId kSmoothingItems[] = {kTextPicSmoothingNone, kTextPicSmoothingLight, kTextPicSmoothingMedium,
                                  kTextPicSmoothingHeavy, 0};
const TextId kUsageItems[] = {kTextPaintFreeUse, kTextPaintFillUse, kTextPaintRecolorUse,
                              kTextPaintFillRecolorUse, kTextPaintDrawUse, 0};
const TextId kDrawOnItems[] = {kTextPaintAnyLayer, kTextPaintLayer1, kTextPaintLayer2, kTextPaintLayer3,
                               kTextPaintLayer4,   kTextPaintLayer5, kTextPaintLayer6, kTextPaintLayer7,
                               kTextPaintLayer8,   kTextPaintLayers13, kTextPaintLayers48, 0};
// A preset's menu: its letter, then these.
const TextId kPresetItems[] = {kTextPaintSavePen,  kTextPaintSavePenAll,  kTextPaintLoadPen,     kTextPaintLoadPenAll,
                               kTextPaintLinkPen,  kTextPaintUnlinkPen,   kTextPaintUnlinkPenAll, 0};
// The pen shape texts are 9729 + 2 x shape; the pen modes are texts 9793 + 2 x mode.
constexpr TextId kPenShapeText = 9729, kPenModeText = 9793;
// The status-line formats: fourteen from 9856 in steps of two, then the flip, the transparent
// colour and the resolution.
constexpr TextId kStatusFormatFirst = 9856, kFlipFormat = 9884, kResolutionFormat = 8812;

constexpr uint32_t kLabelRight = LABEL_RIGHT | LABEL_VCENTRE;

// Sets up the gadgets inside the panel's own storage. Each helper fills the gadget's value first,
// hands the constructor a pointer to it, and then attaches the gadget to the window. The value
// therefore has to live as long as the gadget, which it does because both sit in the SidePanel.
struct Maker {
  PictureWindow* w;
  WindowRecord* window;
  // True only when a rebuild was asked for and the panel has been built before. The helpers then
  // keep what the user had set: slider positions, numbers, typed texts, choices and ticks.
  bool rebuild;

  // The two flags are cleared after attaching, so a fresh gadget starts neither active nor
  // visible, whatever the constructor or the attaching left in them.
  void finish(GadgetRecord* g) {
    dialog_attach(window, g);
    g->flags &= ~(GADGET_ACTIVE | GADGET_VISIBLE);
  }
  // A label holds no user state, so its value is written anew on every build and picks up the
  // current text.
  void label(PanelLabel* l, const char* text, uint32_t align = kLabelRight) {
    l->value = GadgetValue{0, 0, VALUE_TEXT_RAW, text};
    label_init(&l->gadget, &l->value, window);
    l->gadget.align = align;
    // The width just measured from the text is put aside here, because label_widths later rewrites
    // the box and needs the original figure.
    l->natural = l->gadget.gadget.box.min_width;
    finish(&l->gadget.gadget);
  }
  // On a rebuild the whole range is kept, so both first and limit are ignored and the slider stays
  // where the user left it. They count only on a first build.
  void slider(PanelSlider* s, uint32_t code, uint32_t limit, uint32_t first) {
    if (!rebuild) s->value = RangeValue{code, first, limit, 1};
    slider_init(&s->gadget, &s->value, window);
    finish(&s->gadget.gadget);
  }
  // As with the sliders, the number survives a rebuild. The numeric flag is added after input_init
  // on every build, since the gadget itself is set up anew each time.
  void number(PanelNumber* n, uint32_t code) {
    if (!rebuild) n->value = NumberValue{code, 0, 255, 0};
    input_init(&n->gadget, &n->value, window);
    n->gadget.input_flags |= INPUT_NUMERIC;
    finish(&n->gadget.gadget);
  }
  // The value is rewritten even on a rebuild, because the text or the item array may have changed;
  // only the choice is carried over. When items is given it wins and text is not used, which is
  // why most menu buttons pass null for the text.
  void button(PanelButton* b, ButtonConstructor make, uint32_t code, const char* text,
              const char* const* items = nullptr) {
    const uint32_t choice = rebuild ? b->value.choice : 0;
    b->value = items ? GadgetValue{code, choice, VALUE_ARRAY_RAW, items}
                     : GadgetValue{code, choice, VALUE_TEXT_RAW, text};
    // Read before the constructor runs and put back after it on a rebuild, so a button that was
    // greyed out stays greyed out. On a first build the bits read here are not used.
    const uint64_t disabled = b->gadget.gadget.flags & GADGET_INACTIVE_LOOK;
    make(&b->gadget, &b->value, window);
    if (rebuild) b->gadget.gadget.flags |= disabled;
    finish(&b->gadget.gadget);
  }
  // The buffer belongs to the panel and the value only points to it. It is emptied on a first
  // build alone, so a typed name or path survives a rebuild.
  void text(PanelText* t, uint32_t code, char* buffer) {
    if (!rebuild) {
      buffer[0] = 0;
      t->value = TextValue{code, 0, buffer, kPanelTextBytes, kPanelTextBytes};
    }
    input_init(&t->gadget, &t->value, window);
    finish(&t->gadget.gadget);
  }
  // The tick is the value's choice: kept on a rebuild, 0 on a first build. The text is always
  // replaced.
  void check(PanelCheck* c, uint32_t code, const char* text) {
    const uint32_t choice = rebuild ? c->value.choice : 0;
    c->value = GadgetValue{code, choice, VALUE_TEXT_RAW, text};
    control_init(&c->gadget, &c->value, window);
    finish(&c->gadget.gadget);
  }
};

// A label whose natural width is kept for the alignment: it never shrinks below its text, so a
// row too narrow for it wraps instead of cutting the text; it stretches as given.
void label_widths(PanelLabel* l, int32_t stretch) {
  l->gadget.gadget.box.min_width = l->natural;
  // With a text 40 wide, a stretch of 60 gives a minimum of 40 and a natural width of 60; a
  // stretch of 30 gives 40 for both. Working from the stored width makes a second call replace the
  // first instead of adding to it.
  l->gadget.gadget.box.natural = std::max(stretch, l->natural);
}

// Works from the minimum width that the constructor measured, so call it after the gadget has been
// made and after any change to that minimum.
void stretch_by_content(GadgetRecord* g, int32_t extra) { g->box.natural = g->box.min_width + extra; }

// The position in the array decides the text: entry i gets text 9856 + 2 x i, so the delta format
// at index 2 is 9860 and the tolerance format at index 13 is 9882. Moving or inserting an entry
// shifts the texts of those behind it.
void formats_fetch(StatusFormats* f) {
  const char** first[] = {&f->pos,      &f->rect,    &f->delta,    &f->delta_scale, &f->delta_skew,
                          &f->rgba,     &f->palette, &f->palette_list, &f->unfocus, &f->pensize,
                          &f->pressure, &f->patching, &f->underflow, &f->tolerance};
  for (size_t i = 0; i < std::size(first); ++i) *first[i] = message_text_or_empty(kStatusFormatFirst + 2 * TextId(i));
  f->flip = message_text_or_empty(kFlipFormat);
  f->transparent = message_text_or_empty(kTextPaintTransparent);
  f->resolution = message_text_or_empty(kResolutionFormat);
}

// The shape menu is not in shape order: row i shows the shape kPenShapeOrder[i], so a chosen row
// has to be mapped through that table. For shape 3 the text is 9729 + 6 = 9735. The modes need no
// mapping, since row i is mode i.
void pen_items_fetch(SidePanel* p) {
  for (int32_t i = 0; i < kPenShapes; ++i) p->pen_shape_items[i] = message_text_shown(kPenShapeText + 2 * TextId(kPenShapeOrder[i]));
  p->pen_shape_items[kPenShapes] = nullptr;
  for (int32_t i = 0; i < kPenModes; ++i) p->pen_mode_items[i] = message_text_shown(kPenModeText + 2 * TextId(i));
  p->pen_mode_items[kPenModes] = nullptr;
}

// Fills a null-ended item array from a 0-ended list of text numbers, after a first entry when
// one is given.
template <size_t N>
void items_fetch(const char* (&items)[N], const TextId* ids, const char* first = nullptr) {
  size_t n = 0;
  if (first) items[n++] = first;
  // One place is held back for the closing null, so a list too long for the array is cut short and
  // not written past its end. With N = 4 and no first entry, at most three texts are stored.
  for (; *ids && n + 1 < N; ++ids) items[n++] = message_text_shown(*ids);
  items[n] = nullptr;
}

// The sublayer names after a first entry (none when null).
template <size_t N>
void sublayer_items_fetch(const char* (&items)[N], const char* first) {
  size_t n = 0;
  if (first) items[n++] = first;
  // Eight names at most, with the same place kept for the null. When a first entry was given the
  // names begin at index 1, otherwise at index 0.
  for (TextId i = 0; i < 8 && n + 1 < N; ++i) items[n++] = message_text_shown(kSublayerNameFirst + 2 * i);
  items[n] = nullptr;
}

// The item arrays are members of the panel because the button values point into them. They are
// fetched on every build, and must be filled before the buttons that show them are made.
void menu_items_fetch(SidePanel* p) {
  items_fetch(p->select_items, kSelectItems);
  items_fetch(p->region_fill_items, kRegionFillItems);
  items_fetch(p->shape_items, kShapeItems);
  items_fetch(p->capture_items, kCaptureItems);
  // The change and duplicate menus open with their own caption, so choice 1 is the first sublayer
  // there, while in sublayer_items the first sublayer is choice 0.
  sublayer_items_fetch(p->sub_change_items, message_text_shown(kTextPaintSubChange));
  sublayer_items_fetch(p->sub_duplicate_items, message_text_shown(kTextPaintSubDuplicate));
  sublayer_items_fetch(p->sublayer_items, nullptr);
  items_fetch(p->action_items, kActionItems);
  items_fetch(p->morph_items, kMorphItems);
  items_fetch(p->healer_items, kHealerItems);
  items_fetch(p->fill_whole_items, kFillWholeItems);
  items_fetch(p->whole_items, kWholeItems);
  items_fetch(p->setup_items, kSetupItems);
  items_fetch(p->gradient_items, kGradientItems);
  items_fetch(p->spline_operation_items, kSplineOperationItems);
  items_fetch(p->smoothing_items, kSmoothingItems);
  items_fetch(p->usage_items, kUsageItems);
  items_fetch(p->draw_on_items, kDrawOnItems);
  for (int32_t i = 0; i < kPresets; ++i) items_fetch(p->preset_items[i], kPresetItems, kPresetLetters[i]);
}

// Makes all rows first and sets the label widths afterwards, because the common width is known
// only once the widest label has been measured.
void colour_rows(Maker& m, SidePanel* p, int32_t spacing, int32_t gap) {
  int32_t widest = 0;
  for (int32_t i = 0; i < kColourRows; ++i) {
    m.label(&p->colour_labels[i], message_text_shown(kColourLabels[i]));
    // The sliders with an input take every second code, offsets 0, 2, 4 and 6 from kPanelAlpha;
    // hue, saturation and value follow without gaps at offsets 8, 9 and 10. The inputs use the
    // same step of two from their own first code.
    m.slider(&p->colour_sliders[i], kPanelAlpha + uint32_t(i < kColourInputs ? 2 * i : i + 4),
             kColourLimits[i], 0);
    ScrollerGadget& s = p->colour_sliders[i].gadget;
    // A slider is at least four knob lengths wide, and a knob counts as 8 or more, so the minimum
    // never falls below 32.
    s.gadget.box.min_width = 4 * std::max(s.min_knob, 8);
    if (i < kColourInputs) m.number(&p->colour_inputs[i], kPanelAlphaInput + uint32_t(2 * i));
    // Each row's own label width is kept in the panel beside the common one that the labels get
    // below.
    p->natural_widths[i] = p->colour_labels[i].natural;
    widest = std::max(widest, p->natural_widths[i]);
  }
  // All the labels stretch to one width so that the sliders start at one edge. The spacing passed
  // in is never smaller than the gap, so the result is never below the widest text: a widest label
  // of 50 with spacing 4 and gap 2 gives 52.
  for (PanelLabel& l : p->colour_labels) label_widths(&l, widest + spacing - gap);
  const GadgetRecord& alpha_label = p->colour_labels[0].gadget.gadget;
  // The alpha row stands for all the rows, as they are made from the same kinds of gadgets.
  const int32_t tallest = std::max({alpha_label.box.min_height, p->colour_sliders[0].gadget.gadget.box.min_height,
                                    p->colour_inputs[0].gadget.gadget.box.min_height});
  for (PanelNumber& n : p->colour_inputs) {
    LayoutBox& b = n.gadget.gadget.box;
    // The input may grow by a quarter or by the row's height plus 4, whichever is more. With a
    // minimum of 40 and an unscaled height of 20 that is 64, not 50; with a minimum of 120 it is
    // 150, not 144.
    b.natural = std::max(b.min_width * 5 / 4, b.min_width + gui_unscale(tallest) + 4);
  }
}

// The palette page: the name row, the code, the nine palette buttons, the sublayer row and the
// entry's "Draw on:" and "Usage:" menus.
void palette_page(Maker& m, SidePanel* p, int32_t spacing, int32_t gap) {
  m.check(&p->linear, kPanelLinear, message_text_shown(kTextPaintLinear));
  m.label(&p->palette_name_label, message_text_shown(kTextPaintPaletteName));
  m.label(&p->entry_label, message_text_shown(kTextPaintPaletteEntry));
  m.text(&p->entry_name, kPanelEntryName, p->entry_name_text);
  m.label(&p->id_label, message_text_shown(kTextPaintId));
  m.number(&p->palette_code, kPanelPaletteCode);
  m.button(&p->new_palette, button_init, kPanelNewPalette, message_text_shown(kTextPaintNewPalette));
  m.button(&p->unify_palette, button_danger_init, kPanelUnifyPalette, message_text_shown(kTextPaintUnifyPalette));
  m.button(&p->load_palette, button_file_init, kPanelLoadPalette, message_text_shown(kTextPaintLoadPalette));
  m.button(&p->set_palette, button_file_init, kPanelSetPalette, message_text_shown(kTextPaintSetPalette));
  m.button(&p->update_entry, button_init, kPanelUpdateEntry, message_text_shown(kTextPaintUpdateEntry));
  m.button(&p->rename, button_init, kPanelRename, message_text_shown(kTextPaintRename));
  m.button(&p->remove, button_danger_init, kPanelDelete, message_text_shown(kTextPaintDelete));
  m.button(&p->save_palette, button_file_init, kPanelSavePalette, message_text_shown(kTextPaintSavePalette));
  m.button(&p->new_entry, button_init, kPanelNewEntry, message_text_shown(kTextPaintNewEntry));
  // Starts at 255, the top position under a limit of 256.
  m.slider(&p->sublayer_opacity, kPanelSublayerOpacity, 256, 255);
  if (!m.rebuild) p->sub_change.value.choice = p->sub_duplicate.value.choice = 1;
  m.button(&p->sub_change, button_choice_init, kPanelSubChange, nullptr, p->sub_change_items);
  m.button(&p->sub_duplicate, button_choice_init, kPanelSubDuplicate, nullptr, p->sub_duplicate_items);
  m.check(&p->coupling, kPanelCoupling, message_text_shown(kTextPaintCoupling));
  m.label(&p->draw_on_label, message_text_shown(kTextPaintDrawOn));
  m.button(&p->draw_on, button_menu_init, kPanelDrawOn, nullptr, p->draw_on_items);
  m.label(&p->usage_label, message_text_shown(kTextPaintUsage));
  m.button(&p->usage, button_menu_init, kPanelUsage, nullptr, p->usage_items);

  // The entry name may take up to four times its minimum, as it holds free text.
  p->entry_name.gadget.gadget.box.natural = 4 * p->entry_name.gadget.gadget.box.min_width;
  LayoutBox& code = p->palette_code.gadget.gadget.box;
  code.natural = 3 * code.min_width + 10;
  PanelButton* buttons[] = {&p->new_palette, &p->unify_palette, &p->load_palette, &p->set_palette, &p->update_entry,
                            &p->rename,      &p->remove,        &p->save_palette, &p->new_entry};
  // The buttons share one natural width, the widest text plus 4, but each keeps its own minimum,
  // so a narrow panel can still squeeze the short ones.
  int32_t widest = 0;
  for (PanelButton* b : buttons) widest = std::max(widest, b->gadget.gadget.box.min_width);
  for (PanelButton* b : buttons) b->gadget.gadget.box.natural = widest + 4;
  PanelLabel* labels[] = {&p->palette_name_label, &p->entry_label, &p->id_label, &p->draw_on_label, &p->usage_label};
  widest = 0;
  for (PanelLabel* l : labels) widest = std::max(widest, l->natural);
  // Kept in the panel as well as given to the labels. With a widest label of 70, spacing 6 and gap
  // 6 it is 70; with spacing 4 and gap 1 it is 73.
  p->palette_label_width = widest + spacing - gap;
  for (PanelLabel* l : labels) label_widths(l, p->palette_label_width);
  for (PanelButton* b : {&p->sub_change, &p->sub_duplicate, &p->draw_on, &p->usage}) stretch_by_content(&b->gadget.gadget, 4);
  stretch_by_content(&p->coupling.gadget.gadget, spacing);
  stretch_by_content(&p->linear.gadget.gadget, spacing + 4);
  ScrollerGadget& opacity = p->sublayer_opacity.gadget;
  opacity.gadget.box.min_width = 4 * std::max(opacity.min_knob, 8);
  // Twice the minimum set above: a knob of 10 gives 40 and 80.
  opacity.gadget.box.natural = 8 * std::max(opacity.min_knob, 8);
}

// The view has no constructor helper in Maker, so it is finished by hand here. side_panel_release
// knows it by its address, not by a handler.
void model_view(Maker& m, SidePanel* p) {
  FramebufferView* v = &p->model_view;
  view_init(v, nullptr, m.window);
  m.finish(&v->gadget);
}

// Makes the pen slots, the colour ramps and the target button. It has to run before tool_row,
// which takes the status line's height from the target label made here.
void slot_column(Maker& m, SidePanel* p, int32_t spacing) {
  int32_t w = 0, h = 0;
  for (int32_t i = 0; i < kPenSlots; ++i) {
    m.button(&p->pens[i], button_toggle_init, kPanelPen1 + uint32_t(i), kSlotLetters[i]);
    w = std::max(w, p->pens[i].gadget.gadget.box.min_width);
    h = std::max(h, p->pens[i].gadget.gadget.box.min_height);
  }
  for (PanelButton& b : p->pens) {
    // The slots are made half as wide again and a quarter higher than the largest of them needs:
    // 20 by 20 becomes 32 by 29. Minimum and natural width are equal, so a slot asks for no
    // further stretch.
    b.gadget.gadget.box.min_width = b.gadget.gadget.box.natural = w + w / 2 + 2;
    b.gadget.gadget.box.min_height = h + h / 4 + 4;
  }
  // The colour ramps exist only where the slots' look draws swatches.
  const uint32_t slot_look = (p->pens[0].gadget.face_code & ~0x1Fu) | 2;
  // The test uses the first slot's face code with its low five bits replaced by 2, so the slots
  // must already be made. The answer is stored because key_slots may touch the ramps' tips only
  // when they exist.
  p->ramps_built = theme_complexity(slot_look) > 1;
  for (int32_t i = 0; i < kColourRows; ++i) {
    PanelButton& ramp = p->ramps[i];
    if (!p->ramps_built) {
      // A ramp that is not built has its value zeroed, since the storage may still hold what an
      // earlier build with ramps put there.
      ramp.value.value = 0;
      continue;
    }
    m.button(&ramp, button_optgl_choice_init, kPanelRampFirst + uint32_t(i), nullptr, kRampItems);
    // The drawer lives in the panel's ramp_looks and the button only points to it. It is set after
    // the button has been made, so that it replaces the face drawer of the constructor.
    colour_ramp_look_init(&p->ramp_looks[i], m.w, i);
    ramp.gadget.face_drawer = &p->ramp_looks[i].drawer;
    colour_ramp_pad_set(&ramp.gadget);
  }
  m.label(&p->target_label, message_text_shown(kTextPaintTarget));
  label_widths(&p->target_label, p->target_label.natural + spacing);
  m.button(&p->target, button_edit_init, kPanelTarget, "7");
  stretch_by_content(&p->target.gadget.gadget, 4);
}

// The column's rows below the slots: model sheet, palette colours and tracker, shadow mask with
// the backlight, and the capture row.
void column_rows(Maker& m, SidePanel* p, int32_t spacing, int32_t gap) {
  m.check(&p->model_sheet, kPanelModelSheet, message_text_shown(kTextPaintModel));
  m.text(&p->model_path, kPanelModelPath, p->model_sheet_path);
  m.button(&p->model_file, button_file_init, kPanelModelFile, message_text_shown(kTextPaintLoadModel));
  m.check(&p->palette_colours, kPanelPaletteColours, message_text_shown(kTextPaintPalcolors));
  m.check(&p->tracker, kPanelTracker, message_text_shown(kTextPaintTracker));
  m.check(&p->shadow, kPanelShadow, message_text_shown(kTextPaintShadow));
  m.label(&p->backlight_label, message_text_shown(kTextPaintBacklight));
  m.slider(&p->backlight, kPanelBacklight, 256, 0);
  m.label(&p->sublayer_label, message_text_shown(kTextPicSublayer));
  if (!m.rebuild) p->sublayer.value.choice = uint32_t(m.w->state.draw_layer & 7);
  m.button(&p->sublayer, button_menu_init, kPanelSublayer, nullptr, p->sublayer_items);
  m.button(&p->capture, button_choice_init, kPanelCapture, nullptr, p->capture_items);
  m.button(&p->create, button_init, kPanelCreate, message_text_shown(kTextPaintNew));
  m.button(&p->undo, button_danger_init, kPanelUndo, message_text_shown(kTextPaintUndo));
  // The check boxes keep their texts' width as their minimum.
  for (PanelCheck* c : {&p->palette_colours, &p->shadow, &p->model_sheet}) {
    LayoutBox& b = c->gadget.gadget.box;
    b.natural = b.min_width + spacing - (c == &p->model_sheet ? gap : 0);
  }
  // The tracker box does not stretch beyond its text.
  p->tracker.gadget.gadget.box.natural = p->tracker.gadget.gadget.box.min_width;
  ScrollerGadget& backlight = p->backlight.gadget;
  backlight.gadget.box.min_width = 4 * std::max(backlight.min_knob, 8);
  backlight.gadget.box.natural = 8 * std::max(backlight.min_knob, 8);
  label_widths(&p->backlight_label, p->backlight_label.natural + spacing);
  label_widths(&p->sublayer_label, p->sublayer_label.natural + spacing);
  stretch_by_content(&p->sublayer.gadget.gadget, 4);
  LayoutBox& file = p->model_file.gadget.gadget.box;
  file.natural = file.min_width + 4;
  // The path field may grow to four times its minimum, while its file button only gets 4 more than
  // its text.
  p->model_path.gadget.gadget.box.natural = 4 * p->model_path.gadget.gadget.box.min_width;
  int32_t widest = 0;
  for (PanelButton* b : {&p->capture, &p->create, &p->undo}) widest = std::max(widest, b->gadget.gadget.box.min_width);
  // Capture, create and undo ask for the same width, the widest of them plus 4, and keep their own
  // minimums.
  for (PanelButton* b : {&p->capture, &p->create, &p->undo}) b->gadget.gadget.box.natural = widest + 4;
}

// Makes the status line and the row of tool toggles. The caller empties status_text beforehand, so
// the label is measured without any text.
void tool_row(Maker& m, SidePanel* p) {
  m.label(&p->status, m.w->status_text, LABEL_HCENTRE | LABEL_VCENTRE);
  // The label helper makes a raw text value, so the kind is changed here, after the label has been
  // made.
  p->status.value.source_kind = VALUE_TEXT;
  // Measured while its text is empty: the line is as tall as the other labels.
  p->status.gadget.gadget.box.min_height = p->target_label.gadget.gadget.box.min_height;
  int32_t height = 12;
  for (int32_t i = 0; i < kTools; ++i) {
    m.button(&p->tools[i], button_toggle_init, kToolCodes[i], kToolLetters[i]);
    // Only the D toggle's height counts, and it is the last in the row, so the sizes can be set
    // only after the loop. A height under 12 is raised to 12.
    if (kToolCodes[i] == 331) height = std::max(height, p->tools[i].gadget.gadget.box.min_height);
  }
  // The toggles are as wide as they are high once the height is unscaled, and may stretch to a
  // little over double: a width of 20 gives a natural width of 42.
  const int32_t width = gui_unscale(height);
  for (PanelButton& t : p->tools) {
    t.gadget.gadget.box.min_height = height;
    t.gadget.gadget.box.min_width = width;
    t.gadget.gadget.box.natural = 2 * width + 2;
  }
}

// Each preset button shows its menu's first entry, the digit; the separate text argument is passed
// over because items are given. All get the widest one's width as minimum and natural width, so
// the strip stays even.
void presets(Maker& m, SidePanel* p) {
  int32_t widest = 0;
  for (int32_t i = 0; i < kPresets; ++i) {
    m.button(&p->presets[i], button_optgl_choice_init, kPanelPreset1 + uint32_t(i), kPresetLetters[i],
             p->preset_items[i]);
    widest = std::max(widest, p->presets[i].gadget.gadget.box.min_width);
  }
  for (PanelButton& b : p->presets) b.gadget.gadget.box.min_width = b.gadget.gadget.box.natural = widest;
}

// Makes the options of every tool at once and then sets their widths, group by group. The shape,
// pen and other item arrays must have been fetched before, as the buttons are measured from them.
void tool_options(Maker& m, SidePanel* p, int32_t spacing, int32_t gap) {
  m.label(&p->outline_label, message_text_shown(kTextPaintOutlineShape));
  m.button(&p->outline_shape, button_menu_init, kPanelOutlineShape, nullptr, p->shape_items);
  m.button(&p->select, button_choice_init, kPanelSelect, nullptr, p->select_items);
  m.button(&p->region_fill, button_choice_init, kPanelRegionFill, nullptr, p->region_fill_items);
  m.button(&p->invert, button_init, kPanelInvert, message_text_shown(kTextPaintRegionInvert));
  m.button(&p->deselect, button_init, kPanelDeselect, message_text_shown(kTextPaintRegionClear));
  m.label(&p->unfocus_label, message_text_shown(kTextPaintUnfocus));
  m.slider(&p->unfocus, kPanelUnfocus, 256, 0);
  m.check(&p->hard_edge, kPanelHardEdge, message_text_shown(kTextPaintHardEdge));
  m.check(&p->recolor, kPanelRecolor, message_text_shown(kTextPaintRecolor));
  m.label(&p->patching_label, message_text_shown(kTextPaintPatching));
  // The patching, underflow and tolerance sliders begin at the values in the drawing state, but
  // only on a first build; a rebuild keeps the sliders' own positions.
  m.slider(&p->patching, kPanelPatching, 256, m.w->state.fill_patching);
  m.label(&p->underflow_label, message_text_shown(kTextPaintUnderflow));
  m.slider(&p->underflow, kPanelUnderflow, 256, m.w->state.fill_underflow);
  m.label(&p->tolerance_label, message_text_shown(kTextPaintTolerance));
  m.slider(&p->tolerance, kPanelTolerance, 256, m.w->state.fill_tolerance);
  m.label(&p->pensize_label, message_text_shown(kTextPaintPensize));
  m.slider(&p->pensize, kPanelPenSize, 256, 0);
  // The only label of the slider rows aligned to the left; the others take the right alignment
  // that is the default.
  m.label(&p->pressure_label, message_text_shown(kTextPaintPenpressure), LABEL_LEFT | LABEL_VCENTRE);
  m.slider(&p->pressure, kPanelPressure, 256, 255);
  m.check(&p->opacity, kPanelOpacity, message_text_shown(kTextPaintOpacity));
  m.check(&p->thickness, kPanelThickness, message_text_shown(kTextPaintThickness));
  m.check(&p->filled, kPanelFilled, message_text_shown(kTextPaintFilled));
  m.check(&p->trace, kPanelTrace, message_text_shown(kTextPaintTrace));
  m.label(&p->smoothing_label, message_text_shown(kTextPicSmoothing));
  m.button(&p->smoothing, button_menu_init, kPanelSmoothing, nullptr, p->smoothing_items);
  m.button(&p->get_range, button_init, kPanelGetRange, message_text_shown(kTextPaintGetRange));
  m.button(&p->mirror_range, button_init, kPanelMirrorRange, message_text_shown(kTextPaintMirrorRange));

  m.button(&p->floating, button_init, kPanelFloating, message_text_shown(kTextPaintFloatingMask));
  m.label(&p->action_label, message_text_shown(kTextPaintSelect));
  m.button(&p->action, button_menu_init, kPanelAction, nullptr, p->action_items);
  m.button(&p->whole, button_choice_init, kPanelWhole, nullptr, p->whole_items);
  // The shader menu comes from the drawing state and may be null. Then no button is made, its
  // value is zeroed, and shader_exists keeps key_slots from setting a tip on it.
  const char* const* shaders = m.w->state.shader_menu;
  p->shader_exists = shaders != nullptr;
  if (p->shader_exists) {
    m.button(&p->shader, button_choice_init, kPanelShader, nullptr, shaders);
    stretch_by_content(&p->shader.gadget.gadget, 4);
  } else {
    p->shader.value.value = 0;
  }
  m.check(&p->pattern, kPanelPattern, message_text_shown(kTextPaintPattern));
  m.button(&p->pattern_get, button_init, kPanelPatternGet, message_text_shown(kTextPaintPatternGet));
  m.button(&p->move, button_toggle_init, kPanelMove, message_text_shown(kTextPaintPatternMove));
  morph_pointer_install(m.w);
  // Stays set until side_panel_release clears it together with panel_built.
  m.w->state.selection_controls = 1;
  m.button(&p->morph, button_optgl_choice_init, kPanelMorph, nullptr, p->morph_items);
  m.check(&p->constrain, kPanelConstrain, message_text_shown(kTextPaintConstrain));
  m.check(&p->closure, kPanelClosure, message_text_shown(kTextPaintClosure));
  m.check(&p->healer, kPanelHealer, message_text_shown(kTextPaintHealer));
  m.button(&p->healer_menu, button_menu_init, kPanelHealerMenu, nullptr, p->healer_items);
  m.check(&p->step_palette, kPanelStepPalette, message_text_shown(kTextPaintStepPalette));
  m.button(&p->fill_whole, button_choice_init, kPanelFillWhole, nullptr, p->fill_whole_items);
  m.button(&p->repeat, button_init, kPanelRepeat, message_text_shown(kTextPaintRepeat));
  m.label(&p->penmode_label, message_text_shown(kTextPaintPenmode));
  m.button(&p->pen_shape, button_menu_init, kPanelPenShape, nullptr, p->pen_shape_items);
  m.button(&p->pen_mode, button_menu_init, kPanelPenMode, nullptr, p->pen_mode_items);
  m.check(&p->gradient, kPanelGradient, message_text_shown(kTextPaintGradient));
  m.button(&p->gradient_menu, button_menu_init, kPanelGradientMenu, nullptr, p->gradient_items);
  m.check(&p->pressure_check, kPanelPressureCheck, message_text_shown(kTextPaintPressure));
  m.check(&p->to_edges, kPanelToEdges, message_text_shown(kTextPaintToEdges));
  m.check(&p->use_range, kPanelUseRange, message_text_shown(kTextPaintUseRange));
  m.check(&p->clone_pattern, kPanelClonePattern, message_text_shown(kTextPaintClonePattern));
  m.check(&p->palette_setup, kPanelPaletteSetup, message_text_shown(kTextPaintPaletteSetup));
  m.button(&p->setup_menu, button_menu_init, kPanelSetupMenu, nullptr, p->setup_items);
  m.button(&p->range1, button_toggle_init, kPanelRange1, "1");
  m.button(&p->range2, button_toggle_init, kPanelRange2, "2");
  m.button(&p->load_range, button_file_init, kPanelLoadRange, message_text_shown(kTextPaintLoadRange));
  m.button(&p->save_range, button_file_init, kPanelSaveRange, message_text_shown(kTextPaintSaveRange));
  // Healer stays off while a pattern fills.
  if (p->pattern.value.choice) p->healer.value.choice = 0;

  // The sliders take the Unfocus slider's widths: eight knob lengths to stretch.
  ScrollerGadget& unfocus = p->unfocus.gadget;
  // A knob shorter than 8 counts as 8, so the sliders are at least 32 wide and may stretch to 64
  // or more. The five sliders below copy the result and stay equal even if their own knobs differ.
  const int32_t knob = std::max(unfocus.min_knob, 8);
  unfocus.gadget.box.min_width = 4 * knob;
  unfocus.gadget.box.natural = 8 * knob;
  for (PanelSlider* s : {&p->patching, &p->underflow, &p->tolerance, &p->pensize, &p->pressure}) {
    s->gadget.gadget.box.min_width = unfocus.gadget.box.min_width;
    s->gadget.gadget.box.natural = unfocus.gadget.box.natural;
  }
  // The labels of the slider rows start their controls at one edge.
  PanelLabel* aligned[] = {&p->patching_label, &p->underflow_label, &p->tolerance_label,
                           &p->pensize_label, &p->pressure_label, &p->penmode_label};
  int32_t widest = 0;
  // Spacing less gap is added to every label alike, so the widest one decides: texts of 30 and 50
  // with spacing 6 and gap 4 make all six labels stretch to 52.
  for (PanelLabel* l : aligned) widest = std::max(widest, l->natural + spacing - gap);
  for (PanelLabel* l : aligned) label_widths(l, widest);
  // These labels do not share an edge, so each stretches from its own text width alone.
  for (PanelLabel* l : {&p->outline_label, &p->unfocus_label, &p->smoothing_label, &p->action_label})
    label_widths(l, l->natural + spacing);
  for (PanelCheck* c : {&p->opacity, &p->thickness, &p->filled, &p->trace, &p->pressure_check, &p->to_edges,
                        &p->use_range, &p->clone_pattern, &p->palette_setup})
    c->gadget.gadget.box.natural = c->gadget.gadget.box.min_width + spacing;
  // The check boxes that stand like labels stretch by the spacing beyond their text.
  for (PanelCheck* c : {&p->constrain, &p->recolor, &p->closure, &p->healer, &p->step_palette, &p->pattern, &p->gradient}) {
    LayoutBox& b = c->gadget.gadget.box;
    // Pattern and gradient leave out the gap, as the aligned labels above do. A box 50 wide with
    // spacing 6 and gap 2 stretches to 54, the others of that width to 56.
    b.natural = b.min_width + spacing - (c == &p->pattern || c == &p->gradient ? gap : 0);
  }
  {
    LayoutBox& b = p->floating.gadget.gadget.box;
    b.natural = b.min_width + spacing;
  }
  p->hard_edge.gadget.gadget.box.natural = p->hard_edge.gadget.gadget.box.min_width + spacing + 4;
  // The shader button is not in this list because it may not exist; it got its width where it was
  // made. The two range toggles are left at the natural width their constructor gave them.
  for (PanelButton* b : {&p->outline_shape, &p->select, &p->region_fill, &p->invert, &p->deselect,
                         &p->smoothing, &p->get_range, &p->mirror_range, &p->action, &p->whole,
                         &p->pattern_get, &p->move, &p->morph, &p->healer_menu, &p->fill_whole, &p->repeat, &p->pen_shape,
                         &p->pen_mode, &p->gradient_menu, &p->setup_menu, &p->load_range, &p->save_range})
    stretch_by_content(&b->gadget.gadget, 4);
}

// The spline group: delete, clear, load and save, the operation with Straighten and Point,
// "Fast preview" and the weight.
void spline_group(Maker& m, SidePanel* p, int32_t spacing) {
  m.label(&p->splines_label, message_text_shown(kTextPaintSplines));
  m.button(&p->spline_delete, button_danger_init, kPanelSplineDelete, message_text_shown(kTextPaintSplineDelete));
  m.button(&p->spline_clear, button_danger_init, kPanelSplineClear, message_text_shown(kTextPaintSplineDeleteAll));
  m.button(&p->spline_load, button_file_init, kPanelSplineLoad, message_text_shown(kTextPaintSplineLoad));
  m.button(&p->spline_save, button_file_init, kPanelSplineSave, message_text_shown(kTextPaintSplineSave));
  m.label(&p->spline_operation_label, message_text_shown(kTextPaintSplineOperation));
  m.button(&p->spline_operation, button_menu_init, kPanelSplineOperation, nullptr, p->spline_operation_items);
  m.button(&p->straighten, button_edit_init, kPanelStraighten, message_text_shown(kTextPaintToStraight));
  m.button(&p->to_point, button_edit_init, kPanelToPoint, message_text_shown(kTextPaintToPoint));
  if (!m.rebuild) p->fast_preview.value.choice = 1;
  m.check(&p->fast_preview, kPanelFastPreview, message_text_shown(kTextPaintLowPreview));
  m.label(&p->spline_weight_label, message_text_shown(kTextPaintSplineWeight));
  m.slider(&p->spline_weight, kPanelSplineWeight, 256, 255);
  m.number(&p->spline_weight_input, kPanelSplineWeightInput);
  // The input shows the slider's weight. The copy is made on every build, so on a rebuild the
  // slider wins over a number the input had kept.
  p->spline_weight_input.value.magnitude = p->spline_weight.value.position;
  for (PanelLabel* l : {&p->splines_label, &p->spline_operation_label, &p->spline_weight_label})
    label_widths(l, l->natural + spacing);
  for (PanelButton* b : {&p->spline_delete, &p->spline_clear, &p->spline_load, &p->spline_save, &p->spline_operation,
                         &p->straighten, &p->to_point})
    stretch_by_content(&b->gadget.gadget, 4);
  stretch_by_content(&p->fast_preview.gadget.gadget, spacing);
  LayoutBox& weight = p->spline_weight.gadget.gadget.box;
  // The order matters: the measured minimum becomes the natural width first, and only then is the
  // minimum halved. A slider measured at 100 wants 100 and can shrink to 50.
  weight.natural = weight.min_width;
  weight.min_width /= 2;
  LayoutBox& input = p->spline_weight_input.gadget.gadget.box;
  input.natural = 2 * input.min_width;
}

// The keyboard shortcuts that the tips of the panel's gadgets show, and the tips themselves.
void key_slots(SidePanel* p) {
  // Two gadgets may carry the same action: Whole and the fill's Whole share one, and so do Move
  // and Morph.
  const struct {
    GadgetRecord* gadget;
    const char* action;
  } keys[] = {
      {&p->pens[0].gadget.gadget, "paint_pen1"},
      {&p->pens[1].gadget.gadget, "paint_pen2"},
      {&p->pens[2].gadget.gadget, "paint_pen3"},
      {&p->pens[3].gadget.gadget, "paint_pen4"},
      {&p->target.gadget.gadget, "paint_pick_target"},
      {&p->shadow.gadget.gadget, "paint_shadow_toggle"},
      {&p->capture.gadget.gadget, "paint_capture"},
      {&p->create.gadget.gadget, "paint_new_picture_dialog"},
      {&p->undo.gadget.gadget, "undo"},
      {&p->sublayer.gadget.gadget, "layer_1"},
      {&p->select.gadget.gadget, "paint_set_mask"},
      {&p->region_fill.gadget.gadget, "paint_region_fill"},
      {&p->invert.gadget.gadget, "invert"},
      {&p->deselect.gadget.gadget, "clear"},
      {&p->floating.gadget.gadget, "paint_mask_to_select"},
      {&p->action.gadget.gadget, "paint_set"},
      {&p->whole.gadget.gadget, "paint_whole"},
      {&p->fill_whole.gadget.gadget, "paint_whole"},
      {&p->move.gadget.gadget, "paint_step_move_morph"},
      {&p->morph.gadget.gadget, "paint_step_move_morph"},
      {&p->closure.gadget.gadget, "paint_closure_toggle"},
      {&p->repeat.gadget.gadget, "paint_repeat"},
  };
  // The actions are looked up by name, so the strings must match the names under which the
  // shortcuts are known.
  for (const auto& k : keys) k.gadget->action = action_by_name(k.action);
  // The tips that name the row a gadget belongs to, and the help texts of the others.
  const TextId row_texts[kColourRows] = {9217, 9219, 9221, 9223, kTipHue, kTipSaturation, kTipValue};
  // Slider, input and ramp of a row get the same tip. Rows past the inputs have only a slider and,
  // where ramps were built, a ramp.
  for (int32_t i = 0; i < kColourRows; ++i) {
    p->colour_sliders[i].gadget.gadget.tip_text = row_texts[i];
    if (i < kColourInputs) p->colour_inputs[i].gadget.gadget.tip_text = row_texts[i];
    if (p->ramps_built) p->ramps[i].gadget.gadget.tip_text = row_texts[i];
  }
  const struct {
    GadgetRecord* gadget;
    TextId tip;
  } tips[] = {
      {&p->pensize.gadget.gadget, 9433},
      {&p->pressure.gadget.gadget, 9435},
      {&p->entry_name.gadget.gadget, kTipPaletteEntry},
      {&p->palette_code.gadget.gadget, kTipCode},
      {&p->remove.gadget.gadget, kTipDeletePalette},
      {&p->sublayer_opacity.gadget.gadget, kTipHelpSublayerOpacity},
      {&p->draw_on.gadget.gadget, kTipDrawOn},
      {&p->usage.gadget.gadget, kTipUsage},
      {&p->target.gadget.gadget, kTipTarget},
      {&p->model_path.gadget.gadget, kTipModelSheet},
      {&p->backlight.gadget.gadget, kTipBacklight},
      {&p->capture.gadget.gadget, kTipCapture},
      {&p->sublayer.gadget.gadget, kTipSublayer},
      {&p->smoothing.gadget.gadget, kTipSmoothing},
      {&p->select.gadget.gadget, kTipSelect},
      {&p->region_fill.gadget.gadget, kTipRegionFill},
      {&p->action.gadget.gadget, kTipAction},
      {&p->unfocus.gadget.gadget, kTipUnfocus},
      {&p->outline_shape.gadget.gadget, kTipOutline},
      {&p->whole.gadget.gadget, kTipWhole},
      {&p->fill_whole.gadget.gadget, kTipWhole},
      {&p->morph.gadget.gadget, kTipMorph},
      {&p->healer_menu.gadget.gadget, kTipHelpHealerMenu},
      {&p->patching.gadget.gadget, kTipPatching},
      {&p->underflow.gadget.gadget, kTipUnderflow},
      {&p->tolerance.gadget.gadget, kTipTolerance},
      {&p->pen_shape.gadget.gadget, kTipHelpPenShape},
      {&p->pen_mode.gadget.gadget, kTipPenType},
      {&p->gradient_menu.gadget.gadget, kTipGradient},
      {&p->opacity.gadget.gadget, kTipOpacity},
      {&p->thickness.gadget.gadget, kTipThickness},
      {&p->setup_menu.gadget.gadget, kTipHelpCouplingMode},
      {&p->range1.gadget.gadget, kTipHelpRange},
      {&p->range2.gadget.gadget, kTipHelpRange},
      {&p->spline_operation.gadget.gadget, kTipSplineOperation},
      {&p->spline_weight.gadget.gadget, kTipSplineWeight},
      {&p->spline_weight_input.gadget.gadget, kTipSplineWeight},
  };
  for (const auto& t : tips) t.gadget->tip_text = t.tip;
  if (p->shader_exists) p->shader.gadget.gadget.tip_text = kTipShader;
  for (PanelButton& b : p->pens) b.gadget.gadget.tip_text = kTipHelpPens;
  for (PanelButton& b : p->presets) b.gadget.gadget.tip_text = kTipHelpPresets;
  // The tool toggles in the row's order M, P, F, O, L, D.
  const TextId tool_tips[kTools] = {kTipHelpToolMask, kTipHelpToolPicker, kTipHelpToolFill,
                                    kTipHelpToolOutline, kTipHelpToolLine, kTipHelpToolDraw};
  // Both tool lists run parallel to kToolCodes, so the toggle at index i gets the tip and the
  // action of the tool it selects.
  for (int32_t i = 0; i < kTools; ++i) p->tools[i].gadget.gadget.tip_text = tool_tips[i];
  const char* const tools[kTools] = {"paint_mask", "paint_picker", "paint_fill", "paint_outline", "paint_line", "paint_draw"};
  for (int32_t i = 0; i < kTools; ++i) p->tools[i].gadget.gadget.action = action_by_name(tools[i]);
  const char* const presets[kPresets] = {"paint_preset1", "paint_preset2", "paint_preset3",
                                         "paint_preset4", "paint_preset5", "paint_preset6"};
  for (int32_t i = 0; i < kPresets; ++i) p->presets[i].gadget.gadget.action = action_by_name(presets[i]);
}

// Does nothing when the look is already right, so repeated calls cause no needless notification.
// Pass 0 for notify to change the flag alone, as the build does.
void disabled_set(GadgetRecord* g, bool disabled, int32_t notify) {
  const bool now = (g->flags & GADGET_INACTIVE_LOOK) != 0;
  if (now == disabled) return;
  if (disabled) g->flags |= GADGET_INACTIVE_LOOK;
  else g->flags &= ~GADGET_INACTIVE_LOOK;
  if (notify) notify_activate(g);
}

}  // namespace

// Turns on the preset of the current slot and turns off the others, so at most one is on; a slot
// number outside the row leaves them all off. Hidden presets get the right flag without a
// notification.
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

// Releases the gadgets and unlinks them from the window, but leaves their storage and values in
// the panel. A second call does nothing, so picture_panel_build can call it without checking.
void side_panel_release(PictureWindow* w) {
  SidePanel* p = &w->panel;
  if (!p->attached) return;
  GadgetRecord* all[kPanelGadgetMax];
  const int32_t n = panel_all_gadgets(w, all, kPanelGadgetMax);
  for (int32_t i = 0; i < n; ++i) {
    GadgetRecord* g = all[i];
    // The view is tested by address before the handlers are compared. Labels are reached through
    // their owner pointer, while the casts for the other kinds need the GadgetRecord to be the
    // first member of the gadget.
    if (g == &p->model_view.gadget) view_close(&p->model_view);
    else if (g->handler == label_handler) label_release(static_cast<LabelGadget*>(g->owner));
    else if (g->handler == scroller_handler) scroller_release(reinterpret_cast<ScrollerGadget*>(g));
    else if (g->handler == input_handler) input_release(reinterpret_cast<InputGadget*>(g));
    else if (g->handler == control_handler) control_release(reinterpret_cast<CheckBoxGadget*>(g));
    else if (g->handler == list_handler) {
      list_release(reinterpret_cast<ListGadget*>(g));
      top_bar_list_unlink(&w->level->window, reinterpret_cast<ListGadget*>(g));
    }
    else if (g->handler == sizer_handler) sizer_release(reinterpret_cast<SizerGadget*>(g));
    else button_release(reinterpret_cast<ButtonGadget*>(g));
    top_bar_unlink(&w->level->window, all[i]);
    all[i]->flags &= ~(GADGET_ACTIVE | GADGET_VISIBLE);
  }
  // Only attached is cleared. built stays true, and that is what lets the next build with rebuild
  // set keep the user's values.
  p->attached = false;
  w->state.panel_built = 0;
  w->state.selection_controls = 0;
}

// Builds the panel in storage that is used again each time: release the old gadgets, fetch texts,
// make the gadgets, add their looks, then bring the dependent values up to date. Returns 8 when
// the level window has no picture window. With rebuild 0 all values start afresh, even on a panel
// built before.
Status picture_panel_build(LevelWindow* l, int32_t rebuild) {
  PictureWindow* w = picture_window_of(l);
  if (!w) return 8;
  SidePanel* p = &w->panel;
  // The old gadgets must be released before the helpers set up new ones in the same memory.
  side_panel_release(w);
  // A rebuild asked for on a panel that was never built is treated as a first build, as there are
  // no values to keep.
  Maker m{w, &l->window, rebuild != 0 && p->built};
  // At least 4, even where the window's gap is smaller: a gap of 2 gives 4, a gap of 6 gives 6. So
  // spacing less gap is never negative in the width sums.
  const int32_t spacing = std::max(l->gap, 4);
  // The menus' items first: a choice or menu button is measured from its items when it is made.
  menu_items_fetch(p);
  colour_rows(m, p, spacing, l->gap);
  palette_page(m, p, spacing, l->gap);
  model_view(m, p);
  slot_column(m, p, spacing);
  column_rows(m, p, spacing, l->gap);
  // Emptied before tool_row, so that the status label is measured by its empty text and not by a
  // line left from before.
  w->status_text[0] = 0;
  p->status_whole[0] = 0;
  formats_fetch(&p->formats);
  // Has to come before tool_options, which makes the pen shape and pen mode menus from these
  // items.
  pen_items_fetch(p);
  tool_row(m, p);
  presets(m, p);
  tool_options(m, p, spacing, l->gap);
  spline_group(m, p, spacing);
  key_slots(p);
  // The looks go onto gadgets that exist, so these calls follow all the makers.
  colour_editor_gadgets_install(w);
  tool_pictograms_install(w);
  panel_menu_looks_install(w);
  colour_range_looks_install(w);
  // The lists; without a current palette the gadgets that need one are greyed out.
  panel_lists_build(w, m.rebuild);
  for (LayoutBox* b : {&p->panel_box, &p->slot_column_box, &p->preset_strip_box, &p->tool_area_box}) {
    box_init(b);
    b->theme_code = b->colour = l->window.style;
  }
  // State that a rebuild must not lose: the shape, the flip, the status width, the canvas size and
  // the tool page are set only on a first build.
  if (!m.rebuild) {
    p->shape = 0;
    p->flip_offset = 0;
    p->flip_name_id = 0;
    p->status_min_width = 0;
    // A new canvas has the default size until a picture is taken: the status line and the
    // panel widened for it are measured from that size, not from an empty canvas.
    w->state.picture_width = 320;
    w->state.picture_height = 240;
    // A tool page outside the range from kToolNone to kToolPicker falls back to kToolNone.
    if (w->state.tool_page < kToolNone || w->state.tool_page > kToolPicker) w->state.tool_page = kToolNone;
  }
  // On a rebuild the width can only grow: it keeps the larger of the stored width and the one
  // measured now. On a first build it was just set to 0, so the measured width counts.
  p->status_min_width = std::max(p->status_min_width, p->status.gadget.gadget.box.min_width);
  // The texts of this build may need a wider side area than the last.
  p->widened_for_texts = false;
  // Has to be set before preset_redraw, which returns at once while the panel is not attached.
  p->built = p->attached = true;
  w->state.panel_built = 1;  // the fill pattern's gadgets exist
  preset_redraw(w, w->current_slot);
  tool_option_popups_enable(w);
  // Called with notify 0, so only the flags change. For the line tool it reads the greyed look of
  // the gradient menu, so anything that alters that look must come before it.
  picture_panel_pen_options_dim(w, 0);
  pen_curves_from_panel(w);
  pen_from_panel(w);
  // The status line is hidden once more at the end, whatever the steps since it was made did to
  // its flag.
  p->status.gadget.gadget.flags &= ~GADGET_VISIBLE;
  // The hue, saturation and value rows follow from the RGB sliders, so they are worked out last,
  // when those have their positions.
  picture_panel_hsv_update(w);
  picture_info_line(w);
  return STATUS_OK;
}

// Finds the largest and smallest channel and the sextant's base angle, and adds the share d of the
// way through it. R 200, G 100, B 150 gives base 300, d 50 and saturation (10000 + 100) / 200 =
// 50, so hue is 300 + 300000 / 10000 = 330 and value is (20000 + 127) / 255 = 78. Outputs may stay
// unwritten, so the caller must set them first.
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
    // Red is not above green here and blue is at least green. Equal red and green under a larger
    // blue give d = max - min and thus 180 + 60 = 240; three equal channels give d = 0.
    max = B, min = std::min(R, G), base = 180, d = B - G;
  }
  if (max == 0) {
    *value = 0;
    // Black has no hue or saturation, so both keep their earlier values, and the division by max
    // below is avoided.
    return;
  }
  // Adding half of max rounds to the nearest percent: 100 of 200 gives 50, and a spread of 1 under
  // a maximum of 255 gives 0.
  const int32_t s = ((max - min) * 100 + max / 2) / max;
  *saturation = s;
  // For greys, and colours so near grey that s rounds to 0, the old hue is kept and the division
  // by zero avoided. The 6000 is 60 degrees times 100, because s is a percentage: max x s / 100
  // stands for max - min.
  if (s != 0) *hue = base + int32_t(int64_t(d) * 6000 / (int64_t(max) * s));
  *value = (max * 100 + 127) / 255;
}

// Copies the four RGBA slider positions into their number inputs and derives the last three rows
// from red, green and blue. It changes stored values only and redraws nothing itself.
void picture_panel_hsv_update(PictureWindow* w) {
  SidePanel* p = &w->panel;
  int32_t rgba[kColourInputs];
  for (int32_t i = 0; i < kColourInputs; ++i) {
    rgba[i] = int32_t(p->colour_sliders[i].value.position);
    p->colour_inputs[i].value.magnitude = uint32_t(rgba[i]);
  }
  // The current positions are passed in as starting values, so that a grey or black leaves the hue
  // slider where it was, and black the saturation too.
  int32_t hue = int32_t(p->colour_sliders[4].value.position);
  int32_t saturation = int32_t(p->colour_sliders[5].value.position);
  int32_t value = int32_t(p->colour_sliders[6].value.position);
  rgb_to_panel_hsv(rgba[1], rgba[2], rgba[3], &hue, &saturation, &value);
  p->colour_sliders[4].value.position = uint32_t(hue);
  p->colour_sliders[5].value.position = uint32_t(saturation);
  p->colour_sliders[6].value.position = uint32_t(value);
}

// Sorts the tools into cases. Draw, and mask or outline with a free shape, enable everything here;
// other shapes lose only the smoothing; the line tool lets the gradient menu decide on the pen
// options; the remaining tools lose the smoothing.
void picture_panel_pen_options_dim(PictureWindow* w, int32_t notify) {
  SidePanel* p = &w->panel;
  GadgetRecord* pen[] = {&p->opacity.gadget.gadget,        &p->thickness.gadget.gadget,
                         &p->pensize_label.gadget.gadget,  &p->pensize.gadget.gadget,
                         &p->pressure_label.gadget.gadget, &p->pressure.gadget.gadget,
                         &p->pen_shape.gadget.gadget};
  GadgetRecord* smoothing[] = {&p->smoothing_label.gadget.gadget, &p->smoothing.gadget.gadget};
  const int32_t tool = w->state.tool_page;
  // Shapes 3 and 4 count as free, and for the mask and outline tools only these bring the pen
  // options and smoothing into use.
  const bool free_shape = p->shape == 3 || p->shape == 4;
  if (tool == kToolDraw || ((tool == kToolMask || tool == kToolOutline) && free_shape)) {
    for (GadgetRecord* g : pen) disabled_set(g, false, notify);
    for (GadgetRecord* g : smoothing) disabled_set(g, false, notify);
  } else if (tool == kToolMask || tool == kToolOutline) {
    // The pen options are left as they were in this case; only smoothing is greyed out.
    for (GadgetRecord* g : smoothing) disabled_set(g, true, notify);
  } else if (tool == kToolLine) {
    // A gradient line has no pen: the pen options are off exactly while the gradient menu is on.
    const bool gradient_on = !(p->gradient_menu.gadget.gadget.flags & GADGET_INACTIVE_LOOK);
    // When the gradient menu is greyed out the pen options are enabled, and the other way round.
    // The smoothing below changes its flag without a notification, even if the caller asked for
    // one.
    for (GadgetRecord* g : pen) disabled_set(g, gradient_on, notify);
    for (GadgetRecord* g : smoothing) disabled_set(g, true, 0);
  } else {
    for (GadgetRecord* g : smoothing) disabled_set(g, true, 0);
  }
}
