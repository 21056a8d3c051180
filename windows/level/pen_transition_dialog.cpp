// The pen-transition dialog: opening with the picture window's pen, the colour buttons and their
// swatches, the sliders with their steps and value labels, the activity rules, "Draw" and closing.
#include "windows/level/pen_transition_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compositor/display_views.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "foundation/text_format.h"
#include "gui/gadget_services.h"
#include "gui/graf_settings.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/widget_support.h"
#include "gui/window_paint.h"
#include "image/image_descriptor.h"
#include "image/pixel_map.h"
#include "image/run_coded_image.h"
#include "paint/picture_window_state.h"
#include "raster/line_drawing.h"
#include "raster/square_table.h"
#include "windows/dialog_parts.h"

namespace {

// Lets the user choose a first and a last value for each pen property and starts a drawing that
// runs between them. The slider positions are the working state: buttons, step functions and
// labels read or write them directly, while the colour field decides for both ends whether they
// mean a palette reference or direct channels. Changes pass through the handler, which refreshes
// labels, activity and swatches. Drawing copies the values into the picture window's state, tears
// the dialog down and sends the level window a command. The dialog is allocated on opening and
// freed by teardown, so nothing may use it afterwards.
constexpr uint32_t kTextTitle = 10161, kTextArrow = 10163, kTextDraw = 10165, kTextModeLabel = 10167,
                   kTextFirst = 10176, kTextLast = 10178, kTextCancel = 9;
constexpr uint32_t kTextModes[4] = {10169, 10171, 10173, 10175};
constexpr uint32_t kTextPairs[kPenPairs] = {9217, 9219, 9221, 9223, 9433, 9435};
constexpr uint32_t kActionClose = 0x40A, kActionAltMenu1 = 25;
constexpr uint32_t kActionPaintCapture = 0x400021, kActionPaintNext = 0x400022,
                   kActionTransparent = 0x40002C, kActionBlack = 0x40002D, kActionGray = 0x40002E;
constexpr uint32_t kPaintContext = 0x400000, kCloseContext = 0x400;
constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;
const char* const kColourButtonTexts[2] = {"1", "2"};

// A palette reference keeps its index in bits 0-15 and a non-zero strength in bits 16-23, for
// example 0x800005 for entry 5 at strength 128. Values from 0x1000000 up are direct colours with
// alpha in the top byte.
bool is_palette(uint32_t c) { return c >= 0x10000 && c <= 0xFFFFFF; }

PenTransitionDialog* dialog_of(PictureWindowState* picture) {
  return picture ? static_cast<PenTransitionDialog*>(picture->pen_transition_dialog) : nullptr;
}

// Returns the slider's own position by reference, so a write here changes the slider's value at
// once but draws nothing.
uint32_t& value_at(PenTransitionDialog* d, int32_t index) { return d->slider_values[index].position; }

void set_pair(PenTransitionDialog* d, int32_t pair, int32_t end, uint32_t value) {
  // Sliders lie in pairs, the first value at an even index and the last value right after it. The
  // mask lets callers pass a shifted colour as it is: for 0x80402010, c >> 16 is 0x8040 and the
  // red value becomes 0x40.
  value_at(d, 2 * pair + end) = value & 0xFF;
}

// The picture window's current colour: palette references set the strength (and the swatch
// colour from the resolved entry), direct colours all four channels, of one end or both.
void colour_take(PenTransitionDialog* d, int32_t from_end, int32_t to_end) {
  PictureWindowState* p = d->picture;
  const int32_t index = std::clamp(p->colour_slot_index, 0, 4);
  const uint32_t c = p->colour_slots[index];
  for (int32_t end = from_end; end <= to_end; ++end) {
    // This value sets only the alpha to 0; the colour channels and the dialog's kind of colour
    // remain, so a direct colour stays direct.
    if (c == 0xFFFF) {
      set_pair(d, kPenPairAlpha, end, 0);
      continue;
    }
    if (c < 0x1000000) {
      set_pair(d, kPenPairAlpha, end, c >> 16);
      // The swatch colour and the kind of colour exist once for both ends, so taking a palette
      // reference for one end turns the other end into a palette colour as well.
      p->swatch_colour = p->resolved_colours[index];
      d->colour = c;
      continue;
    }
    set_pair(d, kPenPairAlpha, end, c >> 24);
    set_pair(d, kPenPairRed, end, c >> 16);
    set_pair(d, kPenPairRed + 1, end, c >> 8);
    set_pair(d, kPenPairRed + 2, end, c);
    d->colour = c;
  }
}

void start_values(PenTransitionDialog* d) {
  PictureWindowState* p = d->picture;
  const uint32_t c = p->colour_slots[std::clamp(p->colour_slot_index, 0, 4)];
  for (int32_t i = 0; i < 2 * kPenPairs; ++i) value_at(d, i) = 0;
  // Set before colour_take, because that function leaves the field alone when the slot holds
  // 0xFFFF.
  d->colour = c;
  colour_take(d, 0, 1);
  if (c < 0x1000000) {
    d->colour = c;
    for (int32_t pair = kPenPairRed; pair < kPenPairRed + 3; ++pair) set_pair(d, pair, 0, 0), set_pair(d, pair, 1, 0);
  }
  // Both ends start with equal values throughout, so pen_transition_changes answers false and the
  // draw button is inactive until something is altered.
  for (int32_t end = 0; end < 2; ++end) {
    set_pair(d, kPenPairSize, end, uint32_t(std::clamp(p->pen_size, 0, 255)));
    set_pair(d, kPenPairPressure, end, uint32_t(std::clamp(p->pen_pressure, 0, 255)));
  }
}

// Needs a pushed drawing target, as it measures in the current font. A missing text or a failed
// measurement gives 0.
int32_t text_width(uint32_t id) {
  const char* t = message_text_or_empty(id);
  Rect e{};
  if (!*t || text_extent(t, uint32_t(std::strlen(t)), &e) != STATUS_OK) return 0;
  return e.x2 - e.x1;
}

// The size from the dialog's texts in the level window's drawing context.
void size_compute(PenTransitionDialog* d, int32_t* width, int32_t* height) {
  // With the level window closed nothing is measured, and the result is the minimum width of 20
  // and a height of 18 * 14 = 252.
  int32_t row = 14, widest = 0;
  WindowRecord* level = d->level;
  if (level && (level->flags & WINDOW_OPEN)) {
    DrawStackEntry entry;
    draw_push(&entry, &level->target);
    Rect e{};
    if (text_extent("Wg", 2, &e) == STATUS_OK) row = std::max(row, e.y2 - e.y1 + 4);
    widest = text_width(kTextArrow) + 2 * 3 * row;
    for (uint32_t id : kTextPairs) widest = std::max(widest, text_width(id) + 2 * 6 * row);
    widest = std::max(widest, text_width(kTextDraw) + text_width(kTextCancel) + 4 * row);
    draw_pop();
  }
  *width = std::max(20, 2 * widest);
  *height = std::max(20, 18 * row);
}

void geometry_take(PenTransitionDialog* d) {
  WindowPlacement* place = window_placement_get(kPenTransitionPlacement);
  // A negative width marks a placement that holds no geometry yet. The low two bits of its state
  // carry the transition mode, as teardown writes them.
  if (place && place->width >= 0) {
    d->window.x = place->x;
    d->window.y = place->y;
    d->window.width = std::max(20, place->width);
    d->window.height = std::max(20, place->height);
    d->mode = place->state & 3;
    return;
  }
  int32_t width, height;
  size_compute(d, &width, &height);
  d->window.width = width;
  d->window.height = height;
  const WindowRecord* l = d->level;
  // Dividing by 18 gets back the row height that size_compute multiplied.
  const int32_t row = height / 18;
  // Three quarters of the free width go to the left: in a level window at x 0 that is 1000 wide, a
  // dialog of 400 starts at 450. Its lower edge stays an eighth of a row above the level window's.
  d->window.x = l ? l->x + (3 * l->width - 3 * width) / 4 : 0;
  d->window.y = l ? l->y + l->height - row / 8 - height : 0;
  d->mode = 0;
}

void attach(PenTransitionDialog* d, GadgetRecord* g) { dialog_attach(&d->window, g); }

// The colour buttons draw their swatch over their face after every message.
int colour_button_handler(MessageRecord* m, GadgetRecord* g) {
  auto* b = reinterpret_cast<ButtonGadget*>(g);
  auto* d = reinterpret_cast<PenTransitionDialog*>(g->window);
  const int32_t end = b == &d->colour_buttons[0] ? 0 : 1;
  // Runs the button's original handler first, since its drawing would cover the swatch. The dialog
  // and the button are still used after this call, so nothing it triggers may free them; that is
  // why the colour buttons' action must never tear the dialog down.
  const int answer = d->button_handlers[end](m, g);
  pen_colour_swatch_draw(b);
  return answer;
}

void gadgets_build(PenTransitionDialog* d) {
  WindowRecord* w = &d->window;
  for (int32_t end = 0; end < 2; ++end) {
    d->colour_values[end] = GadgetValue{kPenFirstColour + uint32_t(end), 0, VALUE_TEXT_RAW, kColourButtonTexts[end]};
    button_edit_init(&d->colour_buttons[end], &d->colour_values[end], w);
    // The original handler has to be saved after the init call has set it and before it is
    // replaced. A rebuild goes through the same steps, so the replacement never ends up calling
    // itself.
    d->button_handlers[end] = d->colour_buttons[end].gadget.handler;
    d->colour_buttons[end].gadget.handler = colour_button_handler;
    attach(d, &d->colour_buttons[end].gadget);
    if (end == 0) {
      d->arrow_value = dialog_text_value(0, kTextArrow);
      label_init(&d->arrow, &d->arrow_value, w);
      d->arrow.align = LABEL_HCENTRE | LABEL_VCENTRE;
      attach(d, &d->arrow.gadget);
    }
  }
  for (int32_t pair = 0; pair < kPenPairs; ++pair) {
    d->row_label_values[pair] = dialog_text_value(0, kTextPairs[pair]);
    label_init(&d->row_labels[pair], &d->row_label_values[pair], w);
    d->row_labels[pair].align = LABEL_LEFT | LABEL_VCENTRE;
    attach(d, &d->row_labels[pair].gadget);
    for (int32_t end = 0; end < 2; ++end) {
      const int32_t i = 2 * pair + end;
      // Command, range and visible part are set here but not the position, which start_values has
      // filled before and which stays in the dialog record over a rebuild.
      RangeValue& v = d->slider_values[i];
      v.value = kPenSliderFirst + uint32_t(i);
      v.total = 255;
      v.visible = 0;
      slider_init(&d->sliders[i], &v, w);
      // Size and pressure sliders get no step function and keep the slider's own stepping.
      if (pair == kPenPairAlpha) d->sliders[i].step_fn = pen_alpha_slider_step;
      else if (pair < kPenPairSize) d->sliders[i].step_fn = pen_colour_slider_step;
      d->sliders[i].step_data = d;
      attach(d, &d->sliders[i].gadget);
      // The label points at the dialog's text buffer, so pen_transition_value_labels only rewrites
      // the buffer and notifies the label.
      d->value_label_values[i] = GadgetValue{0, 0, VALUE_TEXT_RAW, d->value_texts[i]};
      label_init(&d->value_labels[i], &d->value_label_values[i], w);
      d->value_labels[i].align = LABEL_LEFT | LABEL_VCENTRE;
      attach(d, &d->value_labels[i].gadget);
    }
  }
  d->row_label_values[kPenPairs] = dialog_text_value(0, kTextModeLabel);
  label_init(&d->row_labels[kPenPairs], &d->row_label_values[kPenPairs], w);
  d->row_labels[kPenPairs].align = LABEL_LEFT | LABEL_VCENTRE;
  attach(d, &d->row_labels[kPenPairs].gadget);
  for (int i = 0; i < 4; ++i) d->mode_texts[i] = message_text_or_empty(kTextModes[i]);
  // The null entry ends the list of mode texts for the menu.
  d->mode_texts[4] = nullptr;
  // The choice comes from the mode field, which the handler updates on each menu change, so the
  // selection survives a rebuild.
  d->mode_value = GadgetValue{kPenMode, uint32_t(d->mode & 3), VALUE_ARRAY_RAW, d->mode_texts};
  button_menu_init(&d->mode_menu, &d->mode_value, w);
  attach(d, &d->mode_menu.gadget);
  d->draw_value = dialog_text_value(kPenDraw, kTextDraw);
  button_init(&d->draw_button, &d->draw_value, w);
  d->draw_button.gadget.action = kActionPaintCapture;
  attach(d, &d->draw_button.gadget);
  d->cancel_value = dialog_text_value(kPenCancel, kTextCancel);
  button_cancel_init(&d->cancel_button, &d->cancel_value, w);
  d->cancel_button.gadget.action = kActionClose;
  attach(d, &d->cancel_button.gadget);
  d->built = true;
}

// The built flag makes a second call do nothing, which happens when the dialog is torn down after
// a release for a rebuild. Gadget list and focus are cleared so the window keeps no reference to
// released gadgets.
void gadgets_release(PenTransitionDialog* d) {
  if (!d->built) return;
  button_release(&d->cancel_button);
  button_release(&d->draw_button);
  button_release(&d->mode_menu);
  for (LabelGadget& l : d->row_labels) label_release(&l);
  for (int32_t i = 0; i < 2 * kPenPairs; ++i) {
    label_release(&d->value_labels[i]);
    scroller_release(&d->sliders[i]);
  }
  label_release(&d->arrow);
  for (ButtonGadget& b : d->colour_buttons) button_release(&b);
  d->window.gadgets = nullptr;
  d->window.focus_gadget = nullptr;
  d->built = false;
}

// The inactive look and the taking of messages are switched together, so a greyed gadget cannot be
// operated. Without a change of state it returns early, which spares a redraw on every slider
// movement.
void inactive_set(GadgetRecord* g, bool inactive, bool redraw) {
  const bool was = g->flags & GADGET_INACTIVE_LOOK;
  if (was == inactive) return;
  if (inactive) g->flags = (g->flags | GADGET_INACTIVE_LOOK) & ~GADGET_TAKES_MESSAGES;
  else g->flags = (g->flags & ~GADGET_INACTIVE_LOOK) | GADGET_TAKES_MESSAGES;
  if (redraw) gadget_draw(g);
}

void redraw_colour_button(PenTransitionDialog* d, int32_t end) {
  if (d->built && (d->window.flags & WINDOW_OPEN)) gadget_draw(&d->colour_buttons[end].gadget);
}

uint32_t button_binding(const MessageRecord* m) {
  return keymap_lookup_buttons(m->flags, kPaintContext);
}

// The mouse button's key binding selects black, half-strength grey, transparent or, for any other
// binding, the picture window's current colour, and only the pressed end gets the new values.
void colour_pressed(PenTransitionDialog* d, int32_t end, const MessageRecord* m) {
  const bool palette_before = is_palette(d->colour);
  switch (button_binding(m)) {
    case kActionBlack:
      set_pair(d, kPenPairAlpha, end, 255);
      for (int32_t pair = kPenPairRed; pair < kPenPairRed + 3; ++pair) set_pair(d, pair, end, 0);
      // Black and grey are direct colours, so a palette reference has to give way, or the colour
      // sliders set above would be ignored. The transparent case changes only the alpha and can
      // keep the palette reference.
      if (is_palette(d->colour)) d->colour = kBlack;
      break;
    case kActionGray:
      // The loop relies on the alpha pair standing directly before the three colour pairs.
      for (int32_t pair = kPenPairAlpha; pair < kPenPairRed + 3; ++pair) set_pair(d, pair, end, 128);
      if (is_palette(d->colour)) d->colour = 0x80808080u;
      break;
    case kActionTransparent:
      set_pair(d, kPenPairAlpha, end, 0);
      break;
    default:
      colour_take(d, end, end);
      break;
  }
  if (d->built && (d->window.flags & WINDOW_OPEN)) {
    for (int32_t pair = kPenPairAlpha; pair < kPenPairRed + 3; ++pair) gadget_draw(&d->sliders[2 * pair + end].gadget);
  }
  redraw_colour_button(d, end);
  // The other end's swatch is derived from the same colour field, so it needs painting too when
  // that field changes between palette and direct.
  if (palette_before != is_palette(d->colour)) redraw_colour_button(d, 1 - end);
  pen_transition_value_labels(d, 1);
  pen_transition_activity(d, 1);
}

void slider_changed(PenTransitionDialog* d, int32_t id, const MessageRecord* m) {
  const bool both = keymap_lookup_buttons(m->flags, 0) == kActionAltMenu1;
  // This comes before the activity update because it may copy the value to the partner slider, and
  // the activity depends on whether the two ends differ.
  pen_transition_value_labels(d, both ? id | kPenCopyToPartner : id);
  pen_transition_activity(d, 1);
  const int32_t index = id - int32_t(kPenSliderFirst);
  // Only alpha and colour sliders affect the swatches; the lowest bit of the index tells which end
  // was moved.
  if (index < 2 * (kPenPairRed + 3)) {
    if (both) {
      redraw_colour_button(d, 0);
      redraw_colour_button(d, 1);
    } else {
      redraw_colour_button(d, index & 1);
    }
  }
}

void draw_now(PenTransitionDialog* d) {
  // The key binding can lead here while the draw button is inactive, so the condition is tested
  // again.
  if (!pen_transition_changes(d)) return;
  // The level window is remembered and the parameters are written first, because the teardown
  // frees the dialog. Callers must not touch the dialog after this function either.
  WindowRecord* level = d->level;
  pen_transition_parameters_write(d, d->picture);
  pen_transition_dialog_teardown(d, 0);
  if (!level || !level->handler) return;
  // The message carries a pointer to this value; being static, it remains valid even if the
  // receiver keeps the pointer after the call.
  static GadgetValue command{kPenTransitionCommand, 0, VALUE_PLAIN, nullptr};
  MessageRecord m{};
  m.code = MSG_CHANGED;
  m.target = level;
  payload_put_u32(&m, kPenTransitionCommand, 0);
  payload_put_pointer(&m, &command, 8);
  level->handler(&m);
}

uint32_t key_action(MessageRecord* m, uint32_t context) {
  KeyPayload* k = key_payload(m);
  const KeyInput input{k->key_code, k->ascii, 0, m->flags};
  return keymap_lookup(input, context);
}

uint8_t over(const uint8_t* t, int32_t c, int32_t k) { return uint8_t(square_product(t, c, k)); }

// The swatch of one colour on itself.
uint32_t swatch_fill(uint32_t* pixels, int32_t width, int32_t height, const void* data) {
  const uint32_t colour = *static_cast<const uint32_t*>(data);
  colour_swatch_image(pixels, colour, colour, width, height);
  return kPictureRunCoded;
}

}  // namespace

uint8_t pen_transition_first(const PenTransitionDialog* d, int32_t pair) {
  return uint8_t(d->slider_values[2 * pair].position);
}
uint8_t pen_transition_last(const PenTransitionDialog* d, int32_t pair) {
  return uint8_t(d->slider_values[2 * pair + 1].position);
}

bool pen_transition_changes(const PenTransitionDialog* d) {
  auto differs = [d](int32_t pair) { return pen_transition_first(d, pair) != pen_transition_last(d, pair); };
  // Alpha, size and pressure count for both kinds of colour. Red, green and blue count only for
  // direct colours, since a palette reference does not use them.
  if (differs(kPenPairAlpha) || differs(kPenPairSize) || differs(kPenPairPressure)) return true;
  return !is_palette(d->colour) && (differs(kPenPairRed) || differs(kPenPairRed + 1) || differs(kPenPairRed + 2));
}

void pen_transition_parameters_write(const PenTransitionDialog* d, PictureWindowState* p) {
  const uint32_t c = d->colour;
  if (is_palette(c)) {
    // The first colour is stored at full strength, with its real alpha in a field of its own,
    // while the last colour carries its alpha inside. For 0x800005 with a last alpha of 64 this
    // gives 0xFF0005 and 0x400005.
    p->transition_first_colour = c | 0xFF0000u;
    p->transition_last_colour = (c & 0xFF00FFFFu) | uint32_t(pen_transition_last(d, kPenPairAlpha)) << 16;
  } else {
    // Direct colours follow the same scheme: the first is opaque with its alpha kept apart, the
    // last has its alpha in the top byte.
    p->transition_first_colour = 0xFF000000u | uint32_t(pen_transition_first(d, kPenPairRed)) << 16 |
                                 uint32_t(pen_transition_first(d, kPenPairRed + 1)) << 8 |
                                 pen_transition_first(d, kPenPairRed + 2);
    p->transition_last_colour = uint32_t(pen_transition_last(d, kPenPairAlpha)) << 24 |
                                uint32_t(pen_transition_last(d, kPenPairRed)) << 16 |
                                uint32_t(pen_transition_last(d, kPenPairRed + 1)) << 8 |
                                pen_transition_last(d, kPenPairRed + 2);
  }
  p->transition_first_alpha = pen_transition_first(d, kPenPairAlpha);
  p->transition_mode = uint8_t(d->mode_value.choice & 3);
  p->transition_first_size = pen_transition_first(d, kPenPairSize);
  p->transition_last_size = pen_transition_last(d, kPenPairSize);
  p->transition_first_pressure = pen_transition_first(d, kPenPairPressure);
  p->transition_last_pressure = pen_transition_last(d, kPenPairPressure);
}

// Steps through the stops 0, 128 and 255 together with the given values, and wraps at both ends:
// up from 255 gives 0, down from 0 gives 255. With values 110 and 200, stepping up from 100 gives
// 110, 128, 200, 255 and then 0.
uint32_t pen_slider_step_value(uint32_t v, bool up, const uint32_t* values, int32_t count) {
  if (up) {
    if (v >= 255) return 0;
    uint32_t next = v < 128 ? 128 : 255;
    // Only values strictly above the current one count, so the slider's own position, which is in
    // the list too, cannot hold the step in place.
    for (int32_t i = 0; i < count; ++i)
      if (values[i] > v) next = std::min(next, values[i]);
    return next;
  }
  if (v == 0) return 255;
  // From 128 itself the next stop down is 0, unless a given value lies between; with 110 in the
  // list, the step from 128 goes to 110.
  uint32_t next = v <= 128 ? 0 : 128;
  for (int32_t i = 0; i < count; ++i)
    if (values[i] < v) next = std::max(next, values[i]);
  return next;
}

namespace {
uint32_t step_among(ScrollerGadget* s, uint32_t mode, uint32_t proposed, int32_t from, int32_t to) {
  if (mode != 1 && mode != 2) return proposed;
  auto* d = static_cast<PenTransitionDialog*>(s->step_data);
  // Six places are enough for the three colour pairs; a caller with a wider range of sliders would
  // overrun the array.
  uint32_t values[6];
  int32_t n = 0;
  for (int32_t i = from; i < to; ++i) values[n++] = d->slider_values[i].position;
  return pen_slider_step_value(static_cast<RangeValue*>(s->gadget.value)->position, mode == 2, values, n);
}
}  // namespace

uint32_t pen_colour_slider_step(ScrollerGadget* s, uint32_t mode, uint32_t proposed, uint32_t, uint32_t) {
  // All six colour sliders serve as stops for each other, so a step can land on the exact value of
  // another channel or of the other end.
  return step_among(s, mode, proposed, 2 * kPenPairRed, 2 * (kPenPairRed + 3));
}

uint32_t pen_alpha_slider_step(ScrollerGadget* s, uint32_t mode, uint32_t proposed, uint32_t, uint32_t) {
  // The alpha sliders are taken to be indexes 0 and 1, so the alpha pair has to remain the first
  // one.
  return step_among(s, mode, proposed, 0, 2);
}

// With 0 all texts are formatted without drawing, with 1 they are also redrawn. Any other number
// is a slider's command, optionally with the copy flag, so slider commands must never be 0 or 1.
// Commands outside the sliders are ignored.
void pen_transition_value_labels(PenTransitionDialog* d, int32_t how) {
  auto format = [d](int32_t i) {
    const FormatItem item = format_int(int32_t(d->slider_values[i].position), true);
    text_format(message_text_or_empty((i & 1) ? kTextLast : kTextFirst), &item, d->value_texts[i],
                sizeof d->value_texts[i], 0);
  };
  const bool shown = d->built && (d->window.flags & WINDOW_OPEN);
  if (how == 0 || how == 1) {
    for (int32_t i = 0; i < 2 * kPenPairs; ++i) {
      format(i);
      if (how == 1 && shown) notify_value(&d->value_labels[i].gadget);
    }
    return;
  }
  const int32_t id = how & ~kPenCopyToPartner;
  const int32_t i = id - int32_t(kPenSliderFirst);
  if (i < 0 || i >= 2 * kPenPairs) return;
  format(i);
  if (shown) notify_value(&d->value_labels[i].gadget);
  if (!(how & kPenCopyToPartner)) return;
  // Flipping the lowest bit switches between the two ends of a pair, such as 4 and 5.
  const int32_t partner = i ^ 1;
  d->slider_values[partner].position = d->slider_values[i].position;
  format(partner);
  if (shown) {
    scroller_update(&d->sliders[partner]);
    notify_value(&d->value_labels[partner].gadget);
  }
}

// Works from the current slider values, so it has to run after every change to them. The mode row
// and the draw button depend on a difference between the ends, the colour rows on the colour being
// direct.
void pen_transition_activity(PenTransitionDialog* d, int32_t redraw) {
  if (!d->built) return;
  const bool draw = redraw && (d->window.flags & WINDOW_OPEN);
  const bool changes = pen_transition_changes(d);
  inactive_set(&d->row_labels[kPenPairs].gadget, !changes, draw);
  inactive_set(&d->mode_menu.gadget, !changes, draw);
  inactive_set(&d->draw_button.gadget, !changes, draw);
  const bool palette = is_palette(d->colour);
  for (int32_t pair = kPenPairRed; pair < kPenPairRed + 3; ++pair) {
    inactive_set(&d->row_labels[pair].gadget, palette, draw);
    for (int32_t end = 0; end < 2; ++end) {
      inactive_set(&d->sliders[2 * pair + end].gadget, palette, draw);
      inactive_set(&d->value_labels[2 * pair + end].gadget, palette, draw);
    }
  }
}

Status pen_transition_dialog(WindowRecord* level, PictureWindowState* picture, int32_t mode) {
  PenTransitionDialog* d = dialog_of(picture);
  if (mode == 0) {
    // An open dialog of this picture window is closed first, which stores its placement and frees
    // it, so the new one opens at the same position.
    if (d) pen_transition_dialog_close(d, 0);
    // Zeroed memory matters here: the built and armed flags must start out false.
    d = static_cast<PenTransitionDialog*>(std::calloc(1, sizeof(PenTransitionDialog)));
    if (!d) return STATUS_NO_MEMORY;
    // Set before the window opens, because the handler refuses messages for a dialog that its
    // picture window does not point to.
    picture->pen_transition_dialog = d;
    d->level = level;
    d->picture = picture;
    window_init(&d->window);
    d->window.style = THEME_LOOK_DIALOG;
    d->window.owner = level;
    d->window.flags |= WINDOW_SIZE_MESSAGES;
    d->window.handler = pen_transition_dialog_handler;
    d->window.title = message_text_or_empty(kTextTitle);
    geometry_take(d);
    start_values(d);
    window_add(&d->window);
    if (window_open(&d->window) != STATUS_OK) {
      // A failed opening takes back each step, and the picture window's pointer is cleared before
      // the memory goes.
      window_remove(&d->window);
      picture->pen_transition_dialog = nullptr;
      std::free(d);
      return STATUS_DENIED;
    }
  } else {
    // A rebuild needs the existing dialog; it renews title and gadgets but keeps the slider
    // values, the colour and the window.
    if (!d) return STATUS_DENIED;
    d->window.title = message_text_or_empty(kTextTitle);
  }
  gadgets_build(d);
  pen_transition_value_labels(d, 0);
  pen_transition_activity(d, 0);
  pen_transition_dialog_layout(d);
  return STATUS_OK;
}

void pen_transition_dialog_layout(PenTransitionDialog* d) {
  if (!d->built) return;
  const int32_t W = d->window.width, H = d->window.height;
  const int32_t m = 4;
  const int32_t rows = 2 + kPenPairs + 1;  // colours, six pairs, mode, buttons
  // The rows share the height left after the gaps: for 252 that is (252 - 40) / 9 = 23. Below 12
  // they stop shrinking.
  const int32_t row = std::max(12, (H - (rows + 1) * m) / rows);
  // The label columns from their widest texts in the window's font.
  int32_t label_w = 0, value_w = 8;
  if (d->window.flags & WINDOW_OPEN) {
    DrawStackEntry entry;
    draw_push(&entry, &d->window.target);
    for (uint32_t id : kTextPairs) label_w = std::max(label_w, text_width(id) + 4);
    label_w = std::max(label_w, text_width(kTextModeLabel) + 4);
    char widest[20];
    // The value columns are sized for 255, the largest number a slider can show, so they do not
    // change width while a slider moves.
    const FormatItem item = format_int(255, true);
    for (uint32_t id : {kTextFirst, kTextLast}) {
      text_format(message_text_or_empty(id), &item, widest, sizeof widest, 0);
      Rect e{};
      if (widest[0] && text_extent(widest, uint32_t(std::strlen(widest)), &e) == STATUS_OK)
        value_w = std::max(value_w, e.x2 - e.x1 + 4);
    }
    draw_pop();
  }
  for (const LabelGadget& l : d->row_labels) label_w = std::max(label_w, l.gadget.box.min_width);
  int32_t y = m;
  const int32_t half = (W - 3 * m) / 2;
  const int32_t arrow_w = std::max(d->arrow.gadget.box.min_width, 8);
  const int32_t button_w = std::max(8, (W - 2 * m - arrow_w - 2 * m) / 2);
  d->colour_buttons[0].gadget.box.rect = {m, y, m + button_w, y + row};
  d->arrow.gadget.box.rect = {m + button_w + m, y, m + button_w + m + arrow_w, y + row};
  d->colour_buttons[1].gadget.box.rect = {W - m - button_w, y, W - m, y + row};
  y += row + m;
  const int32_t x0 = m + label_w + m;
  // What remains after the label column and both value columns is split between the two sliders.
  // With a width of 400, labels of 80 and values of 50, x0 is 88 and each slider gets (308 - 116)
  // / 2 = 96.
  const int32_t slider_w = std::max(8, (W - x0 - m - 2 * (value_w + 2 * m)) / 2);
  for (int32_t pair = 0; pair < kPenPairs; ++pair, y += row + m) {
    d->row_labels[pair].gadget.box.rect = {m, y, m + label_w, y + row};
    int32_t x = x0;
    for (int32_t end = 0; end < 2; ++end) {
      const int32_t i = 2 * pair + end;
      d->sliders[i].gadget.box.rect = {x, y, x + slider_w, y + row};
      x += slider_w + m;
      d->value_labels[i].gadget.box.rect = {x, y, x + value_w, y + row};
      x += value_w + m;
    }
  }
  d->row_labels[kPenPairs].gadget.box.rect = {m, y, m + label_w, y + row};
  d->mode_menu.gadget.box.rect = {x0, y, std::max(x0 + 8, W - m), y + row};
  const int32_t bottom = H - m;
  d->draw_button.gadget.box.rect = {m, bottom - row, m + half, bottom};
  d->cancel_button.gadget.box.rect = {W - m - half, bottom - row, W - m, bottom};
  for (ButtonGadget& b : d->colour_buttons) button_update(&b);
  label_update(&d->arrow);
  for (LabelGadget& l : d->row_labels) label_update(&l);
  for (int32_t i = 0; i < 2 * kPenPairs; ++i) {
    scroller_update(&d->sliders[i]);
    label_update(&d->value_labels[i]);
  }
  button_update(&d->mode_menu);
  button_update(&d->draw_button);
  button_update(&d->cancel_button);
  if (d->window.flags & WINDOW_OPEN) {
    window_clear(&d->window, nullptr);
    dialog_redraw(&d->window);
    // The swatches lie on top of the button faces and therefore have to be drawn after the
    // gadgets.
    for (ButtonGadget& b : d->colour_buttons) pen_colour_swatch_draw(&b);
  }
}

int pen_transition_dialog_handler(MessageRecord* m) {
  auto* d = reinterpret_cast<PenTransitionDialog*>(m->target);
  // Messages are denied unless the picture window still names this dialog as its own.
  if (!d || !d->picture || dialog_of(d->picture) != d) return STATUS_DENIED;
  switch (m->code) {
    case MSG_CHANGED: {
      const uint32_t id = payload_u32(m, 0);
      if (id == kPenFirstColour || id == kPenLastColour) {
        colour_pressed(d, int32_t(id - kPenFirstColour), m);
      } else if (id >= kPenSliderFirst && id <= kPenSliderLast) {
        slider_changed(d, int32_t(id), m);
      } else if (id == kPenMode) {
        d->mode = int32_t(d->mode_value.choice & 3);
      } else if (id == kPenDraw) {
        draw_now(d);
      } else if (id == kPenCancel) {
        // The dialog no longer exists after this call or after drawing, so the case goes straight
        // to the return.
        pen_transition_dialog_teardown(d, 0);
      }
      return 0;
    }
    case MSG_KEY: {
      const uint32_t close = key_action(m, kCloseContext);
      const uint32_t paint = key_action(m, kPaintContext);
      const bool release = m->flags & MF_OFF;
      // Closing takes precedence over drawing if a key is bound to both. The press arms and the
      // release acts, so a release whose press went to another window does nothing.
      if (close == kActionClose) {
        if (!release) d->close_armed = true;
        else if (d->close_armed) pen_transition_dialog_teardown(d, 0);
        return 0;
      }
      if (paint == kActionPaintCapture || paint == kActionPaintNext) {
        if (!release) {
          d->draw_armed = true;
        } else if (d->draw_armed) {
          // Cleared before draw_now, since that call may free the dialog; if nothing differs
          // between the ends, the dialog stays open with the key disarmed.
          d->draw_armed = false;
          draw_now(d);
        }
        return 0;
      }
      if (!d->level || !d->level->handler) return 0;
      // Remaining keys go to the level window, so its shortcuts work while the dialog has the
      // focus.
      message_retarget(m, d->level);
      return d->level->handler(m);
    }
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      pen_transition_dialog_teardown(d, 0);
      return 0;
    case MESSAGE_RESIZED:
      pen_transition_dialog_layout(d);
      return 0;
    case MSG_REBUILD:
      // The message with MF_OFF removes only the gadgets, and the following one builds them again
      // in the window that stayed open.
      if (m->flags & MF_OFF) pen_transition_dialog_teardown(d, 1);
      else pen_transition_dialog(d->level, d->picture, -1);
      return 0;
    default:
      return window_default_handler(m);
  }
}

// A non-zero mode ends after releasing the gadgets and keeps the dialog for a rebuild. Mode 0
// saves the geometry, detaches the dialog from the picture window, removes the window and frees
// the memory, in that order, since each step still reads the record.
void pen_transition_dialog_teardown(PenTransitionDialog* d, int32_t mode) {
  gadgets_release(d);
  if (mode != 0) return;
  if (WindowPlacement* place = window_placement_get(kPenTransitionPlacement)) {
    place->x = d->window.x;
    place->y = d->window.y;
    place->width = d->window.width;
    place->height = d->window.height;
    // Only the low two bits are replaced by the mode; the other bits of the stored state are kept.
    place->state = uint16_t((place->state & ~3u) | (uint32_t(d->mode_value.choice) & 3));
  }
  if (d->picture && d->picture->pen_transition_dialog == d) d->picture->pen_transition_dialog = nullptr;
  window_remove(&d->window);
  std::free(d);
}

void pen_transition_dialog_close(PenTransitionDialog* d, int32_t mode) {
  if (d && (d->window.flags & WINDOW_OPEN)) pen_transition_dialog_teardown(d, mode);
}

uint32_t pen_swatch_colour(const PenTransitionDialog* d, int32_t end) {
  const uint8_t alpha = end ? pen_transition_last(d, kPenPairAlpha) : pen_transition_first(d, kPenPairAlpha);
  if (!is_palette(d->colour)) {
    auto v = [&](int32_t pair) { return uint32_t(end ? pen_transition_last(d, pair) : pen_transition_first(d, pair)); };
    return uint32_t(alpha) << 24 | v(kPenPairRed) << 16 | v(kPenPairRed + 1) << 8 | v(kPenPairRed + 2);
  }
  // Both ends share the resolved palette colour, so only their alpha tells their swatches apart.
  const uint32_t swatch = d->picture ? d->picture->swatch_colour : 0;
  if (alpha == 255) return swatch;
  int32_t a = int32_t(over(square_table(), int32_t(swatch >> 24), alpha));
  // Keeps a weak but non-zero alpha from rounding to 0, which the swatch would show as fully
  // transparent.
  if (a == 0 && alpha != 0) a = 1;
  return (swatch & 0xFFFFFF) | uint32_t(a) << 24;
}

// Paints a frame of the opaque background around a middle field. An opaque colour fills the field;
// a translucent one shows black and white in the upper half and the same two covered by the colour
// in the lower half. Alpha 0 gives a four-part black and white pattern without a frame.
void colour_swatch_image(uint32_t* out, uint32_t colour, uint32_t background, int32_t w, int32_t h) {
  background |= 0xFF000000u;
  const uint32_t alpha = colour >> 24;
  // For 40 x 20 the values are f 20, e 10, q 10 and u 5, so the field covers columns 10 to 29 and
  // rows 5 to 14.
  const int32_t f = w / 2, e = h / 2, q = w / 4, u = h / 4;
  struct Segment {
    int32_t length;
    uint32_t pixel;
  };
  // Writes one run per segment and skips empty ones. The lengths have to add up to w, or part of
  // the row would be left unwritten or the next row overwritten.
  auto row = [&](int32_t y, std::initializer_list<Segment> segments) {
    uint32_t* at = out + int64_t(y) * w;
    for (const Segment& s : segments) {
      if (s.length <= 0) continue;
      runs_put_block(at, s.length, 1, 0, s.pixel);
      at += s.length;
    }
  };
  auto uniform = [&](int32_t from, int32_t to, uint32_t pixel) {
    for (int32_t y = from; y < to; ++y) row(y, {{w, pixel}});
  };
  // Under four pixels a quarter of the side is 0 and there is no room for a frame, so the image
  // becomes a single colour.
  if (w < 4 || h < 4) {
    uniform(0, h, alpha == 0 ? kBlack : background);
    return;
  }
  if (alpha == 255 && colour == background) {
    uniform(0, h, background);
    return;
  }
  if (alpha == 0) {
    for (int32_t y = 0; y < e; ++y) row(y, {{f, kBlack}, {w - f, kWhite}});
    for (int32_t y = e; y < h; ++y) row(y, {{f, kWhite}, {w - f, kBlack}});
    return;
  }
  uniform(0, u, background);
  if (alpha == 255) {
    const int32_t end = u + 2 * (e - u);
    // The last segment takes whatever the width leaves, so an odd width only makes the right
    // border wider: at 41 the parts are 10, 20 and 11.
    for (int32_t y = u; y < end; ++y) row(y, {{q, background}, {2 * (f - q), colour}, {w - q - 2 * (f - q), background}});
    uniform(end, h, background);
    return;
  }
  const uint8_t* t = square_table();
  const int32_t a = int32_t(alpha), k = 255 - a;
  uint32_t on_black = kBlack, on_white = kBlack;
  for (int32_t shift = 0; shift < 24; shift += 8) {
    const int32_t c = int32_t((colour >> shift) & 0xFF);
    on_black |= uint32_t(over(t, c, a)) << shift;
    // White seen through the colour is c * a + 255 * k in units of 255, which is the same as c +
    // (255 - c) * k / 255; over black the second part drops out.
    on_white |= uint32_t(c + over(t, 255 - c, k)) << shift;
  }
  const int32_t rest = w - q - 2 * (f - q);
  for (int32_t y = u; y < e; ++y) row(y, {{q, background}, {f - q, kBlack}, {f - q, kWhite}, {rest, background}});
  for (int32_t y = e; y < 2 * e - u; ++y) row(y, {{q, background}, {f - q, on_black}, {f - q, on_white}, {rest, background}});
  uniform(2 * e - u, h, background);
}

Rect pen_colour_swatch_rect(const ButtonGadget* button) {
  const Rect& r = button->gadget.box.rect;
  const int32_t w = r.x2 - r.x1, h = r.y2 - r.y1;
  // The swatch takes about three quarters of the button in each direction and is centred: a button
  // of 80 x 20 gets 60 x 15, inset by 10 and 2. The minimum of 4 is the smallest side for which
  // colour_swatch_image draws its pattern.
  const int32_t sw = std::max(4, w - w / 4), sh = std::max(4, h - h / 4);
  const int32_t x = r.x1 + (w - sw) / 2, y = r.y1 + (h - sh) / 2;
  return {x, y, x + sw, y + sh};
}

void pen_colour_swatch_draw(ButtonGadget* button) {
  GadgetRecord* g = &button->gadget;
  // This is called after every message to a colour button, so it has to cope with a button that is
  // not active or whose window is not open.
  if (!(g->flags & GADGET_ACTIVE) || !g->window || !(g->window->flags & WINDOW_OPEN)) return;
  if (theme_complexity(widget_look(g)) <= 1) return;
  auto* d = reinterpret_cast<PenTransitionDialog*>(g->window);
  const int32_t end = button == &d->colour_buttons[0] ? 0 : 1;
  const Rect box = pen_colour_swatch_rect(button);
  const uint32_t colour = pen_swatch_colour(d, end);
  // The fill receives the address of a local variable, so it has to finish reading the colour
  // before this function returns.
  picture_display_fill(g->window, box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1, swatch_fill, &colour);
}
