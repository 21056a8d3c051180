// The display settings and crop to content panels: building, sizing, layout, handlers, closing.
#include "capture/display_panels.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/tint_controls.h"
#include "compositor/display_views.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "display/top_window.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "windows/dialog_parts.h"

namespace {

// Runs two dialogs that belong to a level window: one for view, stereo, onion and sublayer
// display, one for cropping. Both open a window first, then build their gadgets, grow the window
// to what those measure and lay them out; a rebuild message releases and recreates the gadgets
// inside the same window. The display panel's choices live in the shared owner record, so they
// outlast its gadgets, and its changes are passed on to the level window's handler. The crop panel
// handles its own changes and gathers its boxes into the option bits when it closes.
constexpr uint32_t kTextDisplayTitle = 45069, kTextClose = 1;
constexpr uint32_t kTextView = 60101, kTextViewFirst = 60103, kTextQuality = 60117, kTextQualityFirst = 60119,
                   kTextStereo = 60125, kTextStereoFirst = 60127, kTextStereoModeFirst = 60135, kTextOnion = 60149,
                   kTextOnionFirst = 60151, kTextTintFirst = 60159, kTextMinus = 60167, kTextPlus = 60169,
                   kTextSublayers = 60171, kTextSublayerFirst = 60173, kTextSublayersTip = 60189,
                   kTextCheckered = 60191, kTextCropTitle = 60193, kTextCropKeep = 60195, kTextCropStandalone = 60197,
                   kTextCropBorder = 60199, kTextCropEnabled = 60201, kTextCropSelectAll = 60203,
                   kTextCropActive = 60205, kTextCropManual = 60207, kTextCropEnclose = 60209;
// The layer actions must stay consecutive: the key handler subtracts the first to get a sublayer
// index, so 0x402 to 0x409 give 0 to 7.
constexpr uint32_t kActionClose = 0x40A, kActionLayer1 = 0x402, kActionLayer8 = 0x409;
constexpr uint32_t kActionClear = 0x400, kActionInvert = 0x401;
constexpr uint32_t kPanelKeyContext = 0x4000400;
constexpr int32_t kGap = 4;
constexpr int32_t kDisplayRows = 20;  // the rows the display settings lay out

const char* text_of(uint32_t id) { return message_text_or_empty(id); }

// Text ids advance by two, so three texts from 60119 are 60119, 60121 and 60123. The closing null
// needs one slot more than count in the array.
void texts_fill(const char** out, uint32_t first, int32_t count) {
  for (int32_t i = 0; i < count; ++i) out[i] = text_of(first + 2 * uint32_t(i));
  out[count] = nullptr;
}

// Empty, missing or unmeasurable text counts as width 0, so it drops out of the maxima taken by
// the size functions. Those push the level window's draw target before measuring.
int32_t text_width(const char* text) {
  Rect e{};
  if (!text || !*text || text_extent(text, uint32_t(std::strlen(text)), &e) != STATUS_OK) return 0;
  return e.x2 - e.x1;
}

int32_t line_height() {
  Rect e{};
  return text_extent("Wg", 2, &e) == STATUS_OK ? std::max(12, e.y2 - e.y1 + 4) : 14;
}

// The two flags change together, so a gadget marked inactive also stops taking messages and gets
// them back when it is enabled.
void inactive_set(GadgetRecord* g, bool inactive) {
  if (inactive) g->flags = (g->flags | kPanelInactive) & ~GADGET_TAKES_MESSAGES;
  else g->flags = (g->flags & ~kPanelInactive) | GADGET_TAKES_MESSAGES;
}

bool open_now(const WindowRecord* w) { return w->flags & WINDOW_OPEN; }

// Keeps a stored placement inside the screen.
void clamp_to_screen(WindowRecord* w) {
  DisplayGeometry g{};
  display_geometry_get(&g);
  // The far edges are corrected first and the origin last. A window 1000 wide on a screen of 800
  // is moved to -200 and then to 0, so its top left corner stays visible.
  if (g.width > 0 && w->x + w->width > g.width) w->x = g.width - w->width;
  if (g.height > 0 && w->y + w->height > g.height) w->y = g.height - w->height;
  w->x = std::max(w->x, 0);
  w->y = std::max(w->y, 0);
}

void key_of(MessageRecord* m, KeyInput* input) {
  KeyPayload* k = key_payload(m);
  *input = KeyInput{k->key_code, k->ascii, 0, m->flags};
}

// Hands a message on to the level window's handler.
int to_level(DisplayPanels* o, MessageRecord* m) {
  if (!o->level || !o->level->handler) return 0;
  message_retarget(m, o->level);
  return o->level->handler(m);
}

// Display settings.

// The tint buttons show the row's tint colour (133 to 136) or the hue ramp (132) inside their
// frame, drawn over the button after every message it handles.
void tint_face_draw(ButtonGadget* b) {
  GadgetRecord* g = &b->gadget;
  auto* p = reinterpret_cast<DisplaySettingsPanel*>(g->window);
  if (!p || !p->owner || !p->owner->tints || !(g->flags & GADGET_ACTIVE) || !open_now(g->window)) return;
  const Rect& r = g->box.rect;
  const int32_t w = r.x2 - r.x1, h = r.y2 - r.y1;
  // The colour covers three quarters of the button in both directions, centred, which leaves the
  // frame visible: a width of 40 gives a patch of 30 that starts 5 from the left.
  const int32_t sw = w - w / 4, sh = h - h / 4;
  if (sw < 2 || sh < 2) return;
  const int32_t x = r.x1 + (w - sw) / 2, y = r.y1 + (h - sh) / 2;
  const uint32_t code = static_cast<GadgetValue*>(g->value)->value;
  if (code == kDisplayTintRamp) {
    picture_display_fill(g->window, x, y, sw, sh, tint_ramp_fill, nullptr);
    return;
  }
  // The toggle codes follow one another, so the difference is the colour row; the clamp keeps an
  // unexpected code inside the four rows.
  const int32_t row = std::clamp(int32_t(code - kDisplayTintToggle), 0, 3);
  const uint32_t colour = 0xFF000000u | p->owner->tints->colours[row][0];
  picture_display_fill(g->window, x, y, sw, sh, tint_uniform_fill, &colour);
}

int tint_button_handler(MessageRecord* m, GadgetRecord* g) {
  // The button goes first because its handler may redraw the face, which would cover the colour.
  const int answer = button_handler(m, g);
  tint_face_draw(reinterpret_cast<ButtonGadget*>(g));
  return answer;
}

void display_build(DisplaySettingsPanel* p) {
  DisplayPanels* o = p->owner;
  WindowRecord* w = &p->window;
  const uint32_t label_ids[4] = {kTextView, kTextQuality, kTextStereo, kTextOnion};
  auto label = [&](int i) {
    p->label_values[i] = dialog_text_value(0, label_ids[i]);
    label_init(&p->labels[i], &p->label_values[i], w);
    p->labels[i].align = LABEL_LEFT | LABEL_VCENTRE;
    dialog_attach(w, &p->labels[i].gadget);
  };
  label(0);
  texts_fill(p->view_texts, kTextViewFirst, 7);
  o->view.source = p->view_texts;
  // The choice indexes the texts just filled in, seven here, so a stored value above 6 is held to
  // the last one.
  o->view.choice = std::min<uint32_t>(o->view.choice, 6);
  button_menu_init(&p->view_menu, &o->view, w);
  dialog_attach(w, &p->view_menu.gadget);
  label(1);
  texts_fill(p->quality_texts, kTextQualityFirst, 3);
  o->quality.source = p->quality_texts;
  o->quality.choice = std::min<uint32_t>(o->quality.choice, 2);
  button_menu_init(&p->quality_menu, &o->quality, w);
  dialog_attach(w, &p->quality_menu.gadget);
  label(2);
  // Variant 1 offers a fourth stereo entry. A choice of 3 kept from there does not exist with
  // three entries and falls back to 0, which the code below treats as stereo off.
  const int32_t stereo_entries = o->variant == 1 ? 4 : 3;
  texts_fill(p->stereo_texts, kTextStereoFirst, stereo_entries);
  if (o->stereo.choice >= uint32_t(stereo_entries)) o->stereo.choice = 0;
  o->stereo.source = p->stereo_texts;
  button_menu_toggle_init(&p->stereo_toggle, &o->stereo, w);
  if (o->stereo.choice) p->stereo_toggle.button_flags |= BUTTON_LIT;
  dialog_attach(w, &p->stereo_toggle.gadget);
  texts_fill(p->stereo_mode_texts, kTextStereoModeFirst, 7);
  if (o->stereo_mode.choice > 6) o->stereo_mode.choice = 0;
  o->stereo_mode.source = p->stereo_mode_texts;
  button_menu_init(&p->stereo_mode_menu, &o->stereo_mode, w);
  inactive_set(&p->stereo_mode_menu.gadget, o->stereo.choice == 0);
  dialog_attach(w, &p->stereo_mode_menu.gadget);
  label(3);
  // While bit value 2 of onion_switch is clear, a build switches the fourth onion box on. The
  // initial value is 1, so tinting starts enabled. This must come before tinted is read below,
  // which decides whether the tint rows are active.
  if (!(o->onion_switch & 2)) o->onion[3].choice = 1;
  for (int32_t i = 0; i < 4; ++i) {
    o->onion[i].source = text_of(kTextOnionFirst + 2 * uint32_t(i));
    o->onion[i].source_kind = VALUE_TEXT_RAW;
    control_init(&p->onion_boxes[i], &o->onion[i], w);
    dialog_attach(w, &p->onion_boxes[i].gadget);
  }
  const bool tinted = o->onion[3].choice != 0;
  for (int32_t i = 0; i < 4; ++i) {
    p->tint_label_values[i] = dialog_text_value(0, kTextTintFirst + 2 * uint32_t(i));
    label_init(&p->tint_labels[i], &p->tint_label_values[i], w);
    p->tint_labels[i].align = LABEL_LEFT | LABEL_VCENTRE;
    dialog_attach(w, &p->tint_labels[i].gadget);
    p->tint_toggle_values[i] = dialog_text_value(kDisplayTintToggle + uint32_t(i), i < 2 ? kTextMinus : kTextPlus);
    button_toggle_init(&p->tint_toggles[i], &p->tint_toggle_values[i], w);
    // Replaced after the init so that messages pass through the wrapper, which still calls the
    // normal button handler and then paints the colour.
    p->tint_toggles[i].gadget.handler = tint_button_handler;
    dialog_attach(w, &p->tint_toggles[i].gadget);
    RangeValue& v = o->tint_strength[i];
    v.position = std::min<uint32_t>(v.position, 255);
    v.total = 255;
    v.visible = 0;
    slider_init(&p->tint_sliders[i], &v, w);
    dialog_attach(w, &p->tint_sliders[i].gadget);
    inactive_set(&p->tint_labels[i].gadget, !tinted);
    inactive_set(&p->tint_toggles[i].gadget, !tinted);
    inactive_set(&p->tint_sliders[i].gadget, !tinted);
  }
  p->tint_ramp_value = dialog_text_value(kDisplayTintRamp, kTextMinus);
  button_toggle_init(&p->tint_ramp, &p->tint_ramp_value, w);
  p->tint_ramp.gadget.handler = tint_button_handler;
  inactive_set(&p->tint_ramp.gadget, !tinted);
  dialog_attach(w, &p->tint_ramp.gadget);
  p->sublayer_label_value = dialog_text_value(0, kTextSublayers);
  label_init(&p->sublayer_label, &p->sublayer_label_value, w);
  p->sublayer_label.align = LABEL_LEFT | LABEL_VCENTRE;
  dialog_attach(w, &p->sublayer_label.gadget);
  for (int32_t i = 0; i < 8; ++i) {
    o->sublayers[i].source = text_of(kTextSublayerFirst + 2 * uint32_t(i));
    o->sublayers[i].source_kind = VALUE_TEXT_RAW;
    control_init(&p->sublayer_boxes[i], &o->sublayers[i], w);
    // Gives the box the key action that the panel's key handler maps back to this index.
    p->sublayer_boxes[i].gadget.action = kActionLayer1 + uint32_t(i);
    p->sublayer_boxes[i].gadget.tip_text = kTextSublayersTip;
    dialog_attach(w, &p->sublayer_boxes[i].gadget);
  }
  p->close_value = dialog_text_value(kDisplayClosePanel, kTextClose);
  button_exit_init(&p->close_button, &p->close_value, w);
  p->close_button.gadget.action = kActionClose;
  dialog_attach(w, &p->close_button.gadget);
  p->built = true;
}

void display_gadgets_release(DisplaySettingsPanel* p) {
  // built makes a second release harmless, for example when a rebuild message has already taken
  // the gadgets down and the panel is then closed.
  if (!p->built) return;
  button_release(&p->close_button);
  for (CheckBoxGadget& b : p->sublayer_boxes) control_release(&b);
  label_release(&p->sublayer_label);
  button_release(&p->tint_ramp);
  for (int32_t i = 0; i < 4; ++i) {
    scroller_release(&p->tint_sliders[i]);
    button_release(&p->tint_toggles[i]);
    label_release(&p->tint_labels[i]);
  }
  for (CheckBoxGadget& b : p->onion_boxes) control_release(&b);
  button_release(&p->stereo_mode_menu);
  button_release(&p->stereo_toggle);
  button_release(&p->quality_menu);
  button_release(&p->view_menu);
  for (LabelGadget& l : p->labels) label_release(&l);
  // The gadgets are members of the panel and are initialised again by the next build, so the
  // window must not keep pointers to the released ones.
  p->window.gadgets = nullptr;
  p->window.focus_gadget = nullptr;
  p->built = false;
}

void display_size(DisplayPanels* o, int32_t* width, int32_t* height) {
  DisplayGeometry g{};
  display_geometry_get(&g);
  int32_t w = 0, row = 14;
  // Text can be measured only with an open level window; without one the width falls to the
  // minimum of 20 and the height comes from rows of 14, that is 308.
  if (o->level && open_now(o->level)) {
    DrawStackEntry entry;
    draw_push(&entry, &o->level->target);
    for (uint32_t id : {kTextView, kTextQuality, kTextStereo, kTextTintFirst, kTextTintFirst + 2, kTextTintFirst + 4,
                        kTextTintFirst + 6})
      w = std::max(w, text_width(text_of(id)));
    // The widest label is doubled for two columns and doubled again below: a label of 60 asks for
    // 240. On a screen 400 wide that is cut to half the screen, 200.
    w *= 2;
    w = std::max({w, text_width(text_of(kTextClose)) + 2 * theme_frame(0x100), text_width(text_of(kTextCheckered))});
    row = line_height();
    draw_pop();
  }
  *width = std::max(20, g.width > 0 ? std::min(2 * w, g.width / 2) : 2 * w);
  *height = std::max(20, g.height > 0 ? std::min(22 * row, g.height) : 22 * row);
}

// Crop to content.

constexpr uint32_t kCropBoxCodes[5] = {kCropKeepAspect, kCropStandalone, kCropEnabled, kCropActive, kCropManual};
// The code, text and option bit tables share one index, and other functions rely on the positions:
// 2 is the enabling box, 3 and 4 are the pair that exclude each other.
constexpr uint32_t kCropBoxTexts[5] = {kTextCropKeep, kTextCropStandalone, kTextCropEnabled, kTextCropActive,
                                       kTextCropManual};
constexpr uint32_t kCropBoxBits[5] = {kDisplayKeepAspect, kDisplayNoStandalone, kDisplayCropEnabled, kDisplayActiveCrop,
                                      kDisplayManualCrop};

void border_text_set(CropToContentPanel* p) {
  const uint32_t border = std::min<uint32_t>(p->owner->crop.options & kDisplayBorderWidth, kCropBorderMax);
  std::snprintf(p->border_text, sizeof p->border_text, "%u%%", border);
}

void crop_build(CropToContentPanel* p) {
  DisplayPanels* o = p->owner;
  WindowRecord* w = &p->window;
  for (int32_t i = 0; i < 5; ++i) {
    p->box_values[i] = dialog_text_value(kCropBoxCodes[i], kCropBoxTexts[i]);
    // The boxes are loaded from the option bits here; closing the panel does the reverse through
    // the same table.
    p->box_values[i].choice = (o->crop.options & kCropBoxBits[i]) ? 1 : 0;
  }
  auto box = [&](int32_t i) {
    control_init(&p->boxes[i], &p->box_values[i], w);
    dialog_attach(w, &p->boxes[i].gadget);
  };
  box(0);
  box(1);
  p->border_label_value = dialog_text_value(0, kTextCropBorder);
  label_init(&p->border_label, &p->border_label_value, w);
  p->border_label.align = LABEL_LEFT | LABEL_VCENTRE;
  dialog_attach(w, &p->border_label.gadget);
  border_text_set(p);
  // The last size leaves one byte of the buffer for the terminating zero.
  p->border_value = TextValue{kCropBorder, 0, p->border_text, sizeof p->border_text, sizeof p->border_text - 1};
  input_init(&p->border_input, &p->border_value, w);
  dialog_attach(w, &p->border_input.gadget);
  box(2);
  p->select_all_value = dialog_text_value(kCropSelectAll, kTextCropSelectAll);
  button_danger_init(&p->select_all, &p->select_all_value, w);
  dialog_attach(w, &p->select_all.gadget);
  box(3);
  box(4);
  p->enclose_value = dialog_text_value(kCropEnclose, kTextCropEnclose);
  button_init(&p->enclose, &p->enclose_value, w);
  dialog_attach(w, &p->enclose.gadget);
  p->close_value = dialog_text_value(kCropClose, kTextClose);
  button_cancel_init(&p->close_button, &p->close_value, w);
  p->close_button.gadget.action = kActionClose;
  dialog_attach(w, &p->close_button.gadget);
  p->built = true;
  // Must follow the setting of built, because the function returns at once for an unbuilt panel.
  crop_panel_activity(p);
}

void crop_gadgets_release(CropToContentPanel* p) {
  if (!p->built) return;
  button_release(&p->close_button);
  button_release(&p->enclose);
  button_release(&p->select_all);
  input_release(&p->border_input);
  label_release(&p->border_label);
  for (CheckBoxGadget& b : p->boxes) control_release(&b);
  p->window.gadgets = nullptr;
  p->window.focus_gadget = nullptr;
  p->built = false;
}

void crop_size(DisplayPanels* o, CropToContentPanel* p, int32_t* width, int32_t* height) {
  DisplayGeometry g{};
  display_geometry_get(&g);
  int32_t w = 0, row = 14;
  if (o->level && open_now(o->level)) {
    DrawStackEntry entry;
    draw_push(&entry, &o->level->target);
    row = line_height();
    for (uint32_t id : kCropBoxTexts) w = std::max(w, text_width(text_of(id)) + row);
    // The enabling box shares its line with a button, so that line is measured as the box text
    // plus twice the wider of the two button texts.
    w = std::max(w, text_width(text_of(kTextCropEnabled)) + row +
                        2 * std::max(text_width(text_of(kTextCropSelectAll)), text_width(text_of(kTextCropEnclose))));
    draw_pop();
  }
  (void)p;
  *width = std::max(20, g.width > 0 ? std::min(7 * w / 4, g.width) : 7 * w / 4);
  *height = std::max(20, g.height > 0 ? std::min(12 * row, g.height) : 12 * row);
}

// Reads the border field back: a number with "%" is a percentage, a bare fraction a share of the
// picture; the value is held to 0..63 and shown again as the number followed by "%".
void border_read(CropToContentPanel* p) {
  const char* t = p->border_text;
  char* end = nullptr;
  double v = std::strtod(t, &end);
  // Text without a leading number counts as 0. Otherwise "0.25" becomes 25, "12%" stays 12, and
  // "80" is held to 63. With a percent sign a fraction is not scaled, so "0.5%" is cut to 0.
  if (end == t) v = 0;
  const bool percent = end && *end == '%';
  if (!percent && v > 0 && v < 1) v *= 100;
  const uint32_t border = uint32_t(std::clamp(v, 0.0, double(kCropBorderMax)));
  CropPanel& c = p->owner->crop;
  // The border shares its word with the crop flags, so only its own bits are replaced.
  c.options = (c.options & ~kDisplayBorderWidth) | border;
  border_text_set(p);
  notify_value(&p->border_input.gadget);
}

}  // namespace

void display_panels_init(DisplayPanels* o, WindowRecord* level, int32_t variant) {
  o->level = level;
  o->tints = nullptr;
  o->variant = variant;
  o->view = GadgetValue{kDisplayView, 0, VALUE_ARRAY_RAW, nullptr};
  o->quality = GadgetValue{kDisplayQuality, 0, VALUE_ARRAY_RAW, nullptr};
  o->stereo = GadgetValue{kDisplayStereo, 0, VALUE_ARRAY_RAW, nullptr};
  o->stereo_mode = GadgetValue{kDisplayStereoMode, 0, VALUE_ARRAY_RAW, nullptr};
  for (uint32_t i = 0; i < 4; ++i) {
    o->onion[i] = GadgetValue{kDisplayKeysOnly + i, 0, VALUE_TEXT_RAW, nullptr};
    o->tint_strength[i] = RangeValue{kDisplayTintStrength + i, 0, 255, 0};
  }
  for (uint32_t i = 0; i < 8; ++i) o->sublayers[i] = GadgetValue{kDisplaySublayer + i, 0, VALUE_TEXT_RAW, nullptr};
  o->onion_switch = 1;
  // A negative width means that no placement has been saved yet; the first opening then computes
  // one.
  o->width = o->height = -1;
  o->crop.window = &o->crop_panel.window;
}

namespace {

// Keeps a panel's window on the screen, adds and opens it; a window that cannot open is taken
// out again.
Status panel_window_open(WindowRecord* window) {
  clamp_to_screen(window);
  // The window has to be in the list before it is opened, so a failed opening must take it out
  // again.
  window_add(window);
  if (window_open(window) == STATUS_OK) return STATUS_OK;
  window_remove(window);
  return STATUS_DENIED;
}

}  // namespace

Status display_settings_panel(DisplayPanels* o, int32_t flag) {
  DisplaySettingsPanel* p = &o->display;
  p->owner = o;
  // Flag 0 opens a new window. Any other value, as sent by the rebuild message, keeps the existing
  // window with its size and place and only recreates the title and the gadgets.
  if (flag == 0) {
    window_init(&p->window);
    p->window.style = THEME_LOOK_DIALOG;
    p->window.owner = o->level;
    p->window.flags |= WINDOW_SIZE_MESSAGES;
    p->window.handler = display_settings_panel_handler;
    p->window.title = text_of(kTextDisplayTitle);
    if (o->width < 0) {
      display_size(o, &p->window.width, &p->window.height);
      if (o->level) {
        // The first placement is 10 from the level window's right edge and two panel heights above
        // its bottom: a level at y 0, 800 high, puts a panel of 300 at y 200.
        p->window.x = o->level->x + o->level->width - p->window.width - 10;
        p->window.y = o->level->y + o->level->height - 2 * p->window.height;
      }
    } else {
      p->window.x = o->x;
      p->window.y = o->y;
      p->window.width = o->width;
      p->window.height = o->height;
    }
    if (panel_window_open(&p->window) != STATUS_OK) return STATUS_DENIED;
  } else {
    p->window.title = text_of(kTextDisplayTitle);
  }
  // Built after the opening, so a window that could not open leaves no gadgets to release.
  display_build(p);
  // A window lower than its 20 rows need, each as tall as the tallest gadget measures and with
  // its gaps, grows to that height so that no row cuts its text.
  if (flag == 0) {
    int32_t row = 12;
    for (const GadgetRecord* g = p->window.gadgets; g; g = g->next) row = std::max(row, g->box.min_height);
    // Twenty rows have 21 gaps around them: gadgets 16 high need 20 * 16 + 21 * 4 = 404. The
    // layout divides the height by the same rule and gets 16 back.
    x11_window_grow(&p->window, 0, kDisplayRows * row + (kDisplayRows + 1) * kGap);
  }
  display_settings_layout(p);
  return STATUS_OK;
}

void display_settings_layout(DisplaySettingsPanel* p) {
  if (!p->built) return;
  const int32_t W = p->window.width, H = p->window.height, m = kGap;
  const int32_t rows = kDisplayRows;
  const int32_t row = std::max(12, (H - (rows + 1) * m) / rows);
  // Three gaps surround two columns: a width of 240 gives columns of 114, the second starting at
  // 122 and ending at 236, one gap before the edge.
  const int32_t half = (W - 3 * m) / 2;
  const int32_t x2 = 2 * m + half;
  int32_t y = m;
  auto next = [&]() { y += row + m; };
  auto place = [](GadgetRecord& g, int32_t x1, int32_t y1, int32_t x2r, int32_t y2) { g.box.rect = {x1, y1, x2r, y2}; };
  place(p->labels[0].gadget, m, y, m + half, y + row);
  place(p->view_menu.gadget, x2, y, W - m, y + row);
  next();
  place(p->labels[1].gadget, m, y, m + half, y + row);
  place(p->quality_menu.gadget, x2, y, W - m, y + row);
  next();
  place(p->labels[2].gadget, m, y, m + half, y + row);
  place(p->stereo_toggle.gadget, x2, y, W - m, y + row);
  next();
  place(p->stereo_mode_menu.gadget, x2, y, W - m, y + row);
  next();
  place(p->labels[3].gadget, m, y, W - m, y + row);
  next();
  for (CheckBoxGadget& b : p->onion_boxes) {
    place(b.gadget, m, y, W - m, y + row);
    next();
  }
  const int32_t toggle_w = row + 2 * m;
  for (int32_t i = 0; i < 4; ++i) {
    place(p->tint_labels[i].gadget, m, y, m + half, y + row);
    place(p->tint_toggles[i].gadget, x2, y, x2 + toggle_w, y + row);
    place(p->tint_sliders[i].gadget, x2 + toggle_w + m, y, W - m, y + row);
    next();
  }
  place(p->tint_ramp.gadget, x2, y, W - m, y + row);
  next();
  place(p->sublayer_label.gadget, m, y, W - m, y + row);
  next();
  // Even indices go left and odd ones right, and y advances after the right one, so eight boxes
  // use four rows.
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t column = i % 2;
    const int32_t x = column ? x2 : m;
    place(p->sublayer_boxes[i].gadget, x, y, x + half, y + row);
    if (column) next();
  }
  // The button sits on the bottom edge, but never above the end of the rows, so in a window that
  // is too low it runs off the bottom instead of covering them.
  place(p->close_button.gadget, m, std::max(y, H - m - row), W - m, std::max(y, H - m - row) + row);
  for (LabelGadget& l : p->labels) label_update(&l);
  for (ButtonGadget* b : {&p->view_menu, &p->quality_menu, &p->stereo_toggle, &p->stereo_mode_menu, &p->tint_ramp,
                          &p->close_button})
    button_update(b);
  for (CheckBoxGadget& b : p->onion_boxes) control_update(&b);
  for (int32_t i = 0; i < 4; ++i) {
    label_update(&p->tint_labels[i]);
    button_update(&p->tint_toggles[i]);
    scroller_update(&p->tint_sliders[i]);
  }
  label_update(&p->sublayer_label);
  for (CheckBoxGadget& b : p->sublayer_boxes) control_update(&b);
  if (open_now(&p->window)) {
    window_clear(&p->window, nullptr);
    dialog_redraw(&p->window);
    // The redraw paints the plain buttons, so the colours have to be put on again afterwards.
    for (ButtonGadget& b : p->tint_toggles) tint_face_draw(&b);
    tint_face_draw(&p->tint_ramp);
  }
}

int display_settings_panel_handler(MessageRecord* m) {
  auto* p = reinterpret_cast<DisplaySettingsPanel*>(m->target);
  if (!p || !p->owner) return 0;
  DisplayPanels* o = p->owner;
  switch (m->code) {
    case MSG_KEY: {
      KeyInput input;
      key_of(m, &input);
      const uint32_t action = keymap_lookup(input, kPanelKeyContext);
      const bool release = m->flags & MF_OFF;
      // The press arms the panel and the release closes it, so a release that no press has armed
      // does nothing.
      if (action == kActionClose) {
        if (!release) {
          p->close_armed = true;
          p->window.flags |= WINDOW_KEY_MARK;
        } else if (p->close_armed && open_now(&p->window)) {
          display_settings_release(p, 0);
        }
        return 0;
      }
      if (action >= kActionLayer1 && action <= kActionLayer8) {
        if (release || !p->built) return 0;
        CheckBoxGadget& box = p->sublayer_boxes[action - kActionLayer1];
        GadgetValue* v = static_cast<GadgetValue*>(box.gadget.value);
        // A key has to do what a click would: flip the value, tell the level window with the
        // value's code and its pointer at offset 8, then refresh the box. The level's handler is
        // called directly, and it sees the new choice.
        v->choice = v->choice ? 0 : 1;
        MessageRecord notice{};
        notice.code = MSG_CHANGED;
        notice.target = o->level;
        payload_put_u32(&notice, v->value, 0);
        payload_put_pointer(&notice, v, 8);
        if (o->level && o->level->handler) o->level->handler(&notice);
        notify_value(&box.gadget);
        return 0;
      }
      return to_level(o, m);
    }
    case MESSAGE_RESIZED:
      display_settings_layout(p);
      return 0;
    case MSG_CHANGED:
      // The panel's own close button is handled here; the level window is not told about it.
      if (payload_u32(m, 0) == kDisplayClosePanel) {
        display_settings_release(p, 0);
        return 0;
      }
      // The level window's handler reads its own record from the target.
      return to_level(o, m);
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      if (open_now(&p->window)) display_settings_release(p, 0);
      return 0;
    case MSG_REBUILD:
      // The first half of a rebuild drops the gadgets but keeps the window and its stored
      // placement; the second half, without the flag, builds them again.
      if (m->flags & MF_OFF) {
        if (open_now(&p->window)) display_settings_release(p, -1);
      } else {
        display_settings_panel(o, -1);
      }
      return 0;
    default:
      return window_default_handler(m);
  }
}

void display_settings_release(DisplaySettingsPanel* p, int32_t flag) {
  display_gadgets_release(p);
  // A nonzero flag ends here with the window still open. Only a real close saves the placement,
  // which the next opening reuses in place of the computed one.
  if (flag != 0) return;
  DisplayPanels* o = p->owner;
  o->x = p->window.x;
  o->y = p->window.y;
  o->width = p->window.width;
  o->height = p->window.height;
  window_remove(&p->window);
}

Status crop_panel(DisplayPanels* o, int32_t flag) {
  CropToContentPanel* p = &o->crop_panel;
  p->owner = o;
  if (flag == 0) {
    window_init(&p->window);
    o->crop.window = &p->window;
    // The exchange runs before anything below reads the crop record, since both the position and
    // the boxes are taken from it.
    crop_settings_exchange(&o->crop, 2);
    p->window.style = THEME_LOOK_DIALOG;
    p->window.owner = o->level;
    p->window.flags |= WINDOW_SIZE_MESSAGES;
    crop_size(o, p, &p->window.width, &p->window.height);
    if (o->level) {
      // An eighth of the level's width is left free on the right: a level at x 0, 800 wide, puts a
      // panel of 300 at x 400.
      const int32_t strip = o->level->width / 8;
      p->window.x = o->level->x + o->level->width - strip - p->window.width;
      p->window.y = o->level->y + o->level->height - 3 * o->level->height / 8 - p->window.height;
    }
    // A stored position counts only when its x is above 0; with 0 or less the computed place
    // stays.
    if (o->crop.x >= 0 && o->crop.x != 0) {
      p->window.x = o->crop.x;
      p->window.y = o->crop.y;
    }
    p->window.handler = o->crop_handler ? o->crop_handler : crop_panel_default_handler;
    p->window.title = text_of(kTextCropTitle);
    if (panel_window_open(&p->window) != STATUS_OK) return STATUS_DENIED;
  } else {
    p->window.title = text_of(kTextCropTitle);
  }
  crop_build(p);
  // A window narrower than its rows need grows: the rows of two halves take twice the widest
  // half with the gaps, the full rows their widest gadget.
  if (flag == 0) {
    int32_t half = 0, full = 0;
    for (const GadgetRecord* g : {&p->border_label.gadget, &p->border_input.gadget, &p->boxes[2].gadget,
                                  &p->select_all.gadget, &p->boxes[4].gadget, &p->enclose.gadget})
      half = std::max(half, g->box.min_width);
    for (const GadgetRecord* g : {&p->boxes[0].gadget, &p->boxes[1].gadget, &p->boxes[3].gadget,
                                  &p->close_button.gadget})
      full = std::max(full, g->box.min_width);
    // Two halves need three gaps and a full row needs two: halves of 100 and a full row of 180
    // give the larger of 212 and 188.
    x11_window_grow(&p->window, std::max(2 * half + 3 * kGap, full + 2 * kGap), 0);
  }
  crop_panel_layout(p);
  return STATUS_OK;
}

void crop_panel_layout(CropToContentPanel* p) {
  if (!p->built) return;
  const int32_t W = p->window.width, H = p->window.height, m = kGap;
  const int32_t rows = 8;
  // The height is divided by eight although seven lines are placed, so a gap remains above the
  // close button. At a height of 168 a row is 16, the sixth line ends at 120 and the button starts
  // at 148.
  const int32_t row = std::max(12, (H - (rows + 1) * m) / rows);
  const int32_t half = (W - 3 * m) / 2;
  int32_t y = m;
  auto line = [&](GadgetRecord& g) {
    g.box.rect = {m, y, W - m, y + row};
    y += row + m;
  };
  line(p->boxes[0].gadget);
  line(p->boxes[1].gadget);
  p->border_label.gadget.box.rect = {m, y, m + half, y + row};
  p->border_input.gadget.box.rect = {2 * m + half, y, W - m, y + row};
  y += row + m;
  p->boxes[2].gadget.box.rect = {m, y, m + half, y + row};
  p->select_all.gadget.box.rect = {2 * m + half, y, W - m, y + row};
  y += row + m;
  line(p->boxes[3].gadget);
  p->boxes[4].gadget.box.rect = {m, y, m + half, y + row};
  p->enclose.gadget.box.rect = {2 * m + half, y, W - m, y + row};
  y += row + m;
  p->close_button.gadget.box.rect = {m, std::max(y, H - m - row), W - m, std::max(y, H - m - row) + row};
  for (CheckBoxGadget& b : p->boxes) control_update(&b);
  label_update(&p->border_label);
  input_update(&p->border_input);
  for (ButtonGadget* b : {&p->select_all, &p->enclose, &p->close_button}) button_update(b);
  if (open_now(&p->window)) {
    window_clear(&p->window, nullptr);
    dialog_redraw(&p->window);
  }
}

void crop_panel_activity(CropToContentPanel* p) {
  if (!p->built) return;
  // The enabling box, the select all button and the close button are left out of the list below,
  // so cropping can be switched on again and the panel closed while the rest is inactive.
  const bool off = p->box_values[2].choice == 0;
  for (GadgetRecord* g : {&p->boxes[0].gadget, &p->boxes[1].gadget, &p->border_input.gadget, &p->boxes[3].gadget,
                          &p->boxes[4].gadget, &p->enclose.gadget, &p->border_label.gadget}) {
    inactive_set(g, off);
    if (open_now(&p->window)) gadget_draw(g);
  }
}

void crop_panel_close(CropToContentPanel* p) {
  // Several messages can ask for closing; once the window is shut, later ones return here and do
  // not write the options again.
  if (!open_now(&p->window)) return;
  DisplayPanels* o = p->owner;
  // Just the five box bits are cleared and set anew, so the border width, which the border field
  // has already written, survives.
  uint32_t options = o->crop.options & ~(kDisplayKeepAspect | kDisplayNoStandalone | kDisplayCropEnabled |
                                         kDisplayActiveCrop | kDisplayManualCrop);
  for (int32_t i = 0; i < 5; ++i)
    if (p->box_values[i].choice) options |= kCropBoxBits[i];
  o->crop.options = options;
  // The exchange needs the finished options, so it follows the assignment above.
  crop_settings_exchange(&o->crop, 0);
  crop_gadgets_release(p);
  window_remove(&p->window);
}

int crop_panel_default_handler(MessageRecord* m) {
  auto* p = reinterpret_cast<CropToContentPanel*>(m->target);
  if (!p || !p->owner) return 0;
  switch (m->code) {
    case MSG_KEY: {
      KeyInput input;
      key_of(m, &input);
      const uint32_t action = keymap_lookup(input, kPanelKeyContext);
      const bool release = m->flags & MF_OFF;
      if (action == kActionClose) {
        if (!release) p->close_armed = true;
        else if (p->close_armed) crop_panel_close(p);
        return 0;
      }
      if ((action == kActionClear || action == kActionInvert) && !release && p->built) {
        // The clear action switches cropping off whatever its state, while the invert action flips
        // it; the dependent gadgets are then updated as after a click.
        p->box_values[2].choice = action == kActionClear ? 0 : (p->box_values[2].choice ? 0 : 1);
        notify_value(&p->boxes[2].gadget);
        crop_panel_activity(p);
      }
      return 0;
    }
    case MSG_CHANGED:
      switch (payload_u32(m, 0)) {
        case kCropEnabled:
          crop_panel_activity(p);
          break;
        case kCropActive:
        case kCropManual: {
          // The pair has indices 3 and 4, so 7 - mine is the partner. Switching one on switches
          // the other off, yet both may be off together.
          const int32_t mine = payload_u32(m, 0) == kCropActive ? 3 : 4;
          if (p->box_values[mine].choice && p->box_values[7 - mine].choice) {
            p->box_values[7 - mine].choice = 0;
            notify_value(&p->boxes[7 - mine].gadget);
          }
          break;
        }
        case kCropBorder:
          border_read(p);
          break;
        case kCropClose:
          crop_panel_close(p);
          break;
        default:
          break;
      }
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      crop_panel_close(p);
      return 0;
    case MESSAGE_RESIZED:
      crop_panel_layout(p);
      return 0;
    case MSG_REBUILD:
      if (m->flags & MF_OFF) crop_gadgets_release(p);
      else crop_panel(p->owner, -1);
      return 0;
    default:
      return window_default_handler(m);
  }
}
