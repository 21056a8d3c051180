// The chroma-key dialog: its gadgets over the capture state's key settings, slot selection,
// the luminance window's order, the pick from the live frame and the persistence through the
// display settings.
#include "windows/picture/chroma_key_dialog.h"

#include <algorithm>
#include <cstring>

#include "capture/picture_view_overlays.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "gui/gadget.h"
#include "gui/gadget_draw_frame.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "windows/dialog_parts.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/colour_slot_looks.h"
#include "windows/picture/picture_window.h"

namespace {

// Runs the chroma-key dialog: four key slots, a main switch and eight parameter rows that edit the
// selected slot. The keys and their flag bits live in the capture state; the gadget values are the
// dialog's copy, filled by chroma_key_values_load and written back as messages reach
// chroma_key_dialog_event. A pick takes two steps: chroma_key_pick_request stores the position,
// and chroma_key_pick later takes the colour there. Closing copies the settings to the stored
// record, and restoring reads them back.
constexpr uint32_t kRecordContext = 0x383500, kPaintKeys = 0x583500;
constexpr int32_t kGap = 4;
constexpr int32_t kRed = 0, kGreen = 1, kBlue = 2, kThreshold = 3, kLumaMin = 4, kLumaMax = 5, kSoftness = 6,
                  kRemoval = 7;
// Each total is one above the highest position loaded into that row: 255 for threshold, which is
// limited to 254, and 128 for softness, which keeps seven bits.
constexpr uint32_t kSliderTotals[kChromaRows] = {256, 256, 256, 255, 256, 256, 128, 256};
// The dialog's texts: title, "Chroma key enabled", "Switch off all", the row labels ("Red:" to
// "Color removal:") and "Close".
constexpr uint32_t kHeadlineText = 9021, kEnableText = 9023, kOffAllText = 9035, kCloseText = 1;
constexpr uint32_t kRowTexts[kChromaRows] = {9219, 9221, 9223, 9025, 9027, 9029, 9031, 9033};
const char* const kSlotLabels[4] = {"1", "2", "3", "4"};
constexpr uint32_t kSlotOffText = 53;  // "Off": a slot whose key is switched off
constexpr uint32_t kSliderCodes[kChromaRows] = {kChromaRed,      kChromaGreen,    kChromaBlue,     kChromaThreshold,
                                                kChromaLumaMin,  kChromaLumaMax,  kChromaSoftness, kChromaRemoval};

ChromaKeySettings& settings(PictureWindow* w) { return w->capture.chroma; }
ChromaKeyDialog& dialog(PictureWindow* w) { return w->chroma_dialog; }
// A slot number outside 0 to 3 counts as slot 0, so the result can index the four keys and buttons
// directly.
int32_t slot_of(const ChromaKeyDialog& d) { return d.slot >= 0 && d.slot < 4 ? d.slot : 0; }
ChromaKey& current_key(PictureWindow* w) { return settings(w).keys[slot_of(dialog(w))]; }

bool shown(const ChromaKeyDialog& d) { return d.built && (d.window.flags & WINDOW_OPEN); }

void redraw(ChromaKeyDialog& d, GadgetRecord* g) {
  if (shown(d) && (g->flags & GADGET_ACTIVE)) gadget_draw(g);
}

void notify(ChromaKeyDialog& d, GadgetRecord* g) {
  if (shown(d) && (g->flags & GADGET_ACTIVE)) notify_value(g);
}

// The canvas is shown again with the live video when the key is in effect.
void refresh(PictureWindow* w) {
  if (chroma_keys_active(settings(w))) canvas_refresh(w, kRefreshRequest);
}

// The channel's shift in a pixel word: red 16, green 8, blue 0.
int32_t channel_shift(int32_t row) { return 16 - 8 * row; }

// Makes the four toggles behave as one choice, setting button flag and value choice together.
// Nothing is drawn here; slot_select redraws the two buttons concerned.
void slot_lit_set(ChromaKeyDialog& d) {
  for (int32_t k = 0; k < 4; ++k) {
    ButtonGadget& b = d.slots[k];
    const bool on = k == slot_of(d);
    b.button_flags = on ? b.button_flags | BUTTON_ON : b.button_flags & ~BUTTON_ON;
    d.slot_values[k].choice = on ? 1 : 0;
  }
}

int key_swatch_measure(FaceDrawer*) { return 0; }

// An active slot shows its key colour; a slot that is off shows its label centred, with a shadow
// at the plainer looks.
int key_swatch_paint(FaceDrawer* d) {
  // The drawer passed in is the one embedded in a KeySwatchLook by key_swatches_install; the cast
  // back needs it to stay the first member.
  const auto* look = reinterpret_cast<const KeySwatchLook*>(d);
  PictureWindow* w = look->window;
  if (!w) return 0;
  const ChromaKeySettings& s = settings(w);
  if (s.flags & (1u << look->slot)) {
    key_swatch_draw(d, s.keys[look->slot].colour, look->slot == slot_of(dialog(w)));
    return 0;
  }
  const char* text = message_text_shown(kSlotOffText);
  const uint32_t n = uint32_t(std::strlen(text));
  Rect ink{};
  if (text_extent(text, n, &ink) != STATUS_OK) return 0;
  // Subtracting the ink's own offset centres the visible glyphs, not the text origin. With a face
  // from 10 to 50 and ink from 2 to 22, x is (60 - 20) / 2 - 2 = 18, so the ink covers 20 to 40. A
  // pressed face moves the text one pixel right and down.
  const int32_t x = (d->face.x1 + d->face.x2 - (ink.x2 - ink.x1)) / 2 - ink.x1 + ((d->mode & FACE_PRESSED) ? 1 : 0);
  const int32_t y = (d->face.y1 + d->face.y2 - (ink.y2 - ink.y1)) / 2 - ink.y1 + ((d->mode & FACE_PRESSED) ? 1 : 0);
  if (d->mode & FACE_INACTIVE) {
    text_draw_engraved(text, x, y, d->text_code, d->face_code);
    return 0;
  }
  if (theme_complexity(d->text_code) <= 3) {
    draw_set_colour((d->text_code & 0x10) | 0x84);
    draw_text(text, n, x + 1, y + 1);
  }
  draw_set_colour(d->text_code);
  draw_text(text, n, x, y);
  return 0;
}

// The slot buttons show their key colours where the slot look is rich enough.
void key_swatches_install(PictureWindow* w) {
  ChromaKeyDialog& d = dialog(w);
  for (int32_t k = 0; k < 4; ++k) {
    ButtonGadget& b = d.slots[k];
    KeySwatchLook& look = d.swatches[k];
    look = KeySwatchLook{};
    if (theme_complexity((b.face_code & ~0x1Fu) | 2) < 2) continue;
    look.drawer.measure = key_swatch_measure;
    look.drawer.paint = key_swatch_paint;
    look.window = w;
    look.slot = k;
    d.slot_values[k].source = message_text_shown(kSlotOffText);
    b.face_drawer = &look.drawer;
  }
}

// Builds and attaches the gadgets in an order that gadgets_release undoes backwards. The slider
// positions are not set here but must already be loaded, since the channel fields start from them;
// on a rebuild they are still there.
void gadgets_build(PictureWindow* w) {
  ChromaKeyDialog& d = dialog(w);
  WindowRecord* win = &d.window;
  d.enable_value.value = kChromaEnable;
  d.enable_value.source_kind = dialog_text_kind(kEnableText);
  d.enable_value.source = message_text_or_empty(kEnableText);
  control_init(&d.enable, &d.enable_value, win);
  dialog_attach(win, &d.enable.gadget);
  for (int32_t k = 0; k < 4; ++k) {
    d.slot_values[k] = GadgetValue{kChromaSlot1 + uint32_t(k), 0, VALUE_TEXT_RAW, kSlotLabels[k]};
    button_toggle_init(&d.slots[k], &d.slot_values[k], win);
    dialog_attach(win, &d.slots[k].gadget);
  }
  slot_lit_set(d);
  key_swatches_install(w);
  d.off_all_value = dialog_text_value(kChromaOffAll, kOffAllText);
  button_danger_init(&d.off_all, &d.off_all_value, win);
  dialog_attach(win, &d.off_all.gadget);
  for (int32_t i = 0; i < kChromaRows; ++i) {
    d.label_values[i] = dialog_text_value(0, kRowTexts[i]);
    label_init(&d.labels[i], &d.label_values[i], win);
    d.labels[i].align = LABEL_LEFT | LABEL_VCENTRE;
    dialog_attach(win, &d.labels[i].gadget);
    d.slider_values[i].value = kSliderCodes[i];
    d.slider_values[i].total = kSliderTotals[i];
    d.slider_values[i].visible = 0;
    slider_init(&d.sliders[i], &d.slider_values[i], win);
    dialog_attach(win, &d.sliders[i].gadget);
    if (i < kChromaFields) {
      d.field_values[i].value = kChromaRedField + 2 * uint32_t(i);
      d.field_values[i].maximum = 255;
      d.field_values[i].magnitude = d.slider_values[i].position;
      input_init(&d.fields[i], &d.field_values[i], win);
      d.fields[i].input_flags |= INPUT_NUMERIC;
      dialog_attach(win, &d.fields[i].gadget);
    }
  }
  d.close_value = dialog_text_value(kChromaClose, kCloseText);
  button_exit_init(&d.close, &d.close_value, win);
  dialog_attach(win, &d.close.gadget);
  d.built = true;
}

// Takes the gadgets down in the reverse order of gadgets_build. Clearing the window's gadget
// pointers keeps it from reaching released gadgets, and built = false turns redraw and notify into
// no-ops and makes a second call return at once.
void gadgets_release(ChromaKeyDialog& d) {
  if (!d.built) return;
  button_release(&d.close);
  for (int32_t i = kChromaRows - 1; i >= 0; --i) {
    if (i < kChromaFields) input_release(&d.fields[i]);
    scroller_release(&d.sliders[i]);
    label_release(&d.labels[i]);
  }
  button_release(&d.off_all);
  for (int32_t k = 3; k >= 0; --k) button_release(&d.slots[k]);
  control_release(&d.enable);
  d.window.gadgets = nullptr;
  d.window.focus_gadget = nullptr;
  d.built = false;
}

// Sets or clears the inactive look and redraws only on a change. Mode 0 draws nothing, a positive
// mode draws the gadget, and a negative one leaves out the value gadgets because the callers using
// it follow with values_notify, which shows them.
void enable(ChromaKeyDialog& d, GadgetRecord* g, bool on, int32_t redraw_mode, bool value_gadget) {
  const uint64_t before = g->flags;
  if (on) g->flags &= ~GADGET_INACTIVE_LOOK;
  else g->flags |= GADGET_INACTIVE_LOOK;
  if (redraw_mode != 0 && g->flags != before && !(redraw_mode < 0 && value_gadget)) redraw(d, g);
}

// Every value gadget shows the values again (the fields copied from their sliders).
void values_notify(ChromaKeyDialog& d) {
  for (int32_t i = 0; i < kChromaRows; ++i) {
    notify(d, &d.sliders[i].gadget);
    if (i < kChromaFields) {
      d.field_values[i].magnitude = d.slider_values[i].position;
      notify(d, &d.fields[i].gadget);
    }
  }
  notify(d, &d.enable.gadget);
}

// A channel slider or field took value v: the key colour follows.
void channel_set(PictureWindow* w, int32_t row, uint32_t v) {
  ChromaKey& key = current_key(w);
  const int32_t shift = channel_shift(row);
  // Only the channel's byte is replaced, and the top byte is set full. Setting green to 0x80 in
  // 0xFF102030 clears the byte at shift 8 and gives 0xFF108030.
  key.colour = (key.colour & ~(0xFFu << shift)) | (std::min<uint32_t>(v, 255) << shift) | 0xFF000000u;
  redraw(dialog(w), &dialog(w).slots[slot_of(dialog(w))].gadget);
  refresh(w);
}

void off_all(PictureWindow* w) {
  ChromaKeyDialog& d = dialog(w);
  ChromaKeySettings& s = settings(w);
  if (!d.enable_value.choice && !(s.flags & 0x0F)) return;
  if (d.enable_value.choice) {
    d.enable_value.choice = 0;
    notify(d, &d.enable.gadget);
  }
  // The four slot bits go together with the main switch; the keys themselves stay, so a slot
  // turned on again has its old values.
  s.flags &= uint8_t(~(kChromaSwitch | 0x0F));
  for (ButtonGadget& b : d.slots) {
    b.gadget.flags |= GADGET_INACTIVE_LOOK;
    redraw(d, &b.gadget);
  }
  chroma_key_gadgets_update(w, 1);
  // refresh() acts only while a key is in effect, which the cleared flags have just ended, so the
  // canvas is asked directly.
  canvas_refresh(w, kRefreshRequest);
}

// Slot s chosen by a click (click) or a paint_pen key.
void slot_select(PictureWindow* w, int32_t s, bool click, bool release) {
  ChromaKeyDialog& d = dialog(w);
  ChromaKeySettings& cs = settings(w);
  if (s != slot_of(d)) {
    const int32_t old = slot_of(d);
    d.slot = s;
    slot_lit_set(d);
    redraw(d, &d.slots[s].gadget);
    redraw(d, &d.slots[old].gadget);
    chroma_key_values_load(w);
    values_notify(d);
    chroma_key_gadgets_update(w, 1);
    // A click on another slot only selects it. A paint_pen key goes on to the switching below, so
    // one press can do both.
    if (click) return;
  }
  if (d.enable_value.choice) {
    // The press has already toggled the slot; toggling on the release too would undo it.
    if (release) return;
    cs.flags ^= uint8_t(1u << s);
    redraw(d, &d.slots[s].gadget);
    chroma_key_gadgets_update(w, 1);
    // The test is on the main switch and not through refresh(), because turning off the last slot
    // must also bring up the canvas without it.
    if (cs.flags & kChromaSwitch) canvas_refresh(w, kRefreshRequest);
    return;
  }
  // With the keys switched off, choosing the selected slot turns the main switch on and leaves the
  // slot's own bit as it was. The flag and the gadget's choice are two copies of one state and
  // change together.
  cs.flags |= kChromaSwitch;
  d.enable_value.choice = 1;
  notify(d, &d.enable.gadget);
  chroma_key_gadgets_update(w, 1);
  if (cs.flags & 0x0F) canvas_refresh(w, kRefreshRequest);
}

void slider_changed(PictureWindow* w, uint32_t code) {
  ChromaKeyDialog& d = dialog(w);
  ChromaKey& key = current_key(w);
  // The channel sliders need codes two apart, the later rows consecutive ones: kChromaRed + 2
  // gives row 1, kChromaThreshold + 1 gives row 4, the lower luminance limit.
  const int32_t row = code <= kChromaBlue ? int32_t(code - kChromaRed) / 2 : int32_t(code - kChromaThreshold) + kThreshold;
  const uint32_t v = d.slider_values[row].position;
  switch (row) {
    case kRed:
    case kGreen:
    case kBlue:
      if (d.field_values[row].magnitude != v) {
        d.field_values[row].magnitude = v;
        notify(d, &d.fields[row].gadget);
      }
      channel_set(w, row, v);
      return;
    case kThreshold:
      key.threshold = uint8_t(v);
      break;
    case kLumaMin:
      // The limits push each other so that they do not cross: raising the lower one to 180 with
      // the upper at 150 takes the upper to 180 too, in slider and key. The next case does the
      // same downwards.
      if (d.slider_values[kLumaMax].position < v) {
        d.slider_values[kLumaMax].position = v;
        key.luma_max = uint8_t(v);
        notify(d, &d.sliders[kLumaMax].gadget);
      }
      key.luma_min = uint8_t(v);
      break;
    case kLumaMax:
      if (v < d.slider_values[kLumaMin].position) {
        d.slider_values[kLumaMin].position = v;
        key.luma_min = uint8_t(v);
        notify(d, &d.sliders[kLumaMin].gadget);
      }
      key.luma_max = uint8_t(v);
      break;
    case kSoftness:
      key.softness = uint8_t(std::min<uint32_t>(v, 127));
      break;
    default:
      key.removal = uint8_t(v);
      break;
  }
  refresh(w);
}

// A numeric field acts only on an entered value.
void field_changed(PictureWindow* w, uint32_t code) {
  ChromaKeyDialog& d = dialog(w);
  const int32_t row = int32_t(code - kChromaRedField) / 2;
  InputGadget& f = d.fields[row];
  // A change without INPUT_ENDED is ignored; clearing the flag lets one finished entry act only
  // once.
  if (!(f.input_flags & INPUT_ENDED)) return;
  f.input_flags &= ~INPUT_ENDED;
  const uint32_t v = std::min<uint32_t>(d.field_values[row].magnitude, 255);
  if (v != d.slider_values[row].position) {
    d.slider_values[row].position = v;
    notify(d, &d.sliders[row].gadget);
    channel_set(w, row, v);
    return;
  }
  redraw(d, &d.slots[slot_of(d)].gadget);
  refresh(w);
}

int32_t row_height(const ChromaKeyDialog& d) {
  return std::max({14, d.sliders[0].pref_height, d.enable.gadget.box.min_height, d.close.gadget.box.min_height,
                   d.fields[0].gadget.box.min_height});
}

// The enable row, the slot row, the eight parameter rows and "Close".
constexpr int32_t kLayoutRows = 3 + kChromaRows;

// The widest of the row labels.
int32_t labels_widest(ChromaKeyDialog& d) {
  const char* texts[kChromaRows];
  for (int32_t i = 0; i < kChromaRows; ++i) texts[i] = message_text_shown(kRowTexts[i]);
  return dialog_texts_widest(&d.window, texts, kChromaRows, 4, nullptr);
}

// Over the level window, its bottom 10 pixels above the level window's, at the remembered size
// (never smaller than the rows need).
void place_window(PictureWindow* w) {
  ChromaKeyDialog& d = dialog(w);
  const WindowRecord& l = w->level->window;
  const int32_t row = row_height(d);
  const int32_t labels = labels_widest(d);
  // The minimum leaves room for full labels, a field of three row heights and a channel slider of
  // eight. With labels 100 wide and 14-pixel rows that is 100 + 154 + 16 = 270 wide and 11 * 18 +
  // 4 = 202 high.
  d.window.width = std::max(w->chroma.width, labels + 11 * row + 4 * kGap);
  d.window.height = std::max(w->chroma.height, kLayoutRows * (row + kGap) + kGap);
  d.window.x = l.x + (l.width - d.window.width) / 2;
  d.window.y = l.y + l.height - 10 - d.window.height;
}

// Keys: clear and close of the dialog itself, the rest goes to the level window; a paint_pen
// key also selects and toggles its slot.
void key_event(PictureWindow* w, MessageRecord* m) {
  ChromaKeyDialog& d = dialog(w);
  KeyPayload* k = key_payload(m);
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  const bool release = m->flags & MESSAGE_RELEASE;
  const uint32_t a = keymap_lookup(input, kRecordContext);
  if (a && a == action_by_name("clear")) {
    if (!release) off_all(w);
    return;
  }
  if (a && a == action_by_name("close")) {
    // The press arms and the release closes. A release whose press came before the dialog was
    // opened finds close_armed false and does nothing.
    if (!release) d.close_armed = true;
    else if (d.close_armed && shown(d)) chroma_key_dialog_close(w, 0);
    return;
  }
  const uint32_t paint = keymap_lookup(input, kPaintKeys);
  const uint32_t pen1 = action_by_name("paint_pen1");
  LevelWindow* l = w->level;
  if (l && l->window.handler) {
    MessageRecord copy = *m;
    message_retarget(&copy, &l->window);
    l->window.handler(&copy);
  }
  // The four paint_pen actions must have consecutive numbers. Without the pen1 test, two lookups
  // that both gave 0 would pass the range check and select slot 0.
  if (pen1 && paint >= pen1 && paint < pen1 + 4) slot_select(w, int32_t(paint - pen1), false, release);
}

}  // namespace

// Weighs the channels about 2/8 red, 5/8 green and 1/8 blue in whole numbers. Each division rounds
// down, so white gives 63 + 31 + 159 = 253 and not 255.
int32_t chroma_luminance(uint32_t c) {
  const int32_t r = int32_t(c >> 16 & 0xFF), g = int32_t(c >> 8 & 0xFF), b = int32_t(c & 0xFF);
  return r / 4 + b / 8 + (g + g / 4) / 2;
}

// Moves the luminance window along with the key colour, keeping the distances from the key to both
// limits. With a key of 100 in 80 to 140, a pick of 120 gives 100 to 160. The width stays the same
// in every branch; low must not exceed high on entry.
void chroma_luma_window_move(int32_t key_luma, int32_t picked, int32_t* low, int32_t* high) {
  int32_t below = key_luma - *low, above = *high - key_luma;
  // A key outside the window is treated as lying on the nearer limit. For key 150 and window 80 to
  // 120, above is -30 and below 70; they become 0 and 40, the window's width.
  if (above < 0) {
    below += above;
    above = 0;
  }
  if (below < 0) {
    below = 0;
    above = *high - *low;
  }
  int32_t new_high = picked + above, new_low = picked - below;
  // At the ends of the scale the window is shifted, not cut: distances 20 and 40 around a pick of
  // 230 would reach 270, so the result is 195 to 255.
  if (new_high > 255) {
    new_high = 255;
    new_low = 255 - below - above;
  }
  if (new_low < 0) {
    new_low = 0;
    new_high = below + above;
  }
  *low = new_low;
  *high = new_high;
}

bool chroma_key_dialog_open(const PictureWindow* w) {
  const ChromaKeyDialog& d = w->chroma_dialog;
  return d.built && (d.window.flags & WINDOW_OPEN);
}

// Fills the gadget values from the selected key without drawing, so it also works before the
// gadgets exist. An open dialog needs values_notify afterwards to show them.
void chroma_key_values_load(PictureWindow* w) {
  ChromaKeyDialog& d = dialog(w);
  d.slot = slot_of(d);
  const ChromaKey& key = settings(w).keys[d.slot];
  for (int32_t row = kRed; row <= kBlue; ++row) {
    d.slider_values[row].position = key.colour >> channel_shift(row) & 0xFF;
    d.field_values[row].magnitude = d.slider_values[row].position;
  }
  d.slider_values[kThreshold].position = std::min<uint32_t>(key.threshold, 254);
  d.slider_values[kLumaMin].position = key.luma_min;
  d.slider_values[kLumaMax].position = key.luma_max;
  d.slider_values[kSoftness].position = key.softness & 0x7F;
  d.slider_values[kRemoval].position = key.removal;
  d.enable_value.choice = (settings(w).flags & kChromaSwitch) ? 1 : 0;
}

// Derives the gadget looks from the flags: the slots need the main switch, the rows need the
// selected slot's bit as well. Mode 0 draws nothing in the dialog, 1 redraws all rows and slots,
// and -1 leaves sliders and fields to values_notify.
void chroma_key_gadgets_update(PictureWindow* w, int32_t redraw_mode) {
  ChromaKeyDialog& d = dialog(w);
  const ChromaKeySettings& s = settings(w);
  if (d.built) {
    const bool on = s.flags & kChromaSwitch;
    const bool parameters = on && (s.flags & (1u << slot_of(d)));
    // The red label stands for all rows, which change together. Its inactive bit being equal to
    // the wanted active state means that the rows must change, as when the bit is set and
    // parameters is true.
    if (bool(d.labels[kRed].gadget.flags & GADGET_INACTIVE_LOOK) == parameters) {
      for (int32_t i = 0; i < kChromaRows; ++i) {
        enable(d, &d.labels[i].gadget, parameters, redraw_mode, false);
        enable(d, &d.sliders[i].gadget, parameters, redraw_mode, true);
        if (i < kChromaFields) enable(d, &d.fields[i].gadget, parameters, redraw_mode, true);
      }
    }
    for (ButtonGadget& b : d.slots) enable(d, &b.gadget, on, redraw_mode, false);
    if (redraw_mode != 0) {
      for (int32_t i = 0; i < kChromaRows; ++i) {
        redraw(d, &d.labels[i].gadget);
        if (redraw_mode > 0) {
          redraw(d, &d.sliders[i].gadget);
          if (i < kChromaFields) redraw(d, &d.fields[i].gadget);
        }
      }
      for (ButtonGadget& b : d.slots) redraw(d, &b.gadget);
    }
  }
  // The capture page's toggle is lit while the key is in effect.
  RecordPanel& r = w->record;
  const bool lit = chroma_keys_active(s);
  // This part runs without the dialog too, so restoring the settings also sets the toggle. It is
  // drawn only if its flag or its choice differed.
  if (bool(r.chroma.button_flags & BUTTON_ON) != lit || r.chroma_value.choice != uint32_t(lit)) {
    r.chroma.button_flags = lit ? r.chroma.button_flags | BUTTON_ON : r.chroma.button_flags & ~BUTTON_ON;
    r.chroma_value.choice = lit ? 1 : 0;
    if (r.built && r.chroma.gadget.window && (r.chroma.gadget.flags & GADGET_ACTIVE)) gadget_draw(&r.chroma.gadget);
  }
}

void chroma_key_dialog_layout(PictureWindow* w) {
  ChromaKeyDialog& d = dialog(w);
  if (!d.built) return;
  const int32_t W = d.window.width, m = kGap;
  const int32_t row = row_height(d);
  const int32_t field_w = 3 * row;
  // Labels get their full width while about four row heights are left for a slider beside the
  // field. With labels of 100 and 14-pixel rows, a window 270 wide allows 172 and gives 100; one
  // 150 wide allows 52 and cuts them to that.
  const int32_t label_w = std::min(labels_widest(d),
                                   std::max(W - field_w - 4 * row, W / 3));
  int32_t y = m;
  d.enable.gadget.box.rect = {m, y, W - m, y + row};
  y += row + m;
  const int32_t slot_w = (W - 2 * m) / 6;
  for (int32_t k = 0; k < 4; ++k) d.slots[k].gadget.box.rect = {m + k * slot_w, y, m + (k + 1) * slot_w, y + row};
  d.off_all.gadget.box.rect = {m + 4 * slot_w + m, y, W - m, y + row};
  y += row + m;
  for (int32_t i = 0; i < kChromaRows; ++i) {
    const int32_t right = i < kChromaFields ? W - 2 * m - field_w : W - m;
    d.labels[i].gadget.box.rect = {m, y, m + label_w, y + row};
    d.sliders[i].gadget.box.rect = {2 * m + label_w, y, right, y + row};
    if (i < kChromaFields) d.fields[i].gadget.box.rect = {W - m - field_w, y, W - m, y + row};
    y += row + m;
  }
  // Close sits at the bottom edge, or below the last row when the window is too low, so it does
  // not cover the rows.
  d.close.gadget.box.rect = {m, std::max(y, d.window.height - m - row), W - m, std::max(y, d.window.height - m - row) + row};
  control_update(&d.enable);
  for (ButtonGadget& b : d.slots) button_update(&b);
  button_update(&d.off_all);
  for (int32_t i = 0; i < kChromaRows; ++i) {
    label_update(&d.labels[i]);
    scroller_update(&d.sliders[i]);
    if (i < kChromaFields) input_update(&d.fields[i]);
  }
  button_update(&d.close);
  if (d.window.flags & WINDOW_OPEN) {
    window_clear(&d.window, nullptr);
    dialog_redraw(&d.window);
  }
}

// Mode 0 creates and opens the window; any other mode builds just the gadgets in the window that
// exists. Mode 0 needs w->level, whose window becomes the owner and sets the place.
Status chroma_key_dialog_build(PictureWindow* w, int32_t mode) {
  ChromaKeyDialog& d = dialog(w);
  d.owner = w;
  if (mode == 0) {
    window_init(&d.window);
    d.window.style = THEME_LOOK_DIALOG;
    d.window.owner = &w->level->window;
    d.window.flags |= WINDOW_SIZE_MESSAGES;
    d.window.handler = chroma_key_dialog_event;
    d.window.title = message_text_shown(kHeadlineText);
    // The order matters: the values must be loaded before gadgets_build copies them into the
    // fields, and place_window needs the built gadgets for the row height.
    chroma_key_values_load(w);
    gadgets_build(w);
    place_window(w);
    chroma_key_gadgets_update(w, 0);
    d.close_armed = false;
    window_add(&d.window);
    if (window_open(&d.window) != STATUS_OK) {
      gadgets_release(d);
      window_remove(&d.window);
      return Status(14);
    }
  } else {
    gadgets_build(w);
    chroma_key_gadgets_update(w, 0);
  }
  chroma_key_dialog_layout(w);
  return STATUS_OK;
}

// Any mode but 0 releases only the gadgets and keeps the window, so that chroma_key_dialog_build
// can fill it again. Mode 0 also remembers the size, stores the settings and removes the window.
void chroma_key_dialog_close(PictureWindow* w, int32_t mode) {
  ChromaKeyDialog& d = dialog(w);
  gadgets_release(d);
  if (mode != 0) return;
  if (d.window.width > 0 && d.window.height > 0) {
    w->chroma.width = d.window.width;
    w->chroma.height = d.window.height;
  }
  chroma_key_settings_store(w);
  if (d.window.flags & WINDOW_OPEN) window_remove(&d.window);
}

void chroma_key_dialog_close_if_open(PictureWindow* w, int32_t mode) {
  if (chroma_key_dialog_open(w)) chroma_key_dialog_close(w, mode);
}

int chroma_key_dialog_event(MessageRecord* m) {
  auto* d = reinterpret_cast<ChromaKeyDialog*>(m->target);
  PictureWindow* w = d ? d->owner : nullptr;
  if (!w) return 0;
  switch (m->code) {
    case MSG_KEY:
      key_event(w, m);
      return 0;
    case MESSAGE_RESIZED:
      chroma_key_dialog_layout(w);
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      if (shown(*d)) chroma_key_dialog_close(w, 0);
      return 0;
    case MSG_REBUILD:
      // With MF_OFF the gadgets go, without it they are built anew, while the window and the
      // slider positions remain.
      if (m->flags & MF_OFF) chroma_key_dialog_close(w, -1);
      else chroma_key_dialog_build(w, -1);
      return 0;
    case MSG_CHANGED:
      break;
    default:
      return window_default_handler(m);
  }
  const uint32_t code = payload_u32(m, 0);
  ChromaKeySettings& s = settings(w);
  switch (code) {
    case kChromaEnable:
      if (d->enable_value.choice) s.flags |= kChromaSwitch;
      else s.flags &= uint8_t(~kChromaSwitch);
      chroma_key_gadgets_update(w, 1);
      if (s.flags & 0x0F) canvas_refresh(w, kRefreshRequest);
      break;
    case kChromaOffAll:
      off_all(w);
      break;
    case kChromaRedField:
    case kChromaGreenField:
    case kChromaBlueField:
      field_changed(w, code);
      break;
    case kChromaClose:
      if (shown(*d)) chroma_key_dialog_close(w, 0);
      break;
    default:
      if (code >= kChromaSlot1 && code < kChromaSlot1 + 4) {
        slot_lit_set(*d);  // the toggle's own flip is undone; the selection decides
        slot_select(w, int32_t(code - kChromaSlot1), true, false);
      } else if ((code >= kChromaRed && code <= kChromaBlue) || (code >= kChromaThreshold && code <= kChromaRemoval)) {
        slider_changed(w, code);
      }
      break;
  }
  return 0;
}

void chroma_key_pick(PictureWindow* w, const uint32_t* pixels) {
  ChromaKeyDialog& d = dialog(w);
  const Rect& v = w->state.view_visible;
  if (!pixels || d.pick_x < v.x1 || d.pick_x >= v.x2 || d.pick_y < v.y1 || d.pick_y >= v.y2) return;
  // The pixels hold just the visible part of the view, row after row. In a view from (10, 20) with
  // width 100, the pick at (15, 22) reads pixel 2 * 100 + 5 = 205.
  const uint32_t p = pixels[int64_t(d.pick_y - v.y1) * (v.x2 - v.x1) + (d.pick_x - v.x1)];
  const uint32_t picked = 0xFF000000u | (p & 0xFFFFFF);
  ChromaKeySettings& s = settings(w);
  const int32_t slot = slot_of(d);
  ChromaKey& key = s.keys[slot];
  const uint32_t shown_colour = 0xFF000000u | d.slider_values[kRed].position << 16 |
                                d.slider_values[kGreen].position << 8 | d.slider_values[kBlue].position;
  // Picking the same colour again leaves the luminance limits alone and only makes sure that the
  // slot is on.
  if (picked == shown_colour) {
    if (!(s.flags & (1u << slot))) {
      s.flags |= uint8_t(1u << slot);
      if (shown(d)) {
        redraw(d, &d.slots[slot].gadget);
        chroma_key_gadgets_update(w, 1);
      }
    }
    return;
  }
  // The limits and the old colour are taken from the sliders before these are overwritten below,
  // because the window keeps its distances to the old luminance.
  int32_t low = int32_t(d.slider_values[kLumaMin].position), high = int32_t(d.slider_values[kLumaMax].position);
  chroma_luma_window_move(chroma_luminance(shown_colour), chroma_luminance(picked), &low, &high);
  key.colour = picked;
  key.luma_min = uint8_t(low);
  key.luma_max = uint8_t(high);
  s.flags |= uint8_t(1u << slot);
  for (int32_t row = kRed; row <= kBlue; ++row) {
    d.slider_values[row].position = picked >> channel_shift(row) & 0xFF;
    d.field_values[row].magnitude = d.slider_values[row].position;
  }
  d.slider_values[kLumaMin].position = uint32_t(low);
  d.slider_values[kLumaMax].position = uint32_t(high);
  if (!shown(d)) {
    chroma_key_gadgets_update(w, 0);
    return;
  }
  chroma_key_gadgets_update(w, -1);
  redraw(d, &d.slots[slot].gadget);
  values_notify(d);
}

// Starts a pick at the message's position. It answers false, with the settings unchanged, when
// there is no position or it cannot be turned into a picture position. Otherwise the keys are
// switched on and the dialog is opened if need be.
bool chroma_key_pick_request(PictureWindow* w, const MessageRecord* m) {
  if (!(m->flags & MESSAGE_POSITION)) return false;
  ViewPoint p{};
  p.x = m->x;
  p.y = m->y;
  if (view_to_picture_fine(&w->state, &p) != STATUS_OK) return false;
  ChromaKeyDialog& d = dialog(w);
  d.pick_x = p.picture_x;
  d.pick_y = p.picture_y;
  d.chroma_pick_pending = true;
  canvas_refresh(w, kRefreshRequest);
  // The flag has to be set before the dialog is built, because the build loads the enable gadget's
  // choice from it.
  settings(w).flags |= kChromaSwitch;
  d.enable_value.choice = 1;
  if (chroma_key_dialog_open(w)) {
    notify(d, &d.enable.gadget);
    chroma_key_gadgets_update(w, 1);
  } else {
    chroma_key_dialog_build(w, 0);
  }
  return true;
}

void chroma_key_settings_restore(PictureWindow* w, int32_t screen_width, int32_t screen_height) {
  ChromaKeyValues values{};
  chroma_key_restore(&w->chroma, &values, screen_width, screen_height, 0, 0);
  ChromaKeySettings& s = settings(w);
  // The flag byte is rebuilt from nothing, the main switch first and then one bit per slot that is
  // on. Colours are made opaque and softness is cut to seven bits on the way in.
  s.flags = w->chroma.dialog_switch ? kChromaSwitch : 0;
  for (int32_t k = 0; k < kChromaSlots; ++k) {
    const ChromaKeySlot& m = w->chroma.slots[k];
    if (m.on) s.flags |= uint8_t(1u << k);
    s.keys[k] = ChromaKey{m.colour | 0xFF000000u, m.threshold, m.luma_min, m.luma_max, uint8_t(m.softness & 0x7F),
                          m.removal};
  }
  chroma_key_values_load(w);
  chroma_key_gadgets_update(w, 0);
}

void chroma_key_settings_store(PictureWindow* w) {
  const ChromaKeySettings& s = settings(w);
  w->chroma.dialog_switch = s.flags & kChromaSwitch;
  w->chroma.current_slot = slot_of(dialog(w));
  for (int32_t k = 0; k < kChromaSlots; ++k) {
    const ChromaKey& key = s.keys[k];
    // The stored slot and the live key list their members in different orders, and both are filled
    // by position, so a change to either type must be matched here and in
    // chroma_key_settings_restore.
    w->chroma.slots[k] = ChromaKeySlot{key.threshold, key.luma_min, key.luma_max, uint8_t(key.softness & 0x7F),
                                       key.removal, bool(s.flags & (1u << k)), key.colour};
  }
  chroma_key_store(&w->chroma);
}

// Shows the capture state's keys again. A closed dialog just gets new values; an open one redraws
// its slot buttons, loads the values and lets values_notify show the sliders and fields that mode
// -1 left out.
void chroma_key_settings_refresh(PictureWindow* w) {
  ChromaKeyDialog& d = dialog(w);
  if (!chroma_key_dialog_open(w)) {
    chroma_key_values_load(w);
    chroma_key_gadgets_update(w, 0);
    return;
  }
  for (ButtonGadget& b : d.slots) redraw(d, &b.gadget);
  chroma_key_values_load(w);
  chroma_key_gadgets_update(w, -1);
  values_notify(d);
}
