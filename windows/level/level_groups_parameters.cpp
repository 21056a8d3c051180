// The level groups dialog as a chooser for one x-sheet cell: the parameters of the effect or
// mover cell it was opened for (channel check boxes, the composition operation, the unfocus
// refinement, doubled volume, keep transparency, frame steps, the Begin and End values with
// their slider stops, the key positions of a mover), their rows, their commands and the title.
#include <algorithm>
#include <cstdio>

#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "gui/gadget_services.h"
#include "gui/message_routing.h"
#include "scene/cell_texts.h"
#include "windows/dialog_parts.h"
#include "windows/level/item_list_rows.h"
#include "windows/level/level_groups_dialog.h"

namespace {

// What a cell code offers for editing. A cell has exactly one mode, so the Begin and End range and
// the mover's key positions are never shown together and can share their two labels.
enum ParameterMode {
  kParamsNone, kParamsInverted, kParamsAlphaFromRgb, kParamsCompose, kParamsFine, kParamsKeep,
  kParamsAudio, kParamsRamp, kParamsMover,
};

constexpr uint32_t kRangeTop = 255, kRangeMiddle = 128;
constexpr const char* kKeyTexts[17] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                        "J", "K", "L", "M", "N", "O", "P", nullptr};
constexpr const char* kEffectSteps[3] = {"1-1-1-1...", "2-2-2-2...", nullptr};
// Eight patterns, one for each value of a three-bit field. With the closing null they fill
// parameter_texts exactly.
constexpr const char* kMoverSteps[9] = {"1-1-1-1...", "1-2-1-2...", "2-2-2-2...", "2-3-2-3...",
                                        "3-3-3-3...", "3-4-3-4...", "4-4-4-4...", "4-5-4-5...",
                                        nullptr};
// The titles: "Mover" for a mover cell, "Level groups" for the group editor.
constexpr uint32_t kMoverTitle = 16537, kGroupsTitle = 0x100490;
// "Compose previous levels", "Start of nested composition", "End of nested composition".
constexpr TextId kOperations[3] = {0x100B74, 0x100B76, 0x100B78};
constexpr const char* kRefinements[4] = {"1/2", "1/4", "1/8", nullptr};

// Effect codes have 01 in their top two bits. Any other code except 0 is treated as a mover cell.
bool is_effect(uint32_t code) { return (code >> 30) == 1; }

ParameterMode mode_of(uint32_t code) {
  if (!code) return kParamsNone;
  if (!is_effect(code)) return kParamsMover;
  // Bit 30 is part of this field and is set for every effect, so the kinds seen here run from 0x40
  // to 0x7F.
  const uint32_t kind = (code >> 24) & 0x7F;
  if (kind == kEffectFamily) {
    // Within this family the low byte selects the effect. Numbers without parameters give no mode,
    // and the dialog then shows none of the parameter gadgets.
    switch (code & 0xFF) {
      case 2: return kParamsInverted;
      case 3: return kParamsAlphaFromRgb;
      case 4: return kParamsCompose;
      case 5: return kParamsFine;
      case 9: return kParamsKeep;
      default: return kParamsNone;
    }
  }
  if (kind >= 0x48 && kind <= 0x4A) return kParamsAudio;
  return kParamsRamp;
}

const char* check_text(uint32_t command) {
  switch (command) {
    case kParamAlpha: return message_text_or_empty(kGroupsTextAlpha);
    case kParamBrightness: return message_text_or_empty(kGroupsTextBrightness);
    case kParamRed: return message_text_or_empty(kGroupsTextRed);
    case kParamDoubled: return message_text_or_empty(kGroupsTextDoubledVolume);
    case kParamGreen: return message_text_or_empty(kGroupsTextGreen);
    case kParamBlue: return message_text_or_empty(kGroupsTextBlue);
    default: return message_text_or_empty(kGroupsTextKeepTransparency);
  }
}

bool shown(const LevelGroupsDialog* d) { return d->built && level_groups_is_open(d); }

// The number is stored in any case, but the gadget is told only while it exists on the screen. The
// same holds for the slider below.
void range_field_set(LevelGroupsDialog* d, int i, uint32_t value) {
  d->range_numbers[i].magnitude = value;
  if (shown(d) && d->range_shown) notify_value(&d->range_fields[i].gadget);
}

void range_slider_set(LevelGroupsDialog* d, int i, uint32_t value) {
  d->range_values[i].position = value;
  if (shown(d) && d->range_shown) {
    scroller_knob_place(&d->range_sliders[i]);
    scroller_update(&d->range_sliders[i]);
  }
}

// Uses the same conditions as building, layout and release, so only gadgets that were initialised
// are touched.
void parameters_update(LevelGroupsDialog* d) {
  for (int i = 0; i < 4; ++i) {
    if (d->check_commands[i]) control_update(&d->checks[i]);
  }
  if (d->parameter_command) {
    label_update(&d->parameter_label);
    button_update(&d->parameter_menu);
  }
  if (d->range_shown || d->move_shown) {
    for (LabelGadget& l : d->range_labels) label_update(&l);
  }
  if (d->range_shown) {
    for (int i = 0; i < 2; ++i) {
      scroller_update(&d->range_sliders[i]);
      input_update(&d->range_fields[i]);
    }
  }
  if (d->move_shown) {
    for (ButtonGadget& b : d->move_menus) button_update(&b);
  }
}

}  // namespace

void level_groups_parameters_take(LevelGroupsDialog* d) {
  const uint32_t code = d->cell_code;
  const ParameterMode mode = mode_of(code);
  // The record is reused between openings, so what an earlier cell left is cleared first. The
  // commands and the two shown flags set here decide which gadgets are built, which is why this
  // must run before the build.
  for (int i = 0; i < 4; ++i) {
    d->check_commands[i] = 0;
    d->check_values[i].choice = 0;
  }
  d->parameter_command = 0;
  d->parameter_value.choice = 0;
  d->range_shown = mode == kParamsRamp || mode == kParamsAudio;
  d->move_shown = mode == kParamsMover;
  d->range_values[0].position = d->range_values[1].position = 0;
  d->move_values[0].choice = d->move_values[1].choice = 0;
  auto channels = [&](uint32_t first) {
    const uint32_t commands[4] = {first, kParamRed, kParamGreen, kParamBlue};
    for (int i = 0; i < 4; ++i) {
      d->check_commands[i] = commands[i];
      // Bits 11 down to 8 are the first channel, red, green and blue: 0xC00 ticks the first box
      // and red.
      d->check_values[i].choice = (code >> (11 - i)) & 1;
    }
  };
  switch (mode) {
    case kParamsInverted: channels(kParamAlpha); break;
    case kParamsAlphaFromRgb: channels(kParamBrightness); break;
    case kParamsCompose:
      d->parameter_command = kParamOperation;
      // Bit 0x100 counts only when 0x200 is set: 0x000 and 0x100 give entry 0, 0x200 gives 1 and
      // 0x300 gives 2.
      d->parameter_value.choice = !(code & 0x200) ? 0 : (code & 0x100) ? 2 : 1;
      break;
    case kParamsFine:
      d->parameter_command = kParamRefinement;
      // The two bits 0x300 select among three entries: 0 is "1/2", 0x100 is "1/4", and both 0x200
      // and 0x300 give "1/8".
      d->parameter_value.choice = !(code & 0x300) ? 0 : (code & 0x300) == 0x100 ? 1 : 2;
      break;
    case kParamsKeep:
      d->check_commands[3] = kParamKeep;
      d->check_values[3].choice = (code >> 11) & 1;
      break;
    case kParamsAudio:
      d->check_commands[1] = kParamDoubled;
      d->check_values[1].choice = (code >> 23) & 1;
      break;
    case kParamsRamp:
      d->parameter_command = kParamSteps;
      d->parameter_value.choice = (code >> 23) & 1;
      break;
    case kParamsMover: {
      d->parameter_command = kParamSteps;
      // A code with bit 31 set has a single bit for the steps, which can say only entry 0
      // ("1-1-1-1...") or entry 2 ("2-2-2-2..."). The other form has three bits: 0x180 gives 3,
      // "2-3-2-3...".
      const bool short_form = (code & 0x80000000u) != 0;
      d->parameter_value.choice = short_form ? ((code & 0x80) ? 2 : 0) : (code >> 7) & 7;
      // The high half is the starting key and the low half the target: 0x2F moves from "C" to "P".
      const uint8_t pair = cell_key_pair(code);
      d->move_values[0].choice = pair >> 4;
      d->move_values[1].choice = pair & 15;
      break;
    }
    default: break;
  }
  if (d->range_shown) {
    // Begin is the lowest byte and End the one above it: low bits 0xFF40 give Begin 64 and End
    // 255.
    d->range_values[0].position = code & 0xFF;
    d->range_values[1].position = (code >> 8) & 0xFF;
  }
  // Sliders and fields hold separate values, so they are made equal here before either is shown.
  for (int i = 0; i < 2; ++i) d->range_numbers[i].magnitude = d->range_values[i].position;
}

void level_groups_parameters_build(LevelGroupsDialog* d) {
  WindowRecord* w = &d->window;
  const ParameterMode mode = mode_of(d->cell_code);
  for (int i = 0; i < 4; ++i) {
    if (!d->check_commands[i]) continue;
    // Only the choice is kept from the present value; the command, kind and text are filled in
    // around it. Building again therefore keeps the ticks, and the menus and sliders below carry
    // their values over in the same way.
    const uint32_t state = d->check_values[i].choice;
    d->check_values[i] = GadgetValue{d->check_commands[i], state, VALUE_TEXT_RAW, check_text(d->check_commands[i])};
    control_init(&d->checks[i], &d->check_values[i], w);
    dialog_attach(w, &d->checks[i].gadget);
  }
  if (d->parameter_command) {
    const char* label = message_text_or_empty(d->parameter_command == kParamOperation    ? kGroupsTextOperation
                                              : d->parameter_command == kParamRefinement ? kGroupsTextRefinement
                                                                                          : kGroupsTextFrameSteps);
    d->parameter_label_value = GadgetValue{0, 0, VALUE_TEXT_RAW, label};
    label_init(&d->parameter_label, &d->parameter_label_value, w);
    dialog_attach(w, &d->parameter_label.gadget);
    uint32_t n = 0;
    if (d->parameter_command == kParamOperation) {
      for (; n < 3; ++n) d->parameter_texts[n] = message_text_or_empty(kOperations[n]);
    } else {
      // These texts are constants, while the operations above come from the message texts. Both
      // end up in parameter_texts, which has to stay valid as long as the menu button uses it.
      const char* const* texts = d->parameter_command == kParamRefinement ? kRefinements
                                 : mode == kParamsMover                     ? kMoverSteps
                                                                            : kEffectSteps;
      for (; texts[n]; ++n) d->parameter_texts[n] = texts[n];
    }
    d->parameter_texts[n] = nullptr;
    // Keeps the choice within the texts just listed. An effect has only two step patterns, so its
    // highest choice is 1.
    const uint32_t choice = std::min(d->parameter_value.choice, n - 1);
    d->parameter_value = GadgetValue{d->parameter_command, choice, VALUE_ARRAY_RAW, d->parameter_texts};
    button_menu_init(&d->parameter_menu, &d->parameter_value, w);
    dialog_attach(w, &d->parameter_menu.gadget);
  }
  if (d->range_shown || d->move_shown) {
    const char* labels[2] = {message_text_or_empty(d->range_shown ? kGroupsTextBegin : kGroupsTextMoveFrom),
                             message_text_or_empty(d->range_shown ? kGroupsTextEnd : kGroupsTextMoveTo)};
    for (int i = 0; i < 2; ++i) {
      d->range_label_values[i] = GadgetValue{0, 0, VALUE_TEXT_RAW, labels[i]};
      label_init(&d->range_labels[i], &d->range_label_values[i], w);
      dialog_attach(w, &d->range_labels[i].gadget);
    }
  }
  if (d->range_shown) {
    for (int i = 0; i < 2; ++i) {
      d->range_values[i] = RangeValue{i ? kParamEndSlider : kParamBeginSlider, d->range_values[i].position, kRangeTop, 0};
      slider_init(&d->range_sliders[i], &d->range_values[i], w);
      d->range_sliders[i].scroll_flags |= SCROLL_JUMP_ZONES;
      // The stop function gets only the slider, so step_data carries the dialog in which it looks
      // up the other slider's value.
      d->range_sliders[i].step_fn = level_groups_range_stop;
      d->range_sliders[i].step_data = d;
      dialog_attach(w, &d->range_sliders[i].gadget);
      d->range_numbers[i] = NumberValue{i ? kParamEndField : kParamBeginField, d->range_values[i].position, kRangeTop, 0};
      input_init(&d->range_fields[i], &d->range_numbers[i], w);
      d->range_fields[i].input_flags |= INPUT_NUMERIC;
      dialog_attach(w, &d->range_fields[i].gadget);
    }
  }
  if (d->move_shown) {
    for (int i = 0; i < 2; ++i) {
      // The mask keeps the choice within the sixteen letters.
      d->move_values[i] = GadgetValue{i ? kParamMoveTo : kParamMoveFrom, d->move_values[i].choice & 15,
                                      VALUE_ARRAY_RAW, kKeyTexts};
      button_menu_init(&d->move_menus[i], &d->move_values[i], w);
      dialog_attach(w, &d->move_menus[i].gadget);
    }
  }
}

// What to release is read from the same commands and flags the build used. They must still
// describe the built gadgets, so this has to run before the parameters of another cell are taken.
void level_groups_parameters_release(LevelGroupsDialog* d) {
  for (int i = 0; i < 4; ++i) {
    if (d->check_commands[i]) control_release(&d->checks[i]);
  }
  if (d->parameter_command) {
    label_release(&d->parameter_label);
    button_release(&d->parameter_menu);
  }
  if (d->range_shown || d->move_shown) {
    for (LabelGadget& l : d->range_labels) label_release(&l);
  }
  if (d->range_shown) {
    for (int i = 0; i < 2; ++i) {
      scroller_release(&d->range_sliders[i]);
      input_release(&d->range_fields[i]);
    }
  }
  if (d->move_shown) {
    for (ButtonGadget& b : d->move_menus) button_release(&b);
  }
}

int32_t level_groups_parameters_layout(LevelGroupsDialog* d, int32_t bottom, int32_t rh) {
  const int32_t W = d->window.width, m = d->margin, g = d->gap;
  int32_t y = bottom;
  // Rows are stacked upwards from the given bottom, each taking its height plus a gap. The calls
  // therefore run from the lowest row to the highest, and with no rows the bottom is answered
  // unchanged.
  auto row_up = [&] {
    y -= rh + g;
    return y;
  };
  if (d->move_shown) {
    // Two equal columns with a margin at each side and one between: a width of 400 and a margin of
    // 10 give columns of 185, at 10 and 205, the second ending at 390.
    const int32_t top = row_up(), half = (W - 3 * m) / 2;
    for (int i = 0; i < 2; ++i) {
      const int32_t x = m + i * (half + m);
      const int32_t lw = d->range_labels[i].gadget.box.min_width;
      d->range_labels[i].gadget.box.rect = {x, top, x + lw, top + rh};
      // The menu takes what its label leaves of the column.
      d->move_menus[i].gadget.box.rect = {x + lw + m, top, x + half, top + rh};
    }
  }
  if (d->range_shown) {
    // Both rows use the wider label and the wider field, so the two sliders start and end at the
    // same places.
    const int32_t lw = std::max(d->range_labels[0].gadget.box.min_width, d->range_labels[1].gadget.box.min_width);
    const int32_t fw = std::max(d->range_fields[0].gadget.box.min_width, 4 * rh);
    // End is placed first because the rows grow upwards; Begin then lands above it.
    for (int i = 1; i >= 0; --i) {
      const int32_t top = row_up();
      d->range_labels[i].gadget.box.rect = {m, top, m + lw, top + rh};
      d->range_sliders[i].gadget.box.rect = {2 * m + lw, top, W - 2 * m - fw, top + rh};
      d->range_fields[i].gadget.box.rect = {W - m - fw, top, W - m, top + rh};
    }
  }
  if (d->parameter_command) {
    const int32_t top = row_up();
    const int32_t lw = d->parameter_label.gadget.box.min_width;
    d->parameter_label.gadget.box.rect = {m, top, m + lw, top + rh};
    d->parameter_menu.gadget.box.rect = {2 * m + lw, top, W - m, top + rh};
  }
  bool any_check = false;
  int32_t cw = 0;
  for (int i = 0; i < 4; ++i) {
    if (!d->check_commands[i]) continue;
    any_check = true;
    cw = std::max(cw, d->checks[i].gadget.box.min_width);
  }
  if (any_check) {
    // The channel boxes share one width, the widest of them.
    const int32_t top = row_up();
    int32_t x = m;
    for (int i = 0; i < 4; ++i) {
      // Slots not in use take no room, so a lone box in slot 3 still starts at the left margin.
      if (!d->check_commands[i]) continue;
      d->checks[i].gadget.box.rect = {x, top, x + cw, top + rh};
      x += cw + m;
    }
  }
  // Redrawn only once every rectangle is set.
  parameters_update(d);
  return y;
}

void level_groups_range_both(LevelGroupsDialog* d, uint32_t value) {
  // Only the values and gadgets are set here. Reporting the change is left to the caller.
  value = std::min(value, kRangeTop);
  for (int i = 0; i < 2; ++i) {
    range_slider_set(d, i, value);
    range_field_set(d, i, value);
  }
}

uint32_t level_groups_range_stop(ScrollerGadget* s, uint32_t mode, uint32_t proposed, uint32_t, uint32_t) {
  // Only the moves to the start and to the end are replaced; every other move keeps the proposed
  // position.
  if (mode != 0 && mode != 3) return proposed;
  const auto* d = static_cast<const LevelGroupsDialog*>(s->step_data);
  const uint32_t v = static_cast<const RangeValue*>(s->gadget.value)->position;
  const uint32_t begin = d->range_values[0].position, end = d->range_values[1].position;
  if (mode == 0) {
    if (v == 0) return kRangeTop;
    // The nearest fixed stop below is the starting point. From 200 with the other slider at 150
    // the stops are 150, then 128, then 0, and the next move wraps to 255.
    uint32_t stop = v <= kRangeMiddle ? 0 : kRangeMiddle;
    for (uint32_t c : {begin, end}) {
      // The slider's own value is among the two candidates but equals v, so the strict comparison
      // leaves it out.
      if (c < v && c > stop) stop = c;
    }
    return stop;
  }
  if (v >= kRangeTop) return 0;
  // The same search upwards: from 100 with the other slider at 120 the stops are 120, 128 and 255,
  // and then 0.
  uint32_t stop = v < kRangeMiddle ? kRangeMiddle : kRangeTop;
  for (uint32_t c : {begin, end}) {
    if (c > v && c < stop) stop = c;
  }
  return stop;
}

bool level_groups_parameter_command(LevelGroupsDialog* d, MessageRecord* m) {
  const uint32_t id = payload_u32(m, 0);
  // Commands outside the parameter range are left to the caller, and no change is reported for
  // them.
  if (id < kParamBeginSlider || id > kParamKeep) return false;
  switch (id) {
    case kParamBeginSlider:
    case kParamEndSlider: {
      const int i = id == kParamEndSlider;
      uint32_t action = keymap_lookup_buttons(m->flags, 0x400);
      // As with the dialog's keys, the second lookup is used only when the first finds nothing.
      if (!action) action = keymap_lookup_buttons(m->flags, 0x100);
      if (action && action == action_by_name("alt_menu1")) {
        // With this action the moved slider's position goes to both sliders and both fields.
        // Otherwise only the field beside the slider follows.
        level_groups_range_both(d, d->range_values[i].position);
      } else {
        range_field_set(d, i, d->range_values[i].position);
      }
      break;
    }
    case kParamBeginField:
    case kParamEndField: {
      const int i = id == kParamEndField;
      InputGadget* in = &d->range_fields[i];
      // Messages sent while the number is still being edited are taken without effect. The flag is
      // cleared below so that one finished edit is handled once.
      if (!(in->input_flags & INPUT_ENDED)) return true;
      in->input_flags &= ~INPUT_ENDED;
      const uint32_t value = std::min(d->range_numbers[i].magnitude, kRangeTop);
      // Ending an edit without changing the value must not run the change callback.
      if (value == d->range_values[i].position) return true;
      range_slider_set(d, i, value);
      break;
    }
    default:
      // Check boxes and menus need no further work here, since no second gadget mirrors their
      // values; only the change is reported.
      break;
  }
  if (d->change) d->change(d);
  return true;
}

void level_groups_title_set(LevelGroupsDialog* d) {
  const uint32_t code = d->cell_code;
  const char* name = is_effect(code) ? effect_name(code) : nullptr;
  if (code && !is_effect(code)) {
    std::snprintf(d->title, sizeof d->title, "%s", message_text_or_empty(kMoverTitle));
  } else if (name) {
    // Without a scene the word stays null, and the title ends after the colon and space.
    const char* word = nullptr;
    if (d->xsheet && d->xsheet->scene) {
      PathContext context = path_context_at(d->xsheet->scene, 0);
      word = cell_text_format(&context, code, kCellTextWord, nullptr, nullptr);
    }
    std::snprintf(d->title, sizeof d->title, "%s: %s", name, word ? word : "");
  } else {
    // Reached by the group editor, whose code is 0, and also by an effect for which no name is
    // found.
    std::snprintf(d->title, sizeof d->title, "%s", message_text_or_empty(kGroupsTitle));
  }
  // The window points at the dialog's own buffer, so the title has to live as long as the record.
  // Texts longer than the buffer are cut off by snprintf.
  d->window.title = d->title;
}
