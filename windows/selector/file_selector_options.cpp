// The file selector's option panel (see file_selector_options.h).
#include "windows/selector/file_selector_options.h"

#include <algorithm>
#include <cstring>

#include "files/file_handler.h"
#include "files/message_texts.h"
#include "foundation/text_string.h"
#include "gui/gadget_services.h"

namespace {

// Builds, updates, lays out and reads the gadgets that edit a file request's format options. The
// request holds the values and the gadgets show copies of them, apart from the name pattern, which
// is edited in the request's own buffer. options_build() creates gadgets for the groups the
// request asks for, options_update() fits labels and active state to the chosen format, and
// options_layout() then places what fits. A gadget's change comes back through options_changed(),
// which writes it to the request and answers flags telling the caller what to do next.
// options_release() ends the gadgets before another build.
constexpr uint32_t kToggleTexts[kToggleSlots] = {20515, 20517, 20521, 20523, 20525,
                                                 20535, 20539, 20541, 20543};
constexpr uint32_t kTransparentText = 20519;
constexpr uint32_t kInterlaceTexts[] = {20567, 20569};
constexpr uint32_t kRenderTexts[] = {12357, 12359, 12361, 12369};
constexpr uint32_t kFirstStereoText = 12389;
constexpr uint32_t kCounterTexts[] = {20529, 20531, 20533};
constexpr uint32_t kGammaTexts[] = {65593, 65585, 65587, 65589, 65591};
constexpr uint32_t kResetPattern = 20579;
constexpr uint32_t kTextQuality = 20507;
constexpr char kDefaultPattern[] = "<F>.<0000>.<X>";
constexpr int32_t kMaxFrameSize = 32000, kMaxRate = 99999;
constexpr uint32_t kQualityModeMask = 0xC000;
// Toggle slot n marks a label of the format's own in bit 4 + n, so slots 0 to 8 use bits 4 to 12
// and stay clear of the mode bits 14 and 15.
constexpr int kLabelledShift = 4;

// Only a difference between rows counts: flow() opens a new line when the next item's row changes.
// The order on screen comes from the item ids.
enum Row : uint8_t { kRowQuality, kRowSize, kRowToggles, kRowModes, kRowRate, kRowPattern,
                     kRowRange, kRowGamma, kRowPresets };

// The lowest bit of the text id picks the kind: 20515 is odd and gives VALUE_TEXT_RAW, 20516 would
// give VALUE_TEXT.
uint8_t text_kind(uint32_t id) { return (id & 1) ? VALUE_TEXT_RAW : VALUE_TEXT; }

OptionItem& item(SelectorOptionPanel* p, uint32_t id) { return p->items[id]; }

// The last step of building an item, after its gadget was initialised. Setting built is what lets
// the other functions touch the gadget at all, and clearing next drops any link left from an
// earlier use of the item.
void attach(OptionItem& it, WindowRecord* window, uint8_t row) {
  it.row = row;
  it.built = true;
  it.gadget.next = nullptr;
  it.gadget.flags |= GADGET_ACTIVE;
  gadgets_attach(&it.gadget, window);
}

void label_make(SelectorOptionPanel* p, uint32_t id, uint32_t text, WindowRecord* w, uint8_t row) {
  OptionItem& it = item(p, id);
  it.kind = kItemLabel;
  // A label carries id 0 instead of an option id, since it has no change to report.
  it.value = GadgetValue{0, 0, text_kind(text), message_text_or_empty(text)};
  label_init(&it.label, &it.value, w);
  attach(it, w, row);
}

void box_make(SelectorOptionPanel* p, uint32_t id, uint32_t text, uint32_t state,
              WindowRecord* w, uint8_t row) {
  OptionItem& it = item(p, id);
  it.kind = kItemBox;
  it.value = GadgetValue{kOptionIdBase + id, state, text_kind(text), message_text_or_empty(text)};
  control_init(&it.box, &it.value, w);
  attach(it, w, row);
}

void menu_make(SelectorOptionPanel* p, uint32_t id, const char** texts, uint32_t choice,
               WindowRecord* w, uint8_t row) {
  OptionItem& it = item(p, id);
  it.kind = kItemMenu;
  it.value = GadgetValue{kOptionIdBase + id, choice, VALUE_ARRAY_RAW, texts};
  button_menu_init(&it.button, &it.value, w);
  attach(it, w, row);
}

void button_make(SelectorOptionPanel* p, uint32_t id, uint32_t text, WindowRecord* w,
                 uint8_t row, bool file_look) {
  OptionItem& it = item(p, id);
  it.kind = kItemButton;
  it.value = GadgetValue{kOptionIdBase + id, 0, text_kind(text), message_text_or_empty(text)};
  if (file_look) button_file_init(&it.button, &it.value, w);
  else button_init(&it.button, &it.value, w);
  attach(it, w, row);
}

// The start value is clamped to 0..maximum. menu_values runs parallel to the owner's entries of
// the menu, without the edit entries before them; both may be null for a field without a menu.
void number_make(SelectorOptionPanel* p, uint32_t id, int32_t value, int32_t maximum,
                 const char** menu, const int32_t* menu_values, WindowRecord* w, uint8_t row) {
  OptionItem& it = item(p, id);
  it.kind = kItemNumber;
  it.number = NumberValue{kOptionIdBase + id, uint32_t(std::clamp(value, 0, maximum)),
                          uint32_t(maximum), 0};
  input_init(&it.input, &it.number, w);
  it.input.input_flags |= INPUT_NUMERIC;
  it.input.menu_texts = menu;
  it.menu_values = menu_values;
  attach(it, w, row);
}

// out needs room for n + 1 pointers, because the list ends with a null.
const char** texts_fill(const uint32_t* ids, int n, const char** out) {
  for (int i = 0; i < n; ++i) out[i] = message_text_or_empty(ids[i]);
  out[n] = nullptr;
  return out;
}

// An input's menu: the five edit entries, then the owner's entries.
const char** edit_menu_with(const char** menu, const char* const* extra) {
  // The returned position is just past the edit entries, so the owner's first entry gets index 5.
  // menu must hold five entries, all of extra and the closing null.
  const char** at = edit_menu_texts(menu);
  while (*extra) *at++ = *extra++;
  *at = nullptr;
  return menu;
}

void gadget_refresh(OptionItem& it) {
  if (!it.built) return;
  switch (it.kind) {
    case kItemLabel: label_update(&it.label); break;
    case kItemBox: control_update(&it.box); break;
    case kItemMenu:
    case kItemButton: button_update(&it.button); break;
    case kItemNumber:
    case kItemText: input_update(&it.input); break;
    case kItemSlider: scroller_update(&it.slider); break;
  }
}

// The flag is more than a look: options_changed() reads it and takes back a change made in such a
// gadget.
void set_inactive(OptionItem& it, bool inactive) {
  if (!it.built) return;
  if (inactive) it.gadget.flags |= GADGET_INACTIVE_LOOK;
  else it.gadget.flags &= ~GADGET_INACTIVE_LOOK;
}

// The part of the capability word that decides an item.
uint32_t part_of(uint32_t id) {
  // An item that answers 0, such as the preset buttons, belongs to no part and so is not made
  // inactive by the format.
  if (id >= kOptToggle0 && id < kOptToggle0 + kToggleSlots)
    return option_part_of_slot(int(id - kOptToggle0));
  switch (id) {
    case kOptQualityLabel: case kOptQualitySlider: case kOptQualityBox: case kOptQualityMenu:
      return kPartQuality;
    case kOptWidthLabel: case kOptWidth: case kOptHeightLabel: case kOptHeight:
      return kPartFrameSize;
    case kOptInterlace: case kOptInterlaceMenu: return kPartInterlace;
    case kOptCounter: case kOptCounterMenu: return kPartCounter;
    case kOptRenderLabel: case kOptRenderMenu: case kOptStereoLabel: case kOptStereoMenu:
      return kPartRenderStereo;
    case kOptRateLabel: case kOptRate: return kPartRate;
    case kOptPatternLabel: case kOptPattern: return kPartPattern;
    case kOptFirstLabel: case kOptFirst: case kOptLastLabel: case kOptLast: return kPartRange;
    case kOptGammaLabel: case kOptGammaMenu: case kOptGammaSetup: return kPartGamma;
    default: return 0;
  }
}

// The values of the request shown again in every built gadget.
void values_load(SelectorOptionPanel* p, const FileRequest* r) {
  auto choice = [&](uint32_t id, uint32_t c) {
    if (item(p, id).built) item(p, id).value.choice = c;
  };
  auto number = [&](uint32_t id, int64_t v) {
    // The 64-bit parameter takes negative and large unsigned values without wrapping: -1 is shown
    // as 0, and 4000000000 as the field's maximum.
    OptionItem& it = item(p, id);
    if (it.built) it.number.magnitude = uint32_t(std::clamp<int64_t>(v, 0, it.number.maximum));
  };
  if (item(p, kOptQualitySlider).built) item(p, kOptQualitySlider).range.position = quality_byte(r);
  choice(kOptQualityBox, quality_box_state(r) ? 1 : 0);
  choice(kOptQualityMenu, uint32_t(quality_level(r, p->quality.level_count)));
  number(kOptWidth, r->frame_width);
  number(kOptHeight, r->frame_height);
  // Slot 0 is left out of the loop because it has three states and is read by its own function.
  for (int slot = 1; slot < kToggleSlots; ++slot) choice(kOptToggle0 + uint32_t(slot), toggle_state(r, slot));
  choice(kOptToggle0, uint32_t(frame_by_frame_state(r)));
  choice(kOptInterlace, (r->flags & kRequestInterlaced) ? 1 : 0);
  choice(kOptInterlaceMenu, (r->flags & kRequestEvenFirst) ? 1 : 0);
  choice(kOptRenderMenu, uint32_t(render_mode(r)));
  choice(kOptStereoMenu, uint32_t(stereo_mode(r)));
  choice(kOptCounter, (r->flags & kRequestCounter) ? 1 : 0);
  // A counter kind outside 0..2 is shown as the first entry; the request itself keeps its value.
  choice(kOptCounterMenu, r->overlay_counter >= 0 && r->overlay_counter <= 2 ? uint32_t(r->overlay_counter) : 0);
  number(kOptRate, request_rate(r));
  number(kOptFirst, r->first_number);
  number(kOptLast, r->last_number);
  choice(kOptGammaMenu, uint32_t(gamma_entry(r)));
}

}  // namespace

// The built flags are cleared without releasing anything, so a panel that was built before has to
// pass through options_release() first.
void options_build(SelectorOptionPanel* p, FileRequest* r, WindowRecord* w) {
  for (OptionItem& it : p->items) it.built = it.laid_out = false;
  // The size and rate menus share one text buffer. Its fill mark starts at zero here and is handed
  // on from call to call.
  p->menu_used = 0;
  p->quality = quality_choice(chosen_options(r));
  if (r->flags & kGroupQuality) {
    label_make(p, kOptQualityLabel, kTextQuality, w, kRowQuality);
    OptionItem& s = item(p, kOptQualitySlider);
    s.kind = kItemSlider;
    s.range = RangeValue{kOptionIdBase + kOptQualitySlider, quality_byte(r), 256, 1};
    slider_init(&s.slider, &s.range, w);
    attach(s, w, kRowQuality);
    box_make(p, kOptQualityBox, 20671, 0, w, kRowQuality);
    // Empty texts stand in until options_update() fills in the format's levels, so that the menu
    // has a complete list when it is initialised.
    for (int i = 0; i < 4; ++i) p->level_texts[i] = "";
    p->level_texts[4] = nullptr;
    menu_make(p, kOptQualityMenu, p->level_texts, 0, w, kRowQuality);
  }
  if (r->flags & kGroupFrameSize) {
    // This array lasts only for the block. edit_menu_with() copies its pointers into the panel's
    // own menus, which the input gadgets keep using.
    const char* extra[kSizeMenuMax + 1];
    int32_t n = size_menu_entries(r, false, extra, p->width_values, p->menu_buffer,
                                  sizeof p->menu_buffer, &p->menu_used);
    extra[n] = nullptr;
    edit_menu_with(p->width_menu, extra);
    n = size_menu_entries(r, true, extra, p->height_values, p->menu_buffer,
                          sizeof p->menu_buffer, &p->menu_used);
    extra[n] = nullptr;
    edit_menu_with(p->height_menu, extra);
    label_make(p, kOptWidthLabel, 20509, w, kRowSize);
    number_make(p, kOptWidth, r->frame_width, kMaxFrameSize, p->width_menu, p->width_values, w, kRowSize);
    label_make(p, kOptHeightLabel, 20511, w, kRowSize);
    number_make(p, kOptHeight, r->frame_height, kMaxFrameSize, p->height_menu, p->height_values, w, kRowSize);
    // Slot 8 belongs to the frame-size row although its id follows the other toggles; flow_order()
    // moves it forward to match.
    box_make(p, kOptToggle0 + 8, kToggleTexts[8], 0, w, kRowSize);
    if (r->flags & kGroupMovie) {
      box_make(p, kOptToggle0, kToggleTexts[0], 0, w, kRowToggles);
      item(p, kOptToggle0).box.check_flags |= CHECK_THREE_STATE;
      for (int slot = 1; slot < 8; ++slot)
        box_make(p, kOptToggle0 + uint32_t(slot), kToggleTexts[slot], 0, w, kRowToggles);
      box_make(p, kOptInterlace, 20565, 0, w, kRowModes);
      menu_make(p, kOptInterlaceMenu, texts_fill(kInterlaceTexts, 2, p->interlace_texts), 0, w, kRowModes);
      label_make(p, kOptRenderLabel, 20537, w, kRowModes);
      menu_make(p, kOptRenderMenu, texts_fill(kRenderTexts, 4, p->render_texts), 0, w, kRowModes);
      label_make(p, kOptStereoLabel, 20577, w, kRowModes);
      // The text ids go up in steps of two: entry 0 is 12389, entry 1 is 12391 and entry 13 is
      // 12415.
      for (uint32_t i = 0; i < 14; ++i) p->stereo_texts[i] = message_text_or_empty(kFirstStereoText + 2 * i);
      p->stereo_texts[14] = nullptr;
      menu_make(p, kOptStereoMenu, p->stereo_texts, 0, w, kRowModes);
      box_make(p, kOptCounter, 20527, 0, w, kRowModes);
      menu_make(p, kOptCounterMenu, texts_fill(kCounterTexts, 3, p->counter_texts), 0, w, kRowModes);
    } else if (r->flags & kGroupTransparent) {
      // Without the movie group, slot 1 is the only toggle of its row and gets another text;
      // options_update() makes the same choice when it restores the label.
      box_make(p, kOptToggle0 + 1, kTransparentText, 0, w, kRowToggles);
    }
  }
  if ((r->flags & kGroupRate) && !(r->flags & kGroupFrameSize)) {
    const char* extra[8];
    // No count is taken here, so the call itself has to end extra with a null within its eight
    // places.
    rate_menu_entries(r, extra, p->rate_values, p->menu_buffer, sizeof p->menu_buffer, &p->menu_used);
    edit_menu_with(p->rate_menu, extra);
    label_make(p, kOptRateLabel, 20513, w, kRowRate);
    // The limit is applied while the rate is unsigned. A huge rate cast first would turn negative
    // and be clamped to 0 instead of 99999.
    number_make(p, kOptRate, int32_t(std::min<uint32_t>(request_rate(r), kMaxRate)), kMaxRate,
                p->rate_menu, p->rate_values, w, kRowRate);
  }
  if ((r->flags & kGroupPattern) && r->name_pattern) {
    const char* extra[] = {message_text_or_empty(kResetPattern), nullptr};
    edit_menu_with(p->pattern_menu, extra);
    label_make(p, kOptPatternLabel, 20547, w, kRowPattern);
    OptionItem& it = item(p, kOptPattern);
    it.kind = kItemText;
    // The field edits the request's buffer directly: 501 bytes, for 500 characters and the
    // terminator. That is why the group also needs a name_pattern that is not null.
    it.text = TextValue{kOptionIdBase + kOptPattern, 0, r->name_pattern, 501, 500};
    input_init(&it.input, &it.text, w);
    it.input.menu_texts = p->pattern_menu;
    attach(it, w, kRowPattern);
  }
  if (r->flags & kGroupRange) {
    label_make(p, kOptFirstLabel, 20549, w, kRowRange);
    number_make(p, kOptFirst, r->first_number, INT32_MAX, nullptr, nullptr, w, kRowRange);
    label_make(p, kOptLastLabel, 20551, w, kRowRange);
    number_make(p, kOptLast, r->last_number, INT32_MAX, nullptr, nullptr, w, kRowRange);
  }
  if (r->flags & kGroupGamma) {
    label_make(p, kOptGammaLabel, 20561, w, kRowGamma);
    menu_make(p, kOptGammaMenu, texts_fill(kGammaTexts, 5, p->gamma_texts), 0, w, kRowGamma);
    button_make(p, kOptGammaSetup, 20563, w, kRowGamma, false);
  }
  if (r->flags & kGroupPresets) {
    button_make(p, kOptLoadValues, 20553, w, kRowPresets, true);
    button_make(p, kOptSaveValues, 20555, w, kRowPresets, true);
  }
  // The makers gave boxes and menus a state of 0. The real values come in here, once every item
  // that will exist is built, because values_load() skips the others.
  values_load(p, r);
}

// The kind recorded at building picks the matching release. Clearing built makes a second call
// harmless.
void options_release(SelectorOptionPanel* p) {
  for (OptionItem& it : p->items) {
    if (!it.built) continue;
    switch (it.kind) {
      case kItemLabel: label_release(&it.label); break;
      case kItemBox: control_release(&it.box); break;
      case kItemMenu:
      case kItemButton: button_release(&it.button); break;
      case kItemNumber:
      case kItemText: input_release(&it.input); break;
      case kItemSlider: scroller_release(&it.slider); break;
    }
    it.built = false;
  }
}

void options_update(SelectorOptionPanel* p, FileRequest* r, uint32_t* flags, bool redraw) {
  // The options may be null; the tips then fall back to the panel's text ids, or to none for the
  // quality slider.
  const HandlerOptions* o = chosen_options(r);
  p->quality = quality_choice(o);
  *flags = (*flags & ~kQualityModeMask) | p->quality.mode;
  // The quality group shows one control by the mode; its label may be the format's.
  if (item(p, kOptQualityLabel).built) {
    OptionItem& label = item(p, kOptQualityLabel);
    // In slider and box mode the label keeps the panel's own text. In box mode the format's label
    // goes on the box itself, so showing it here too would say it twice.
    bool own = p->quality.mode == kQualitySlider || p->quality.mode == kQualityBox ||
               !p->quality.label;
    label.value.source_kind = own ? VALUE_TEXT : VALUE_TEXT_RAW;
    label.value.source = own ? message_text_or_empty(kTextQuality) : p->quality.label;
    OptionItem& box = item(p, kOptQualityBox);
    box.value.source_kind = p->quality.label ? VALUE_TEXT_RAW : VALUE_TEXT;
    box.value.source = p->quality.mode == kQualityBox && p->quality.label ? p->quality.label
                                                                          : message_text_or_empty(20671);
    // The format's own texts are as wide as they come: the layout after the update gives them
    // room instead of cutting them at the width of the texts they replace.
    label_measure(&label.label);
    control_measure(&box.box);
    // Places past level_count become null and end the menu early: two levels give two entries.
    // With no levels at all, an empty first text keeps the list from having no entries.
    for (int i = 0; i < 4; ++i) p->level_texts[i] = i < p->quality.level_count ? p->quality.levels[i] : nullptr;
    if (p->quality.level_count == 0) p->level_texts[0] = "";
    uint32_t text_id = o ? o->text_ids[kQualitySlot] : 0;
    item(p, kOptQualitySlider).gadget.tip_text = text_id;
  }
  // Toggles take the format's labels; a slot that lost its label gets the panel's text back.
  for (int slot = 0; slot < kToggleSlots; ++slot) {
    OptionItem& it = item(p, kOptToggle0 + uint32_t(slot));
    if (!it.built) continue;
    const char* label = slot_label(o, slot);
    uint32_t own = (slot == 1 && !(r->flags & kGroupMovie)) ? kTransparentText : kToggleTexts[slot];
    uint32_t bit = 1u << (kLabelledShift + slot);
    if (label) {
      it.value.source_kind = VALUE_TEXT_RAW;
      it.value.source = label;
      *flags |= bit;
    } else {
      it.value.source_kind = text_kind(own);
      it.value.source = message_text_or_empty(own);
      *flags &= ~bit;
    }
    // The format's tip is used when it has one for this slot, otherwise the id of the panel's own
    // text.
    it.gadget.tip_text = o && o->text_ids[slot] ? o->text_ids[slot] : own;
    // Under a label of the format's own, slot 0 is a plain on/off box; under the panel's text it
    // has its third state back.
    if (slot == 0 && label) it.box.check_flags &= ~CHECK_THREE_STATE;
    else if (slot == 0) it.box.check_flags |= CHECK_THREE_STATE;
  }
  // A two-state box cannot show state 2, so the request is reset to 0. This has to come before
  // values_load() copies the state into the box.
  if (item(p, kOptToggle0).built && slot_label(o, 0) && frame_by_frame_state(r) == 2)
    frame_by_frame_set(r, 0);
  values_load(p, r);
  // The active parts are worked out from the request after the correction above, and decide each
  // item's look below.
  p->active_parts = option_parts_active(r);
  for (uint32_t id = 0; id < kOptCount; ++id) {
    OptionItem& it = item(p, id);
    uint32_t part = part_of(id);
    bool inactive = part && !(p->active_parts & part);
    // These two menus depend on their boxes as well as on the format, which is why
    // options_changed() asks for an update when either box is switched.
    if (id == kOptInterlaceMenu && !(r->flags & kRequestInterlaced)) inactive = true;
    if (id == kOptCounterMenu && !(r->flags & kRequestCounter)) inactive = true;
    set_inactive(it, inactive);
  }
  // Only the control of the mode is shown; the layout places it.
  if (redraw)
    for (OptionItem& it : p->items)
      if (it.laid_out) gadget_refresh(it);
}

namespace {
// At most one of the three quality controls answers true for a mode. All three stay built, so a
// change of format only needs a new layout.
bool shown_by_mode(const SelectorOptionPanel* p, uint32_t id) {
  switch (id) {
    case kOptQualitySlider:
      return p->quality.mode == kQualitySlider || p->quality.mode == kQualityFormatSlider;
    case kOptQualityBox: return p->quality.mode == kQualityBox;
    case kOptQualityMenu: return p->quality.mode == kQualityMenu;
    default: return true;
  }
}

// The measured width is raised to a minimum by kind, so a field with little or no text in it
// remains usable.
int32_t item_width(OptionItem& it) {
  int32_t w = std::max(it.gadget.box.min_width, 8);
  if (it.kind == kItemSlider) w = std::max(w, 160);
  if (it.kind == kItemNumber) w = std::max(w, 70);
  if (it.kind == kItemText) w = std::max(w, 240);
  return w;
}

int32_t item_height(OptionItem& it) { return std::max(it.gadget.box.min_height, 12); }

// Flows the items into lines; calls place(item, x, line) for each shown item and answers the
// number of lines and each line's height.
// The items in building order: dithering closes the frame-size row.
uint32_t flow_order(uint32_t n) {
  // With T for kOptToggle0, position T gives T + 8, and positions T + 1 to T + 8 give T to T + 7.
  // Slot 8 thus comes right after the height field; in plain id order it would open a line of its
  // own below the toggles.
  constexpr uint32_t dither = kOptToggle0 + 8;
  if (n < kOptToggle0 || n > dither) return n;
  return n == kOptToggle0 ? dither : n - 1;
}

template <typename Place>
int32_t flow(SelectorOptionPanel* p, int32_t width, int32_t gap, int32_t* heights, Place place) {
  int32_t line = -1, x = 0, row = -1;
  for (uint32_t n = 0; n < kOptCount; ++n) {
    uint32_t id = flow_order(n);
    OptionItem& it = p->items[id];
    if (!it.built || !shown_by_mode(p, id)) continue;
    int32_t w = item_width(it);
    // Testing x > 0 lets an item wider than the panel stand alone on its line instead of opening
    // an empty one first. With width 300 and gap 4, items of 160, 70 and 70 start at 0 and 164,
    // and the third, at 238, would end at 308 and wraps.
    if (it.row != row || (x > 0 && x + w > width)) {
      ++line;
      heights[line] = 0;
      x = 0;
      row = it.row;
    }
    place(it, x, line, w);
    heights[line] = std::max(heights[line], item_height(it));
    x += w + gap;
  }
  return line + 1;
}
}  // namespace

// Runs the flow without placing anything. Each line counts its gap, the last one too: lines of 14
// and 20 with gap 4 give 42, the same distance options_layout() moves down when everything fits.
int32_t options_height(SelectorOptionPanel* p, int32_t width, int32_t gap) {
  int32_t heights[kOptCount];
  int32_t lines = flow(p, width, gap, heights, [](OptionItem&, int32_t, int32_t, int32_t) {});
  int32_t total = 0;
  for (int32_t i = 0; i < lines; ++i) total += heights[i] + gap;
  return total;
}

int32_t options_layout(SelectorOptionPanel* p, int32_t left, int32_t right, int32_t top,
                       int32_t limit, int32_t gap) {
  int32_t heights[kOptCount], tops[kOptCount + 1];
  int32_t lines = flow(p, right - left, gap, heights, [](OptionItem&, int32_t, int32_t, int32_t) {});
  tops[0] = top;
  int32_t fitting = 0;
  // A line fits when its own height ends by limit; the gap after it does not count. From top 100
  // with lines of 14 and 20, gap 4 and limit 135, the first ends at 114, the second would run from
  // 118 to 138, so one line fits and 118 is returned. The loop stops there, so a later, lower line
  // is not pulled up.
  for (int32_t i = 0; i < lines; ++i) {
    tops[i + 1] = tops[i] + heights[i] + gap;
    if (tops[i] + heights[i] <= limit) fitting = i + 1;
    else break;
  }
  // Everything is switched off first, because the flow below does not visit the controls hidden by
  // the quality mode and skips the lines that do not fit.
  for (OptionItem& it : p->items) {
    if (!it.built) continue;
    it.laid_out = false;
    it.gadget.flags &= ~GADGET_ACTIVE;
  }
  // The second pass writes its heights to a separate array. It resets a line's height to 0 and
  // lets it grow item by item, while placing needs the finished height from the first pass.
  int32_t scratch[kOptCount];
  flow(p, right - left, gap, scratch, [&](OptionItem& it, int32_t x, int32_t line, int32_t w) {
    if (line >= fitting) return;
    // An item that would pass the right edge is cut there, and all the items of a line get the
    // line's full height.
    it.gadget.box.rect = {left + x, tops[line], std::min(left + x + w, right), tops[line] + heights[line]};
    it.gadget.flags |= GADGET_ACTIVE;
    it.laid_out = true;
    gadget_refresh(it);
  });
  return fitting > 0 ? tops[fitting] : top;
}

// Answers the index of the popup entry just chosen, or -1 when the change did not come from an
// owner's entry. Clearing the flag uses up the choice, so the next typed change is not taken for
// it again.
int32_t input_menu_choice(InputGadget* input) {
  if (!(input->input_flags & INPUT_OWNER_ITEM)) return -1;
  input->input_flags &= ~INPUT_OWNER_ITEM;
  WindowRecord* w = input->gadget.window;
  GadgetRecord* popup = w ? w->popup_menu : nullptr;
  if (!popup || !popup->value) return -1;
  return int32_t(static_cast<GadgetValue*>(popup->value)->value);
}

uint32_t options_changed(SelectorOptionPanel* p, FileRequest* r, uint32_t id) {
  // Ids outside the panel's range answer 0, which tells the caller that the change is not the
  // panel's.
  if (id < kOptionIdBase || id >= kOptionIdBase + kOptCount) return 0;
  uint32_t n = id - kOptionIdBase;
  OptionItem& it = item(p, n);
  if (!it.built) return 0;
  // Read before the inactive check, so that a menu choice in an inactive field is used up as well.
  int32_t menu_choice =
      (it.kind == kItemNumber || it.kind == kItemText) ? input_menu_choice(&it.input) : -1;
  // An inactive gadget keeps the request's value: its own change is taken back.
  if (it.gadget.flags & GADGET_INACTIVE_LOOK) {
    values_load(p, r);
    gadget_refresh(it);
    return kOptionTaken;
  }
  uint32_t result = kOptionTaken;
  auto menu_number = [&](int32_t* out) {
    // Indices 0 to 4 are the edit entries, so entry 7 takes menu_values[2]. On false the typed
    // number stands unchanged.
    if (menu_choice < 5 || !it.menu_values) return false;
    *out = it.menu_values[menu_choice - 5];
    it.number.magnitude = uint32_t(std::clamp<int64_t>(*out, 0, it.number.maximum));
    gadget_refresh(it);
    return true;
  };
  // The magnitude is unsigned, so it is capped before it becomes a signed number.
  int32_t number = int32_t(std::min<uint32_t>(it.number.magnitude, INT32_MAX));
  if (n >= kOptToggle0 && n < kOptToggle0 + kToggleSlots) {
    int slot = int(n - kOptToggle0);
    if (slot == 0) frame_by_frame_set(r, int32_t(it.value.choice));
    else toggle_set(r, slot, it.value.choice != 0);
    return result;
  }
  // The three quality cases break and go on to the name check at the end; the others return
  // directly.
  switch (n) {
    case kOptQualitySlider:
      quality_byte_set(r, it.range.position);
      break;
    case kOptQualityBox:
      quality_box_set(r, it.value.choice != 0);
      break;
    case kOptQualityMenu: {
      quality_level_set(r, int32_t(it.value.choice), p->quality.level_count);
      const HandlerOptions* o = chosen_options(r);
      // There are tips for four levels, so a higher choice uses the last one. Without a tip for
      // the level, the slider's tip serves, which options_update() sets in every mode.
      uint32_t level_id = o ? o->text_ids[kLevelSlot + std::min<uint32_t>(it.value.choice, 3)] : 0;
      it.gadget.tip_text = level_id ? level_id : item(p, kOptQualitySlider).gadget.tip_text;
      break;
    }
    case kOptWidth:
      menu_number(&number);
      // The field's maximum of 32000 keeps the number within 16 bits.
      r->frame_width = uint16_t(number);
      return result;
    case kOptHeight:
      menu_number(&number);
      r->frame_height = uint16_t(number);
      return result;
    case kOptRate:
      menu_number(&number);
      request_rate_set(r, uint32_t(number));
      return result;
    case kOptFirst:
      r->first_number = number;
      return result;
    case kOptLast:
      r->last_number = number;
      return result;
    case kOptPattern:
      // Entry 5 is the first one after the edit entries, the pattern reset. Typed text needs no
      // copying, since the field already works in the request's buffer.
      if (menu_choice == 5) {
        text_copy_chars(kDefaultPattern, r->name_pattern, 501);
        gadget_refresh(it);
      }
      return result;
    case kOptInterlace:
      r->flags = it.value.choice ? r->flags | kRequestInterlaced : r->flags & ~kRequestInterlaced;
      // The update is asked for because the field-order menu beside the box becomes active or
      // inactive with this flag.
      return result | kOptionUpdate;
    case kOptInterlaceMenu:
      r->flags = it.value.choice ? r->flags | kRequestEvenFirst : r->flags & ~kRequestEvenFirst;
      return result;
    case kOptRenderMenu:
      render_mode_set(r, int32_t(it.value.choice));
      return result | kOptionUpdate;
    case kOptStereoMenu:
      stereo_mode_set(r, int32_t(it.value.choice));
      return result;
    case kOptCounter:
      r->flags = it.value.choice ? r->flags | kRequestCounter : r->flags & ~kRequestCounter;
      return result | kOptionUpdate;
    case kOptCounterMenu:
      r->overlay_counter = int32_t(it.value.choice);
      return result;
    case kOptGammaMenu:
      // The menu's order is not the stored mode, so the entry is translated here, as gamma_entry()
      // does the other way for display.
      r->gamma_mode = gamma_mode_of_entry(int32_t(it.value.choice));
      return result;
    case kOptGammaSetup:
      // The panel opens no window itself; for this button and the two preset buttons the answer's
      // flag leaves that to the caller.
      return result | kOptionGammaSetup;
    case kOptLoadValues:
      return result | kOptionPresetLoad;
    case kOptSaveValues:
      return result | kOptionPresetSave;
    default:
      return result;
  }
  // A quality change keeps a '<' list's extension in step.
  if (quality_name_follow(r)) result |= kOptionNameChanged;
  return result;
}
