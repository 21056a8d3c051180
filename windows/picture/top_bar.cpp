// The picture window's top bar: making, dimming and releasing its gadgets, and placing them.
#include "windows/picture/top_bar.h"

#include <algorithm>
#include <iterator>

#include "files/window_placement.h"
#include "gui/gadget_measure.h"
#include "windows/dialog_parts.h"
#include "windows/level/level_window.h"
#include "capture/picture_settings_chunk.h"
#include "windows/picture/paint_memory.h"
#include "windows/picture/value_popup.h"
#include "gui/graf_settings.h"
#include "files/message_texts.h"
#include "windows/picture/picture_texts.h"

namespace {

// Makes, places, enables and releases the 22 gadgets of the bar above the picture. Their values
// live in TopBar beside the gadgets and outlast a release, so a rebuild makes the gadgets anew
// around the old values and refreshes the texts. The layout hides a gadget by giving it an empty
// rectangle, and enabling reads that rectangle, so the layout has to run first. The Record and
// Paint toggles are made and released with the others but have their own placing and enabling,
// because they take their room from the level window's item strip.
const char* const kBeforeEntries[] = {"-0", "-1", "-2", "-3", nullptr};
const char* const kAfterEntries[] = {"+0", "+1", "+2", "+3", nullptr};
// These nine fill entries 0 to 8 of the reference menu. A further entry here also has to move the
// fixed indexes 9 and 10 in top_bar_reference_menu.
const TextId kEditEntries[] = {kTextMenuCut,         kTextMenuCopy,        kTextMenuPaste,
                               kTextMenuClear,       kTextMenuSelectAll,   kTextPicCurrentName,
                               kTextPicEncodeRule,   kTextPicXsheetCursor, kTextPicRemoveRule};

GadgetValue text_of(uint32_t code, uint32_t choice, const char* text) {
  return GadgetValue{code, choice, VALUE_TEXT_RAW, text};
}

void attach(PictureWindow* w, GadgetRecord* g) { dialog_attach(&w->level->window, g); }

// On a rebuild the choice in the value survives and just the text is replaced; a null text leaves
// the old one. Callers that have filled the value themselves pass true for rebuild, so that it is
// not reset.
void check_make(PictureWindow* w, CheckBoxGadget* box, GadgetValue* value, uint32_t code,
                const char* text, bool rebuild) {
  if (!rebuild) *value = text_of(code, 0, text);
  else if (text) value->source = text;
  control_init(box, value, &w->level->window);
  attach(w, &box->gadget);
}

// The constructor passed in decides the kind of button. A value with an entry list is left
// untouched on a rebuild, since the lists used here are static arrays that do not change with the
// language.
void button_make(PictureWindow* w, ButtonConstructor make, ButtonGadget* b, GadgetValue* v,
                 uint32_t code, const char* text, const char* const* entries, bool rebuild) {
  if (!rebuild) {
    *v = entries ? GadgetValue{code, 0, VALUE_ARRAY_RAW, entries} : text_of(code, 0, text);
  } else if (!entries && text) {
    v->source = text;
  }
  make(b, v, &w->level->window);
  attach(w, &b->gadget);
}

// On a rebuild the position and total passed in are ignored and the slider takes up the value it
// had.
void slider_make(PictureWindow* w, ScrollerGadget* s, RangeValue* v, uint32_t code,
                 uint32_t position, uint32_t total, bool rebuild) {
  if (!rebuild) *v = RangeValue{code, position, total, 0};
  slider_init(s, v, &w->level->window);
  attach(w, &s->gadget);
}

// The "+" buttons: a press first goes to the reference pointer of the canvas, then to the
// button's own handler.
int plus_handler(MessageRecord* m, GadgetRecord* g) {
  // The owner stays the button itself, which its own handler needs; the window is the level
  // window's.
  PictureWindow* w = g->window ? picture_window_of(reinterpret_cast<LevelWindow*>(g->window)) : nullptr;
  if (!w) return 0;
  morph_pointer_toggle_event(m, w);
  // The four buttons share this handler, so the gadget's address tells which saved handler has to
  // go on with the message.
  for (int32_t i = 0; i < kPlusButtons; ++i) {
    if (g == &w->top.plus[i].gadget) return w->top.plus_handlers[i](m, g);
  }
  return 0;
}

// The lower limits of 12 and 8 give a gadget without a measured size a visible rectangle too,
// which matters because an empty one counts as hidden.
int32_t height_of(const GadgetRecord& g) { return std::max(g.box.min_height, 12); }
int32_t width_of(const GadgetRecord& g) { return std::max(g.box.min_width, 8); }

// A negative width becomes 0, so a gadget for which no room is left counts as not placed instead
// of getting a reversed rectangle.
void put(GadgetRecord* g, int32_t x, int32_t y, int32_t w, int32_t h) {
  g->box.rect = Rect{x, y, x + std::max(w, 0), y + h};
}

void hide(GadgetRecord* g) { g->box.rect = Rect{0, 0, 0, 0}; }

// Writes the whole list without knowing the size of out, which must hold kTopBarGadgets entries.
// The list and that constant have to change together.
GadgetRecord* all_gadgets(TopBar* b, GadgetRecord** out) {
  GadgetRecord* list[] = {&b->sheet_mode.gadget,   &b->over.gadget,          &b->over_name.gadget,
                          &b->plus[0].gadget,      &b->under.gadget,         &b->under_name.gadget,
                          &b->plus[1].gadget,      &b->mix_level.gadget,     &b->onion.gadget,
                          &b->plus[2].gadget,      &b->onion_before.gadget,  &b->onion_current.gadget,
                          &b->onion_after.gadget,  &b->plus[3].gadget,       &b->onion_level.gadget,
                          &b->checkerboard.gadget, &b->display_settings.gadget, &b->record.gadget,
                          &b->paint.gadget,        &b->align_pixels.gadget,  &b->zoom.gadget,
                          &b->view_scroller.gadget};
  std::copy(std::begin(list), std::end(list), out);
  return out[0];
}
constexpr int32_t kTopBarGadgets = 22;

// Looks at the width alone, which is 0 both after hide and after put with no room.
bool placed(const GadgetRecord& g) { return g.box.rect.x2 > g.box.rect.x1; }

}  // namespace

// Walks the links rather than the gadgets, so the head of the list needs no case of its own. A
// gadget that is not in the list leaves everything as it was.
void top_bar_unlink(WindowRecord* window, GadgetRecord* gadget) {
  for (GadgetRecord** link = &window->gadgets; *link; link = &(*link)->next) {
    if (*link == gadget) {
      *link = gadget->next;
      gadget->next = nullptr;
      return;
    }
  }
}

// A list gadget stands in the window's chain as three gadgets, itself and its two scrollers, so
// all three have to come out.
void top_bar_list_unlink(WindowRecord* window, ListGadget* list) {
  top_bar_unlink(window, &list->gadget);
  top_bar_unlink(window, &list->hscroll.gadget);
  top_bar_unlink(window, &list->vscroll.gadget);
}

// With rebuild false the values are set from the options and the window's state; with true they
// are kept as the user left them. The gadgets are constructed and attached in both cases, so those
// of an earlier call must have been released before.
void top_bar_make(PictureWindow* w, bool rebuild) {
  TopBar* b = &w->top;
  if (!rebuild) {
    // A stored strength outside 16 to 224 falls back to the middle, 128.
    const uint8_t mix = gui_options()[1];
    b->mix_value = RangeValue{kTopMixLevel, (mix >= 16 && mix <= 224) ? mix : 128u, 255, 0};
    // The onion strength is stored around zero and shifted by 128 for the slider: -112 becomes 16,
    // 0 becomes 128 and 96 becomes 224. Values outside that range give 128.
    const int32_t onion = picture_settings()->onion_strength;
    b->onion_level_value =
        RangeValue{kTopOnionLevel, uint32_t((onion >= -112 && onion <= 96) ? onion + 128 : 128), 255, 0};
  }
  check_make(w, &b->sheet_mode, &b->sheet_mode_value, kTopSheetMode, message_text_shown(kTextPicXsheetMode), rebuild);
  check_make(w, &b->over, &b->over_value, kTopOver, message_text_shown(kTextPicOver), rebuild);
  // The name values refer to the reference names in the window's state, so a rebuild has nothing
  // to refresh in them.
  if (!rebuild) {
    b->over_name_value = TextValue{kTopOverName, 0, w->state.references[0].name,
                                   kReferenceNameBytes, kReferenceNameBytes - 1};
    b->under_name_value = TextValue{kTopUnderName, 0, w->state.references[1].name,
                                    kReferenceNameBytes, kReferenceNameBytes - 1};
  }
  // The reference fields' menu in the present language before the fields and the pop-up take
  // it: after a language change its texts of the language before are gone.
  top_bar_reference_menu(w);
  input_init(&b->over_name, &b->over_name_value, &w->level->window);
  b->over_name.menu_texts = w->reference_menu;
  attach(w, &b->over_name.gadget);
  // The release asks this flag before it touches a "+" button, and the layout asks it before it
  // reserves room for one.
  b->plus_exist = true;
  button_make(w, button_conntgl_init, &b->plus[0], &b->plus_values[0], kTopOverPlus, "+", nullptr, rebuild);
  check_make(w, &b->under, &b->under_value, kTopUnder, message_text_shown(kTextPicUnder), rebuild);
  input_init(&b->under_name, &b->under_name_value, &w->level->window);
  b->under_name.menu_texts = w->reference_menu;
  value_popup_bind(w, w->reference_menu);
  attach(w, &b->under_name.gadget);
  button_make(w, button_conntgl_init, &b->plus[1], &b->plus_values[1], kTopUnderPlus, "+", nullptr, rebuild);
  // The value was filled above or kept from before, so true is passed and the position 0 is not
  // used.
  slider_make(w, &b->mix_level, &b->mix_value, kTopMixLevel, 0, 255, true);
  check_make(w, &b->onion, &b->onion_value, kTopOnion, message_text_shown(kTextPicOnionskin), rebuild);
  // The alternate button on a reference box opens its modes; the mode chosen becomes its value.
  for (CheckBoxGadget* box : {&b->over, &b->under, &b->onion})
    box->check_flags |= CHECK_CONTEXT_MENU | CHECK_TAKE_MENU_CHOICE;
  button_make(w, button_conntgl_init, &b->plus[2], &b->plus_values[2], kTopOnionPlus, "+", nullptr, rebuild);
  // Starts at 0, which decodes below to choice 2 in both menus and an unlit "=" toggle.
  uint8_t menu = 0;
  view_window_prefs(nullptr, &menu, kOnionMenuGet);
  if (!rebuild) {
    // The byte holds the before choice in bits 6 and 7, the after choice in bits 4 and 5 and the
    // toggle in bit 3. The two choices are stored with their upper bit flipped, so stored 0 means
    // entry 2, "-2", and stored 2 means entry 0, "-0". top_bar_onion_menu_byte packs them the same
    // way.
    b->before_value = GadgetValue{kTopOnionBefore, uint32_t(((menu >> 6) & 3) ^ 2), VALUE_ARRAY_RAW, kBeforeEntries};
    b->current_value = text_of(kTopOnionCurrent, (menu >> 3) & 1, "=");
    b->after_value = GadgetValue{kTopOnionAfter, uint32_t(((menu >> 4) & 3) ^ 2), VALUE_ARRAY_RAW, kAfterEntries};
  }
  button_make(w, button_menu_toggle_init, &b->onion_before, &b->before_value, kTopOnionBefore, nullptr, kBeforeEntries, true);
  button_make(w, button_toggle_init, &b->onion_current, &b->current_value, kTopOnionCurrent, "=", nullptr, true);
  // The toggle's value remembers whether it is lit, also over a rebuild.
  if (b->current_value.choice & 1) b->onion_current.button_flags |= BUTTON_ON;
  button_make(w, button_menu_toggle_init, &b->onion_after, &b->after_value, kTopOnionAfter, nullptr, kAfterEntries, true);
  button_make(w, button_conntgl_init, &b->plus[3], &b->plus_values[3], kTopOnionAfterPlus, "+", nullptr, rebuild);
  slider_make(w, &b->onion_level, &b->onion_level_value, kTopOnionLevel, 0, 255, true);
  // The first choice comes from the picture settings, and the call below passes true so that it is
  // not cleared again.
  if (!rebuild) b->checkerboard_value = text_of(kTopCheckerboard, (picture_settings()->options_c & kOptionsCCheckerboard) ? 1u : 0u, message_text_shown(kTextPicCheckerboard));
  check_make(w, &b->checkerboard, &b->checkerboard_value, kTopCheckerboard,
             message_text_shown(kTextPicCheckerboard), true);
  button_make(w, button_toggle_init, &b->display_settings, &b->settings_value, kTopDisplaySettings, message_text_shown(kTextPicSettings), nullptr, rebuild);
  button_make(w, button_toggle_init, &b->record, &b->record_value, kTopRecord, message_text_shown(kTextPicDigitize), nullptr, rebuild);
  button_make(w, button_toggle_init, &b->paint, &b->paint_value, kTopPaint, message_text_shown(kTextPicPaint), nullptr, rebuild);
  b->toggles_exist = true;
  check_make(w, &b->align_pixels, &b->align_value, kTopAlignPixels, message_text_shown(kTextPicAlignPixels), rebuild);
  slider_make(w, &b->zoom, &b->zoom_value, kTopZoom, 0, 490, rebuild);
  if (!rebuild) b->scroller_value = ViewScrollerValue{kTopViewScroller, 0, 0, 0};
  view_scroller_create(&b->view_scroller, &b->scroller_value, &w->level->window);
  attach(w, &b->view_scroller.gadget);
  // The constructors must have run first, because the handler saved here is the button's own.
  // Running this loop twice on the same buttons would save plus_handler itself, which would then
  // call itself without end.
  for (int32_t i = 0; i < kPlusButtons; ++i) {
    b->plus_handlers[i] = b->plus[i].gadget.handler;
    b->plus[i].gadget.handler = plus_handler;
  }
  // The widths are noted now because the layout treats them as the preferred widths of the name
  // fields when it decides how to arrange the reference rows.
  b->over_name_width = width_of(b->over_name.gadget);
  b->under_name_width = width_of(b->under_name.gadget);
  b->onion_width = width_of(b->onion.gadget);
  top_bar_dim(b);
}

// Changes the look alone; whether a gadget takes input is the matter of GADGET_ACTIVE, which
// top_bar_enable sets.
void top_bar_dim(TopBar* b) {
  auto dim = [](GadgetRecord* g, bool off) {
    if (off) g->flags |= GADGET_INACTIVE_LOOK;
    else g->flags &= ~GADGET_INACTIVE_LOOK;
  };
  // A mode of 2 ("Mix with content", "Original colors") is on as well as 1.
  const bool over_off = !(b->over_value.choice & 3), under_off = !(b->under_value.choice & 3);
  const bool onion_off = !(b->onion_value.choice & 3);
  dim(&b->over_name.gadget, over_off);
  dim(&b->plus[0].gadget, over_off);
  dim(&b->under_name.gadget, under_off);
  dim(&b->plus[1].gadget, under_off);
  // One slider serves both references, so it is dimmed only when Over and Under are both off.
  dim(&b->mix_level.gadget, over_off && under_off);
  for (GadgetRecord* g : {&b->plus[2].gadget, &b->onion_before.gadget, &b->onion_current.gadget,
                          &b->onion_after.gadget, &b->plus[3].gadget, &b->onion_level.gadget}) {
    dim(g, onion_off);
  }
}

// Releases in the reverse order of top_bar_make and then takes the gadgets out of the window's
// chain. The values stay in TopBar for a later rebuild.
void top_bar_release(PictureWindow* w) {
  TopBar* b = &w->top;
  WindowRecord* window = &w->level->window;
  view_scroller_release(&b->view_scroller);
  scroller_release(&b->zoom);
  control_release(&b->align_pixels);
  if (b->toggles_exist) {
    button_release(&b->paint);
    button_release(&b->record);
  }
  button_release(&b->display_settings);
  control_release(&b->checkerboard);
  scroller_release(&b->onion_level);
  if (b->plus_exist) button_release(&b->plus[3]);
  button_release(&b->onion_after);
  button_release(&b->onion_current);
  button_release(&b->onion_before);
  if (b->plus_exist) button_release(&b->plus[2]);
  control_release(&b->onion);
  scroller_release(&b->mix_level);
  if (b->plus_exist) button_release(&b->plus[1]);
  input_release(&b->under_name);
  control_release(&b->under);
  if (b->plus_exist) button_release(&b->plus[0]);
  input_release(&b->over_name);
  control_release(&b->over);
  control_release(&b->sheet_mode);
  GadgetRecord* gadgets[kTopBarGadgets];
  all_gadgets(b, gadgets);
  for (GadgetRecord* g : gadgets) top_bar_unlink(window, g);
  // Cleared last, since the releases above still ask these flags.
  b->plus_exist = b->toggles_exist = false;
}

void top_bar_variant_mark(TopBar* b, uint8_t variant) {
  if (!b->toggles_exist) return;
  // Both toggles go dark before one is lit, so the two are never lit together.
  b->record.button_flags &= ~BUTTON_ON;
  b->paint.button_flags &= ~BUTTON_ON;
  b->record_value.choice = variant == kVariantRecord;
  b->paint_value.choice = variant == kVariantPaint;
  (variant == kVariantRecord ? b->record : b->paint).button_flags |= BUTTON_ON;
}

// Fills eleven entries, the last a null that ends the list. Entry 9 depends on the window's
// variant, so the menu has to be filled again when the variant changes.
void top_bar_reference_menu(PictureWindow* w) {
  for (size_t i = 0; i < std::size(kEditEntries); ++i) w->reference_menu[i] = message_text_shown(kEditEntries[i]);
  w->reference_menu[9] =
      message_text_shown(w->picture_window_variant == kVariantRecord ? kTextPicAddToClip : kTextPicAsPattern);
  w->reference_menu[10] = nullptr;
}

// The reverse of the decoding in top_bar_make. Before 3, "=" lit and after 2 give 0x40, 0x08 and
// 0, together 0x48; bits 0 to 2 stay 0.
uint8_t top_bar_onion_menu_byte(const TopBar* b) {
  return uint8_t(((b->current_value.choice & 1) << 3) | (((b->after_value.choice ^ 2) & 3) << 4) |
                 (((b->before_value.choice ^ 2) & 3) << 6));
}

// Works in coordinates that start at 0, 0 and moves the placed gadgets by x0, y0 at the end. A is
// the width on offer, d the horizontal and dv the vertical gap. The answer is the height used, or
// 0 when the width leaves no room, in which case the gadgets stay hidden.
int32_t top_bar_layout(PictureWindow* w, int32_t x0, int32_t y0, int32_t A, int32_t d, int32_t dv) {
  TopBar* b = &w->top;
  GadgetRecord* gadgets[kTopBarGadgets];
  all_gadgets(b, gadgets);
  // Hiding first means that a gadget which a later step passes over, such as a "+" button without
  // room, stays hidden.
  for (GadgetRecord* g : gadgets) {
    if (g != &b->record.gadget && g != &b->paint.gadget) hide(g);
  }
  const int32_t W = A - 4 * d;
  if (W <= 0) return 0;
  const int32_t g = d, h = dv;
  // Row 1.
  GadgetRecord* sheet = &b->sheet_mode.gadget;
  put(sheet, g, h, std::min(width_of(*sheet), W - 2 * g), height_of(*sheet));
  // Row 2: the onion row, flowed from the left.
  int32_t y = sheet->box.rect.y2 + h;
  GadgetRecord* onion_row[] = {&b->onion.gadget, &b->plus[2].gadget, &b->onion_before.gadget,
                               &b->onion_current.gadget, &b->onion_after.gadget, &b->plus[3].gadget};
  int32_t x = g, row_h = 0, row_top = y;
  for (GadgetRecord* gadget : onion_row) {
    const int32_t gw = width_of(*gadget), gh = height_of(*gadget);
    // The test x > g keeps a gadget that is wider than the whole row from wrapping for ever onto
    // new rows; it is cut to the row instead. With W 100 and g 4, a gadget of 30 at x 70 would end
    // at 100, past 96, and wraps.
    if (x > g && x + gw > W - g) {
      row_top += row_h + h;
      x = g;
      row_h = 0;
    }
    put(gadget, x, row_top, std::min(gw, W - g - x), gh);
    // The buttons stand edge to edge; a gap follows the Onionskin box alone.
    x += gw + (gadget == &b->onion.gadget ? d : 0);
    row_h = std::max(row_h, gh);
  }
  y = row_top + row_h + 1;
  // Row 3: the onion strength from the before menu to the right edge.
  GadgetRecord* onion_level = &b->onion_level.gadget;
  put(onion_level, b->onion_before.gadget.box.rect.x1, y,
      W - g - b->onion_before.gadget.box.rect.x1, height_of(*onion_level));
  y = onion_level->box.rect.y2 + h;
  // Row 4: the two reference rows, side by side when both fit twice over.
  const int32_t plus_w = b->plus_exist ? width_of(b->plus[0].gadget) : 0;
  const int32_t u = std::max(b->over_name_width + width_of(b->over.gadget),
                             b->under_name_width + width_of(b->under.gadget)) + plus_w;
  int32_t H = W - 2 * g;
  const bool side_by_side = 4 * g + 2 * u < H;
  // The two columns and the gaps fill the row exactly. With W 240 and g 4, H goes from 232 to 112;
  // the first column covers 4 to 116 and the second 124 to 236, which is W - g.
  if (side_by_side) H = H / 2 - g;
  int32_t bottom = y;
  auto reference_row = [&](CheckBoxGadget* box, InputGadget* input, ButtonGadget* plus,
                           int32_t preferred, int32_t rx, int32_t ry) {
    // Q is what the check box may take once the name field has its preferred width. With H 112, a
    // field of 60, d 4 and a "+" of 10, Q is 34: a box of 30 stands beside the field, while one of
    // 40 gets a line of its own above it.
    const int32_t Q = H - preferred - d - 4 - plus_w;
    const int32_t bh = height_of(box->gadget), ih = height_of(input->gadget);
    int32_t ix = rx, iy = ry;
    if (Q > width_of(box->gadget)) {
      const int32_t bw = std::min(Q, width_of(box->gadget));
      put(&box->gadget, rx, ry, bw, std::max(bh, ih));
      ix = rx + bw + d;
    } else {
      put(&box->gadget, rx, ry, W - g - rx, bh);
      iy = ry + bh + h;
    }
    int32_t input_x = ix;
    const int32_t span = rx + H - ix;
    // The "+" button is shown just when the field keeps more than its preferred width beside it;
    // otherwise the field takes the whole span.
    if (plus && span > plus_w + preferred) {
      put(&plus->gadget, ix, iy, plus_w, ih);
      input_x = ix + plus_w;
    }
    put(&input->gadget, input_x, iy, rx + H - input_x, ih);
    // The lower of the two bottom edges, so the next row clears both arrangements.
    return std::max(box->gadget.box.rect.y2, input->gadget.box.rect.y2);
  };
  ButtonGadget* over_plus = b->plus_exist ? &b->plus[0] : nullptr;
  ButtonGadget* under_plus = b->plus_exist ? &b->plus[1] : nullptr;
  const int32_t over_bottom = reference_row(&b->over, &b->over_name, over_plus, b->over_name_width, g, y);
  if (side_by_side) {
    bottom = std::max(over_bottom, reference_row(&b->under, &b->under_name, under_plus,
                                                 b->under_name_width, g + H + 2 * g, y));
  } else {
    bottom = reference_row(&b->under, &b->under_name, under_plus, b->under_name_width, g, over_bottom + h);
  }
  // Row 5: "Display settings" at the right.
  GadgetRecord* settings = &b->display_settings.gadget;
  const int32_t sw = std::min(width_of(*settings), W - 2 * g);
  put(settings, std::max(g, W - g - sw), bottom + h, sw, height_of(*settings));
  // Row 6: the Over/Under strength from the Over input to the right edge.
  GadgetRecord* mix = &b->mix_level.gadget;
  // The slider begins under the Over field but never further right than 8 pixels before the edge,
  // so it keeps a width of at least 8.
  const int32_t mix_x = std::min(b->over_name.gadget.box.rect.x1, W - g - 8);
  put(mix, mix_x, settings->box.rect.y2 + h, W - g - mix_x, height_of(*mix));
  // Row 8: "Checkered background".
  GadgetRecord* checker = &b->checkerboard.gadget;
  put(checker, g, mix->box.rect.y2 + h, std::min(width_of(*checker), W - 2 * g), height_of(*checker));
  // Row 9: "Align pixels" over the zoom slider, the view scroller beside both.
  GadgetRecord* align = &b->align_pixels.gadget;
  GadgetRecord* zoom = &b->zoom.gadget;
  const int32_t top = checker->box.rect.y2 + h;
  const int32_t T = height_of(*align) + h + height_of(*zoom);
  // The view scroller's width follows from the height of the two rows beside it, but takes at most
  // half the room and at least 4 pixels. With W 200, g 4 and s 30, Z is 162: the zoom slider
  // covers 4 to 162 and the scroller 166 to 196.
  const int32_t s = std::max(std::min(gui_unscale(T), (W - 3 * g) / 2), 4);
  const int32_t Z = W - s - 2 * g;
  put(align, g, top, Z - g, height_of(*align));
  put(zoom, g, align->box.rect.y2 + h, Z - g, height_of(*zoom));
  put(&b->view_scroller.gadget, Z + g, top, W - g - (Z + g), T);
  const int32_t used = zoom->box.rect.y2 + h;
  for (GadgetRecord* gadget : gadgets) {
    // Hidden gadgets keep their zero rectangle, and the two toggles are already in window
    // coordinates.
    if (gadget == &b->record.gadget || gadget == &b->paint.gadget || !placed(*gadget)) continue;
    gadget->box.rect.x1 += x0;
    gadget->box.rect.x2 += x0;
    gadget->box.rect.y1 += y0;
    gadget->box.rect.y2 += y0;
  }
  return used;
}

// Turning on activates just the gadgets the layout has placed; turning off clears the flag for
// hidden ones as well. The updates come after the flags and are left out when turning off.
void top_bar_enable(PictureWindow* w, bool on) {
  TopBar* b = &w->top;
  GadgetRecord* gadgets[kTopBarGadgets];
  all_gadgets(b, gadgets);
  for (GadgetRecord* g : gadgets) {
    if (g == &b->record.gadget || g == &b->paint.gadget) continue;
    if (on && placed(*g)) g->flags |= GADGET_ACTIVE;
    else g->flags &= ~GADGET_ACTIVE;
  }
  if (!on) return;
  for (CheckBoxGadget* c : {&b->sheet_mode, &b->over, &b->under, &b->onion, &b->checkerboard, &b->align_pixels})
    control_update(c);
  input_update(&b->over_name);
  input_update(&b->under_name);
  for (ButtonGadget* button : {&b->onion_before, &b->onion_current, &b->onion_after, &b->display_settings})
    button_update(button);
  for (ButtonGadget& plus : b->plus) {
    if (placed(plus.gadget)) button_update(&plus);
  }
  for (ScrollerGadget* s : {&b->mix_level, &b->onion_level, &b->zoom}) scroller_update(s);
  view_scroller_sync(w->level, 0);
}

void top_bar_toggles_enable(PictureWindow* w, bool on) {
  TopBar* b = &w->top;
  if (!b->toggles_exist) return;
  for (ButtonGadget* button : {&b->record, &b->paint}) {
    if (on && placed(button->gadget)) {
      button->gadget.flags |= GADGET_ACTIVE;
      button_update(button);
    } else if (!on) {
      button->gadget.flags &= ~GADGET_ACTIVE;
    }
  }
}

// Cuts the toggles' room off the top of the item strip. The strip shrinks with each successful
// call, so its rectangle must be laid out afresh before the next one.
void top_bar_toggles_place(PictureWindow* w) {
  TopBar* b = &w->top;
  LevelWindow* l = w->level;
  // Hidden before the tests, so that an early return leaves no toggle at an old place.
  hide(&b->record.gadget);
  hide(&b->paint.gadget);
  if (!b->toggles_exist) return;
  Rect& strip = l->item_strip.gadget.box.rect;
  const int32_t width = strip.x2 - strip.x1;
  if (width <= 0) return;
  const int32_t rw = width_of(b->record.gadget), pw = width_of(b->paint.gadget);
  const int32_t rh = std::max(height_of(b->record.gadget), height_of(b->paint.gadget));
  const bool one_row = rw + pw <= width;
  const int32_t row = one_row ? rh : 2 * rh;
  const int32_t minimum = 4 * std::max(l->item_strip.row_height, 1);
  // The strip has to keep at least four rows of its own. With a height of 100, a gap of 4 and rows
  // of 16, 32 pixels remain for the toggles: one row of 20 fits, two do not.
  if (strip.y2 - strip.y1 - l->gap - minimum < row) return;
  if (one_row) {
    // The second toggle reaches to the strip's right edge and so takes the odd pixel: a width of
    // 101 is split into 50 and 51.
    const int32_t half = strip.x1 + width / 2;
    put(&b->record.gadget, strip.x1, strip.y1, half - strip.x1, rh);
    put(&b->paint.gadget, half, strip.y1, strip.x2 - half, rh);
  } else {
    put(&b->record.gadget, strip.x1, strip.y1, width, rh);
    put(&b->paint.gadget, strip.x1, strip.y1 + rh, width, rh);
  }
  strip.y1 += row + l->gap;
}
