// The playback override dialog: its gadgets and layout, the writing of every change into the
// x-sheet's frame format (the aspect slider's writes throttled by a timer and the idle poll),
// the presets of its menus, "From the selected item", and its refresh from the x-sheet, its
// scene and its movie.
#include "windows/level/playback_override.h"

#include <algorithm>
#include <iterator>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "capture/field_aspect_name.h"
#include "capture/field_aspects.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "files/message_texts.h"
#include "foundation/byte_order.h"
#include "foundation/key_map.h"
#include "foundation/number_text.h"
#include "foundation/service_hooks.h"
#include "foundation/text_format.h"
#include "gui/gadget_services.h"
#include "gui/graf_settings.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "scene/attribute_chain.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "scene/object_store.h"
#include "scene/scene_list.h"
#include "scene/xsheet_format.h"
#include "windows/dialog_parts.h"
#include "windows/selector/file_selector_options.h"

namespace {

// Edits the frame-format overrides of one x-sheet in four groups, each switched by a check box:
// interval, speed, aspect and resolution. Gadgets change the values held in the dialog record, a
// change notice reaches command, and format_write merges the change into the x-sheet's format. In
// the other direction, scene and movie watchers call the refresh, which reloads those values from
// the x-sheet. Opening depends on order: the gadgets are built first because their heights decide
// the window's size, then the window opens, is refilled and laid out, and the watchers come last.
constexpr uint32_t kTextTitle = 23105, kTextInterval = 23107, kTextSpeed = 23109,
                   kTextAspect = 23111, kTextResolution = 23113, kTextShape = 23114,
                   kTextFromItem = 23117, kTextRate = 23119, kTextFirst = 20549,
                   kTextLast = 20551, kTextWidth = 20509, kTextHeight = 20511, kTextHelp = 3,
                   kTextOk = 7, kTextCloseId = 1;
// First text numbers of the preset menus; menus_fill steps them by two, so the rate entries are
// 37377, 37379 and so on up to 37385.
constexpr uint32_t kTextRatePresets = 37377, kTextWidthPresets = 37505, kTextHeightPresets = 37553;
constexpr uint32_t kKeyContext = 0x400 | 0x40000000;
constexpr uint8_t kHelpKey = 107;
constexpr int32_t kMargin = 4;
// The most a width or height field holds; larger values are cut to this before they are shown.
constexpr uint32_t kSizeMax = 9999;
// The slider's position counts from kAspectMin, so aspect = position + 100 throughout and 65435 is
// position 65335. Every aspect must be brought to at least 100 before the subtraction, which is
// unsigned and would wrap.
constexpr uint32_t kAspectMin = 100, kAspectMax = 65435;

// The cast holds as long as the window is the first member of the dialog record.
PlaybackOverrideDialog* dialog_of(WindowRecord* window) {
  return reinterpret_cast<PlaybackOverrideDialog*>(window);
}

bool on(const GadgetValue& box) { return box.choice != 0; }

// Changes the look flag and draws nothing, so callers redraw afterwards. The dimmed look is not
// what keeps a value from being written: the commands and format_write test the check boxes
// themselves.
void active(GadgetRecord* g, bool yes) {
  if (yes) g->flags &= ~GADGET_INACTIVE_LOOK;
  else g->flags |= GADGET_INACTIVE_LOOK;
}

// Dims the fields and labels of each group by its check box. The item button is left out, as its
// look follows the selected item and is set by playback_override_item_set.
void gadgets_active(PlaybackOverrideDialog* d) {
  const bool interval = on(d->interval_on), speed = on(d->speed_on), aspect = on(d->aspect_on),
             resolution = on(d->resolution_on);
  for (GadgetRecord* g : {&d->first_label.gadget, &d->first_input.gadget, &d->last_label.gadget,
                          &d->last_input.gadget}) {
    active(g, interval);
  }
  active(&d->rate_label.gadget, speed);
  active(&d->rate_input.gadget, speed);
  active(&d->shape_label.gadget, aspect);
  active(&d->aspect_slider.gadget, aspect);
  for (GadgetRecord* g : {&d->width_label.gadget, &d->width_input.gadget, &d->height_label.gadget,
                          &d->height_input.gadget}) {
    active(g, resolution);
  }
}

// Draws again what a refresh or a box can change. Help and OK are not among them, so the layout
// updates those two itself after moving them.
void redraw_all(PlaybackOverrideDialog* d) {
  if (!d->built) return;
  for (CheckBoxGadget* b : {&d->interval_box, &d->speed_box, &d->aspect_box, &d->resolution_box}) {
    control_update(b);
  }
  for (LabelGadget* l : {&d->first_label, &d->last_label, &d->rate_label, &d->shape_label,
                         &d->width_label, &d->height_label}) {
    label_update(l);
  }
  for (InputGadget* i : {&d->first_input, &d->last_input, &d->rate_input, &d->width_input,
                         &d->height_input}) {
    input_update(i);
  }
  scroller_update(&d->aspect_slider);
  button_update(&d->item_button);
}

// Names the slider's present aspect and puts the name into the label's format. The format text is
// fetched by gadgets_build, so the gadgets have to be built once before this is called.
void shape_label_set(PlaybackOverrideDialog* d) {
  char buffer[kAspectNameSize];
  const char* name = field_aspect_name(d->aspect_index.position + kAspectMin, buffer, nullptr);
  FormatItem item = format_text(name, true);
  text_format(d->shape_format, &item, d->shape_text, sizeof d->shape_text, 0);
  if (d->built) label_update(&d->shape_label);
}

// Keeps the number beside its text, so that playback_override_refresh can tell whether the text
// must be rewritten. A typed rate does not pass through here and leaves rate_shown at the earlier
// number.
void rate_text_set(PlaybackOverrideDialog* d, uint32_t rate) {
  d->rate_shown = rate;
  fixed_to_text(rate, 8, d->rate_text);
  if (d->built) input_update(&d->rate_input);
}

// Reads the present format, lets the change set its values, zeroes the values of every
// override whose box is off, and writes it.
template <class Change>
void format_write(PlaybackOverrideDialog* d, Change change) {
  // Starting from the stored format keeps what the change does not touch: a new width leaves the
  // speed as it was.
  FrameFormat f{};
  xsheet_format_get(d->xsheet, &f);
  change(f);
  // Done after the change, so a change may set its value without looking at the box. When the
  // aspect box is cleared, for instance, the command still sets the slider's aspect and this line
  // turns it into 0.
  if (!on(d->interval_on)) f.interval_first = f.interval_second = 0;
  if (!on(d->speed_on)) f.speed = 0;
  if (!on(d->aspect_on)) f.aspect = 0;
  if (!on(d->resolution_on)) f.width = f.height = 0;
  xsheet_format_set(d->xsheet, &f);
}

// The picture header of the item a cell code names, or none.
const uint8_t* item_header(PlaybackOverrideDialog* d, uint32_t cell, uint32_t* size) {
  // Returns a pointer straight into the scene's record, so it is for reading at once and not for
  // keeping. The size is written only when a header is found; callers start it at 0.
  SceneRecord* scene = d->xsheet ? d->xsheet->scene : nullptr;
  if (!scene || !cell) return nullptr;
  // Only these two kinds of object are searched for a header; a cell of another kind counts as
  // having no picture.
  const uint8_t kind = object_kind_of(scene, cell);
  if (kind != 'P' && kind != 'X') return nullptr;
  ObjectSlot* slot = object_slot_find(scene, cell);
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  if (!head) return nullptr;
  auto* data = static_cast<uint8_t*>(attribute_find_simple(head->next, 'H', 0, nullptr));
  if (!data) return nullptr;
  *size = attribute_header(data)->size;
  return data;
}

// Takes aspect and size from the selected item's header into the groups that are switched on, then
// writes them in a single format_write and redraws.
void from_item(PlaybackOverrideDialog* d) {
  uint32_t size = 0;
  const uint8_t* h = item_header(d, d->current_cell, &size);
  // The bytes up to h[6] are read below without a further test of the size.
  if (!h || size < 8) return;
  // With neither group on there would be nothing to fill, so both are switched on. If one is
  // already on, that choice is respected and the other group stays off.
  if (!on(d->aspect_on) && !on(d->resolution_on)) {
    d->aspect_on.choice = 1;
    d->resolution_on.choice = 1;
    gadgets_active(d);
  }
  uint32_t width = 0, height = 0;
  // The flag in byte 6 selects a second size at bytes 160 to 163, which needs a header of at least
  // 164 bytes; a shorter one falls back to the size at its start. Both are stored high byte first:
  // 0x07 0x80 gives 1920.
  if (size > 163 && (h[6] & 0x40)) {
    width = uint32_t(h[160] << 8 | h[161]);
    height = uint32_t(h[162] << 8 | h[163]);
  } else {
    width = uint32_t(h[0] << 8 | h[1]);
    height = uint32_t(h[2] << 8 | h[3]);
  }
  // Clamped before kAspectMin is taken off for the slider: a stored 0 becomes 100 and thus
  // position 0, where 0 - 100 would wrap to a huge position.
  const uint32_t aspect = std::clamp<uint32_t>(uint32_t(h[4] << 8 | h[5]), kAspectMin, kAspectMax);
  if (on(d->aspect_on)) {
    d->aspect_index.position = aspect - kAspectMin;
    shape_label_set(d);
  }
  if (on(d->resolution_on)) {
    // The cap applies to the fields; the format written below receives the header's width and
    // height themselves.
    d->width_value.magnitude = std::min(width, kSizeMax);
    d->height_value.magnitude = std::min(height, kSizeMax);
  }
  format_write(d, [&](FrameFormat& f) {
    if (on(d->aspect_on)) f.aspect = aspect;
    if (on(d->resolution_on)) {
      f.width = width;
      f.height = height;
    }
  });
  redraw_all(d);
}

// A finished edit of a number field, or a preset chosen from its menu: the value, or -1.
// The entry chosen from a field's menu (-1 none): handed over by the popup, or by the field.
int32_t menu_choice_take(PlaybackOverrideDialog* d, InputGadget* input) {
  // Emptied as it is read, so that one choice from the popup is acted on once and does not turn up
  // again at the field's next notice.
  const int32_t handed = d->menu_choice;
  d->menu_choice = -1;
  return handed >= 0 ? handed : input_menu_choice(input);
}

// Answers in 64 bits so that -1 for "nothing to do" stays apart from every unsigned magnitude.
int64_t field_value(PlaybackOverrideDialog* d, InputGadget* input, const NumberValue& value,
                    const int32_t* presets, uint32_t preset_count) {
  const int32_t choice = menu_choice_take(d, input);
  // Presets follow five leading entries of the field's menu, so choice 7 is presets[2]. A smaller
  // choice, or none, leaves it to the finished edit below.
  if (choice >= 5) {
    const uint32_t k = uint32_t(choice - 5);
    if (!presets || k >= preset_count) return -1;
    return presets[k];
  }
  // Notices also come while the number is still being typed; they are passed over until the field
  // marks the edit as ended. Clearing the mark makes each edit count once.
  if (!(input->input_flags & INPUT_ENDED)) return -1;
  input->input_flags &= ~INPUT_ENDED;
  return value.magnitude;
}

// Runs on the idle message and reads the slider only now, so however many moves came before, one
// write is made with the latest position.
void aspect_written(PlaybackOverrideDialog* d) {
  if (!on(d->aspect_on)) return;
  const uint32_t aspect = d->aspect_index.position + kAspectMin;
  format_write(d, [&](FrameFormat& f) { f.aspect = aspect; });
}

// Throttles the writes while the label follows every move. The first move starts the timer and
// asks for an idle message, which writes; further moves during the timer only set aspect_pending.
// If the slider goes through A, B and C within one timer, B and C cause a single further write, of
// C, after the timer's message has asked for another idle one.
void slider_changed(PlaybackOverrideDialog* d) {
  shape_label_set(d);
  if (!on(d->aspect_on)) return;
  // A linked timer is one still running; the handler stops it at its message, after which the next
  // move starts a new round.
  if (!d->aspect_timer.link) {
    timer_init(&d->aspect_timer, &d->window, nullptr, 512);
    timer_start(&d->aspect_timer);
    window_add_polled(&d->window);
  } else {
    d->aspect_pending = 1;
  }
}

// Replaces the scroller's own step in modes 0 and 3 by a move to a neighbouring preset, and lets
// the proposed position stand in all others. Presets are aspects, so kAspectMin is added going in
// and taken off coming out.
uint32_t aspect_slider_step(ScrollerGadget* scroller, uint32_t mode, uint32_t proposed, uint32_t, uint32_t) {
  auto* value = static_cast<RangeValue*>(scroller->gadget.value);
  const int32_t aspect = int32_t(value->position + kAspectMin);
  if (mode == 0) return uint32_t(aspect_size_preset_step(aspect, 0)) - kAspectMin;
  if (mode == 3) return uint32_t(aspect_size_preset_step(aspect, 1)) - kAspectMin;
  return proposed;
}

// Opens the shared popup with the aspect presets at the pointer, unless it is already up for them.
void aspect_popup_open(PlaybackOverrideDialog* d, int32_t x, int32_t y) {
  if (d->aspect_popup) return;
  // 99 stands for an aspect that is none of the presets; it becomes 0xFFFFFFFF so that no entry is
  // taken as the present one.
  int32_t index = 99;
  char buffer[kAspectNameSize];
  field_aspect_name(d->aspect_index.position + kAspectMin, buffer, &index);
  d->popup_value = GadgetValue{0, index == 99 ? 0xFFFFFFFFu : uint32_t(index), VALUE_ARRAY_RAW, d->aspect_menu};
  // The flags are set only once the popup is really up. aspect_popup is what later tells command
  // that the choice is an aspect and not an entry of a field's menu.
  if (choice_button_reinit(&d->popup, x, y) == STATUS_OK) {
    d->aspect_slider.scroll_flags |= SCROLL_MENU_SERVED;
    d->aspect_popup = true;
  }
}

// The window's popup serves the fields' edit menus and the aspect presets.
void popup_make(PlaybackOverrideDialog* d) {
  // The address of popup_value also serves as identity: command recognises the popup's notices by
  // it, so the popup must stay bound to this record.
  d->popup_value = GadgetValue{0, 0, VALUE_ARRAY_RAW, d->aspect_menu};
  button_init(&d->popup, &d->popup_value, &d->window);
  d->popup.button_flags |= BUTTON_CHOICE;
  popup_menu_bind(&d->popup, &d->popup_value, &d->window);
}

// Moves the slider to the chosen preset and then goes the way of a dragged slider, so the write is
// throttled in the same manner.
void aspect_popup_chosen(PlaybackOverrideDialog* d) {
  d->aspect_popup = false;
  const uint32_t chosen = d->popup_value.choice;
  dialog_redraw(&d->window);
  // Being unsigned, the 0xFFFFFFFF of "no choice" fails the range test too.
  if (chosen >= uint32_t(kAspectPresetCount) || !on(d->aspect_on)) return;
  // With step 6 the first argument is the preset's index instead of an aspect.
  d->aspect_index.position = uint32_t(aspect_size_preset_step(int32_t(chosen), 6)) - kAspectMin;
  if (d->built) scroller_update(&d->aspect_slider);
  slider_changed(d);
}

// Handles the change notices of all gadgets. By the time a box's notice arrives its value has
// already changed, so the cases read the new state from the dialog. A box is written at once, a
// field when its edit ends or a preset is chosen, and the slider by way of the timer.
void command(PlaybackOverrideDialog* d, MessageRecord* m) {
  uint32_t id = payload_u32(m, 0);
  // The window's popup reports its own choice: the aspect presets, or the entry of the menu of
  // the field that opened it, which is then handled as that field's notice.
  if (payload_pointer(m, 8) == &d->popup_value) {
    if (d->aspect_popup) {
      aspect_popup_chosen(d);
      return;
    }
    const std::pair<InputGadget*, uint32_t> fields[] = {
        {&d->rate_input, kOverrideRate}, {&d->width_input, kOverrideWidth}, {&d->height_input, kOverrideHeight}};
    // Stays 0 unless a field is found with its menu open, so a choice that belongs to no field is
    // dropped.
    id = 0;
    for (const auto& [input, command_id] : fields) {
      if (!(input->input_flags & INPUT_MENU_OPEN)) continue;
      input->input_flags &= ~INPUT_MENU_OPEN;
      // Left here for menu_choice_take, which the field's own case below calls.
      d->menu_choice = int32_t(d->popup_value.choice);
      id = command_id;
    }
    if (!id) return;
  }
  switch (id) {
    case kOverrideInterval: {
      gadgets_active(d);
      FrameFormat present{};
      const int32_t flags = xsheet_format_get(d->xsheet, &present);
      // A negative answer carries the override flags. This must be read before format_write
      // changes the format.
      const bool stored = flags < 0 && (flags & (kFormatIntervalFirst | kFormatIntervalSecond));
      format_write(d, [&](FrameFormat& f) {
        if (stored) {
          // An interval already in the x-sheet is kept as the fields show it; otherwise a newly
          // ticked box starts with 1 and 0. A first of 0 is replaced by 1, since 0 is what
          // format_write stores for a box that is off.
          f.interval_first = d->first_value.magnitude ? d->first_value.magnitude : 1;
          f.interval_second = d->last_value.magnitude;
        } else {
          f.interval_first = 1;
          f.interval_second = 0;
        }
      });
      // Brings the fields in line with the values just written, which may differ from those shown.
      playback_override_refresh(d);
      redraw_all(d);
      return;
    }
    case kOverrideFirst:
    case kOverrideLast: {
      InputGadget* input = id == kOverrideFirst ? &d->first_input : &d->last_input;
      if (!(input->input_flags & INPUT_ENDED)) return;
      // Cleared before the box is tested, so an edit made while the group is off is not taken for
      // a new one later.
      input->input_flags &= ~INPUT_ENDED;
      if (!on(d->interval_on)) return;
      format_write(d, [&](FrameFormat& f) {
        if (id == kOverrideFirst) f.interval_first = d->first_value.magnitude ? d->first_value.magnitude : 1;
        else f.interval_second = d->last_value.magnitude;
      });
      return;
    }
    case kOverrideSpeed: {
      gadgets_active(d);
      uint32_t rate = 0;
      // Text that is no number counts as rate 0 when the box is ticked.
      if (on(d->speed_on) && text_to_fixed(d->rate_text, &rate) != STATUS_OK) rate = 0;
      format_write(d, [&](FrameFormat& f) { f.speed = rate; });
      redraw_all(d);
      return;
    }
    // Takes a preset or a finished edit. With the speed box off the text merely stays in the
    // field, and ticking the box later reads it from there.
    case kOverrideRate: {
      const int32_t choice = menu_choice_take(d, &d->rate_input);
      uint32_t rate = 0;
      if (choice >= 5) {
        // The menu's presets start at entry 5: choice 6 is the second rate of
        // kOverrideRatePresets. A choice beyond the table is ignored.
        if (uint32_t(choice - 5) >= std::size(kOverrideRatePresets)) return;
        rate = kOverrideRatePresets[choice - 5];
        rate_text_set(d, rate);
      } else {
        if (!(d->rate_input.input_flags & INPUT_ENDED)) return;
        d->rate_input.input_flags &= ~INPUT_ENDED;
        // An unreadable text ends here and leaves the stored speed alone, unlike ticking the box,
        // which writes 0 for it.
        if (text_to_fixed(d->rate_text, &rate) != STATUS_OK) return;
      }
      if (on(d->speed_on)) format_write(d, [&](FrameFormat& f) { f.speed = rate; });
      return;
    }
    case kOverrideAspect:
      gadgets_active(d);
      // Written directly and not through the timer, since a tick comes once where a drag sends
      // many moves.
      format_write(d, [&](FrameFormat& f) { f.aspect = d->aspect_index.position + kAspectMin; });
      redraw_all(d);
      return;
    case kOverrideAspectSlider:
      // The slider reports a request for its menu under the same command as a move; this flag
      // tells them apart, and clearing it lets the next move through.
      if (d->aspect_slider.scroll_flags & SCROLL_MENU_REQUESTED) {
        d->aspect_slider.scroll_flags &= ~SCROLL_MENU_REQUESTED;
        aspect_popup_open(d, m->x, m->y);
        return;
      }
      slider_changed(d);
      return;
    case kOverrideResolution:
      gadgets_active(d);
      format_write(d, [&](FrameFormat& f) {
        f.width = d->width_value.magnitude;
        f.height = d->height_value.magnitude;
      });
      redraw_all(d);
      return;
    // Either size may also pull the aspect along: when the aspect box is on, the aspect of the new
    // width and height is written in the same go and the slider and its label follow.
    case kOverrideWidth:
    case kOverrideHeight: {
      const bool width = id == kOverrideWidth;
      uint32_t count = 0;
      const int32_t* sizes = standard_frame_sizes(width ? 0 : 1, &count);
      // The first standard size is skipped, so menu entry 5 stands for sizes[1]; the menu texts
      // must keep the same order and number.
      const int64_t v = width ? field_value(d, &d->width_input, d->width_value, sizes + 1, count - 1)
                              : field_value(d, &d->height_input, d->height_value, sizes + 1, count - 1);
      if (v < 0) return;
      NumberValue& value = width ? d->width_value : d->height_value;
      // Presets pass through the same cap as typed numbers.
      value.magnitude = uint32_t(std::min<int64_t>(v, kSizeMax));
      if (d->built) input_update(width ? &d->width_input : &d->height_input);
      if (!on(d->resolution_on)) return;
      // Computed from both fields, so the number just entered has to be stored above first. A
      // result of 0 leaves the aspect unchanged.
      const uint32_t aspect = field_aspect_of_size(d->width_value.magnitude, d->height_value.magnitude);
      format_write(d, [&](FrameFormat& f) {
        if (width) f.width = value.magnitude;
        else f.height = value.magnitude;
        if (on(d->aspect_on) && aspect) f.aspect = aspect;
      });
      if (on(d->aspect_on) && aspect) {
        d->aspect_index.position = aspect - kAspectMin;
        shape_label_set(d);
        if (d->built) scroller_update(&d->aspect_slider);
      }
      return;
    }
    case kOverrideFromItem:
      from_item(d);
      return;
    case kOverrideHelp:
      hook_help_show(kOverrideHelpTopic);
      return;
    case kOverrideOk:
      playback_override_teardown(d, 0);
      return;
    default:
      return;
  }
}

// Help and close act on the release of the key, and only if its press was marked by this window.
// The release of a key pressed before the dialog was there therefore does nothing.
void key(PlaybackOverrideDialog* d, MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  KeyInput input{k->key_code, k->ascii, 0, m->flags};
  const uint32_t action = keymap_lookup(input, kKeyContext);
  // An action of 0 means the key map knows no action for the key, so it is tested before being
  // compared with a name's number.
  const bool help = k->key_code == kHelpKey || (action && action == action_by_name("help"));
  const bool close = action && action == action_by_name("close");
  if (!help && !close) return;
  if (!(m->flags & MF_OFF)) {
    d->window.flags |= WINDOW_KEY_MARK;
    return;
  }
  if (!(d->window.flags & WINDOW_KEY_MARK)) return;
  d->window.flags &= ~WINDOW_KEY_MARK;
  if (help) hook_help_show(kOverrideHelpTopic);
  else playback_override_teardown(d, 0);
}

GadgetValue text_value(uint32_t value, uint32_t id) { return dialog_text_value(value, id); }

// Fills the menus' text lists, each ended by a null pointer. The rate, width and height lists take
// their own entries where edit_menu_texts says, and those must match the preset tables in number
// and order, as command finds a value by the entry's position.
void menus_fill(PlaybackOverrideDialog* d) {
  const char** at = edit_menu_texts(d->rate_menu);
  for (uint32_t k = 0; k < 5; ++k) *at++ = message_text_or_empty(kTextRatePresets + 2 * k);
  *at = nullptr;
  at = edit_menu_texts(d->width_menu);
  for (uint32_t k = 0; k < 17; ++k) *at++ = message_text_or_empty(kTextWidthPresets + 2 * k);
  *at = nullptr;
  at = edit_menu_texts(d->height_menu);
  for (uint32_t k = 0; k < 13; ++k) *at++ = message_text_or_empty(kTextHeightPresets + 2 * k);
  *at = nullptr;
  char unused[kAspectNameSize];
  // The pointers are kept beyond this call while the buffer is not, so this relies on a preset's
  // name being returned from elsewhere than the buffer.
  for (int32_t k = 0; k < kAspectPresetCount; ++k) d->aspect_menu[k] = field_aspect_name(uint32_t(kAspectPresets[k]), unused, nullptr);
  d->aspect_menu[kAspectPresetCount] = nullptr;
}

// Labels get command 0, which matches no case in command.
void label_make(PlaybackOverrideDialog* d, LabelGadget* label, GadgetValue* value, uint32_t id) {
  *value = text_value(0, id);
  label_init(label, value, &d->window);
  label->align = LABEL_LEFT | LABEL_VCENTRE;
  dialog_attach(&d->window, &label->gadget);
}

// Sets up a number field; a null menu gives it no presets, as with the two interval fields.
void number_make(PlaybackOverrideDialog* d, InputGadget* input, NumberValue* value, uint32_t id,
                 uint32_t maximum, const char** menu) {
  // The value record's first word is the command; the number is its magnitude.
  value->value = id;
  value->maximum = maximum;
  input_init(input, value, &d->window);
  input->input_flags |= INPUT_NUMERIC;
  input->menu_texts = menu;
  dialog_attach(&d->window, &input->gadget);
}

void box_make(PlaybackOverrideDialog* d, CheckBoxGadget* box, GadgetValue* value, uint32_t id,
              uint32_t text) {
  // The tick is carried over the reset of the value record, so a rebuild of the gadgets keeps the
  // boxes as they were. For the same reason the opening has to clear the choices before the first
  // build.
  const uint32_t state = value->choice;
  *value = text_value(id, text);
  value->choice = state;
  control_init(box, value, &d->window);
  dialog_attach(&d->window, &box->gadget);
}

// Builds and attaches the gadgets without placing them; the rectangles come from the layout. The
// popup is initialised but not attached, so loops over the window's gadget list, such as the
// measuring of the rows, do not meet it.
void gadgets_build(PlaybackOverrideDialog* d) {
  WindowRecord* w = &d->window;
  menus_fill(d);
  popup_make(d);
  d->shape_format = message_text_or_empty(kTextShape);
  box_make(d, &d->interval_box, &d->interval_on, kOverrideInterval, kTextInterval);
  label_make(d, &d->first_label, &d->first_label_value, kTextFirst);
  number_make(d, &d->first_input, &d->first_value, kOverrideFirst, 0x7FFFFFFF, nullptr);
  label_make(d, &d->last_label, &d->last_label_value, kTextLast);
  number_make(d, &d->last_input, &d->last_value, kOverrideLast, 0x7FFFFFFF, nullptr);
  box_make(d, &d->speed_box, &d->speed_on, kOverrideSpeed, kTextSpeed);
  label_make(d, &d->rate_label, &d->rate_label_value, kTextRate);
  // The rate is edited as text because it may have a fraction; the limit is one below the buffer's
  // size, leaving room for the ending zero.
  d->rate_value = TextValue{kOverrideRate, 0, d->rate_text, kOverrideRateText, kOverrideRateText - 1};
  input_init(&d->rate_input, &d->rate_value, w);
  d->rate_input.menu_texts = d->rate_menu;
  dialog_attach(w, &d->rate_input.gadget);
  box_make(d, &d->aspect_box, &d->aspect_on, kOverrideAspect, kTextAspect);
  // The label is formatted from a text in its own form: the label converts it for display.
  d->shape_label_value = GadgetValue{0, 0, VALUE_TEXT, d->shape_text};
  label_init(&d->shape_label, &d->shape_label_value, w);
  d->shape_label.align = LABEL_VCENTRE;
  dialog_attach(w, &d->shape_label.gadget);
  d->aspect_index.value = kOverrideAspectSlider;
  // With one position visible, a total of 65336 lets the slider run from 0 to 65335, that is from
  // aspect 100 to 65435.
  d->aspect_index.total = kAspectMax - kAspectMin + 1;
  d->aspect_index.visible = 1;
  slider_init(&d->aspect_slider, &d->aspect_index, w);
  d->aspect_slider.scroll_flags |= SCROLL_CONTEXT_MENU;
  d->aspect_slider.step_fn = aspect_slider_step;
  dialog_attach(w, &d->aspect_slider.gadget);
  box_make(d, &d->resolution_box, &d->resolution_on, kOverrideResolution, kTextResolution);
  label_make(d, &d->width_label, &d->width_label_value, kTextWidth);
  number_make(d, &d->width_input, &d->width_value, kOverrideWidth, kSizeMax, d->width_menu);
  label_make(d, &d->height_label, &d->height_label_value, kTextHeight);
  number_make(d, &d->height_input, &d->height_value, kOverrideHeight, kSizeMax, d->height_menu);
  d->item_value = text_value(kOverrideFromItem, kTextFromItem);
  button_init(&d->item_button, &d->item_value, w);
  dialog_attach(w, &d->item_button.gadget);
  d->help_value = text_value(kOverrideHelp, kTextHelp);
  button_help_init(&d->help_button, &d->help_value, w);
  dialog_attach(w, &d->help_button.gadget);
  d->ok_value = text_value(kOverrideOk, kTextOk);
  button_exit_init(&d->ok_button, &d->ok_value, w);
  d->ok_button.gadget.tip_text = kTextCloseId;
  dialog_attach(w, &d->ok_button.gadget);
  // Set last: until now the update helpers skip their drawing, as they would otherwise touch
  // gadgets not yet initialised.
  d->built = true;
  gadgets_active(d);
}

// May be called again without harm, as a second call finds built already false. The dialog's
// values stay, so that a rebuild can show them again.
void gadgets_release(PlaybackOverrideDialog* d) {
  if (!d->built) return;
  for (CheckBoxGadget* b : {&d->interval_box, &d->speed_box, &d->aspect_box, &d->resolution_box}) {
    control_release(b);
  }
  for (LabelGadget* l : {&d->first_label, &d->last_label, &d->rate_label, &d->shape_label,
                         &d->width_label, &d->height_label}) {
    label_release(l);
  }
  for (InputGadget* i : {&d->first_input, &d->last_input, &d->rate_input, &d->width_input,
                         &d->height_input}) {
    input_release(i);
  }
  scroller_release(&d->aspect_slider);
  // The popup is released by name here because it is not in the window's gadget list.
  for (ButtonGadget* b : {&d->item_button, &d->help_button, &d->ok_button, &d->popup}) button_release(b);
  // The window must not keep pointers to released gadgets, and a rebuild has to start from an
  // empty list.
  d->window.popup_menu = nullptr;
  d->window.gadgets = nullptr;
  d->window.focus_gadget = nullptr;
  d->aspect_popup = false;
  d->built = false;
}

// Measures a text in the dialog font on the owner's draw target, because the dialog has no open
// window yet. The push and pop have to stay paired; a nonzero outset code adds a frame's room
// around the text.
int32_t text_pixels(WindowRecord* parent, uint32_t id, uint32_t outset_code) {
  const char* text = message_text_or_empty(id);
  DrawStackEntry entry;
  draw_push(&entry, &parent->target);
  draw_set_font(0x20 | (THEME_LOOK_DIALOG & 0x10));
  Rect r{};
  text_extent(text, uint32_t(std::strlen(text)), &r);
  draw_pop();
  if (outset_code) theme_rect_outset(outset_code, &r);
  return r.x2 - r.x1;
}

// One height for all rows, that of the tallest attached gadget but at least 12 pixels. It needs
// built gadgets: with none attached the answer is just 12.
int32_t row_height(const PlaybackOverrideDialog* d) {
  int32_t rh = 12;
  for (GadgetRecord* g = d->window.gadgets; g; g = g->next) rh = std::max(rh, g->box.min_height);
  return rh;
}

// The height that holds every row: eleven rows and the buttons.
int32_t rows_height(const PlaybackOverrideDialog* d) { return 11 * (row_height(d) + kMargin) + row_height(d) + 2 * kMargin; }

// Chooses the window's rectangle from the remembered placement, else from the text sizes around an
// open owner, else from the display alone.
void placement_set(PlaybackOverrideDialog* d, WindowRecord* owner) {
  DisplayGeometry g{};
  display_geometry_get(&g);
  WindowPlacement* p = window_placement_get(kOverridePlacementKey);
  int32_t width, height, x, y;
  const bool owner_open = owner && (owner->flags & WINDOW_OPEN);
  // The remembered position is relative to the owner if that is open. A dialog closed 40 pixels
  // right of its owner reopens 40 pixels right of it, wherever the owner has moved to.
  if (p && p->width > 0) {
    width = p->width;
    height = p->height;
    x = p->x + (owner_open ? owner->x : 0);
    y = p->y + (owner_open ? owner->y : 0);
  } else if (owner_open) {
    // Three widths are gathered: small for the labels that share a row in pairs, middle for the
    // rate label as well, and wide for the check box texts too.
    int32_t small = text_pixels(owner, kTextCloseId, 0x2E0);
    for (uint32_t id : {kTextWidth, kTextHeight, kTextFirst, kTextLast}) small = std::max(small, text_pixels(owner, id, 0));
    const int32_t middle = std::max(small, text_pixels(owner, kTextRate, 0));
    int32_t wide = middle;
    for (uint32_t id : {kTextInterval, kTextSpeed, kTextAspect, kTextResolution}) wide = std::max(wide, text_pixels(owner, id, 0));
    // Room for four short columns, two middle ones, or the longest box text and two thirds more,
    // then a quarter on top. With small 40, middle 50 and wide 90 that is max(160, 100, 150) =
    // 160, and 200 in the end.
    width = std::max({4 * small, 2 * middle, 5 * wide / 3});
    width += width / 4;
    if (g.width > 0) width = std::min(width, g.width / 2);
    DrawStackEntry entry;
    draw_push(&entry, &owner->target);
    Rect r{};
    // These two letters reach above and below the line, so the extent covers a full line's height.
    text_extent("Ag", 2, &r);
    draw_pop();
    height = 13 * std::max(r.y2 - r.y1, 8);
    if (g.height > 0) height = std::min(height, g.height);
    // Comes after the limit by the display so that the rows have the last word here; the clamp at
    // the end still keeps the window on the display.
    height = std::max(height, rows_height(d));
    x = owner->x + (owner->width - width) / 2;
    y = owner->y + (owner->height - height) / 2;
  } else {
    width = g.width / 4;
    height = std::max(g.height / 4, rows_height(d));
    x = (g.width - width) / 2;
    y = (g.height - height) / 2;
  }
  // Skipped when the display's size is not known. The size is clamped before the position, as
  // otherwise g.width - width could be negative and give std::clamp an upper bound below its lower
  // one.
  if (g.width > 0) {
    width = std::clamp(width, 20, g.width);
    height = std::clamp(height, 20, g.height);
    x = std::clamp(x, 0, g.width - width);
    y = std::clamp(y, 0, g.height - height);
  }
  d->window.x = x;
  d->window.y = y;
  d->window.width = width;
  d->window.height = height;
}

// Links the dialog to its scene, x-sheet and movie. The watchers are members of the dialog, so
// they must be unlinked before its record goes away.
void watchers_add(PlaybackOverrideDialog* d) {
  if (d->watching) return;
  d->watching = true;
  // Adding a watcher clears its callbacks; they are set after.
  d->scene_watcher = SceneWatcher{};
  scene_watcher_add(&d->scene_watcher, d->xsheet->scene);
  // The x-sheet pointer is of no use once its scene is gone, so the dialog closes with it.
  d->scene_watcher.destroy = [](SceneWatcher* w) {
    playback_override_teardown(static_cast<PlaybackOverrideDialog*>(w->user_data), 0);
  };
  d->scene_watcher.numbered_message = playback_override_scene_changed;
  d->scene_watcher.user_data = d;
  d->xsheet_watcher = XsheetWatcher{};
  xsheet_watcher_add(&d->xsheet_watcher, d->xsheet);
  d->xsheet_watcher.destroy = [](XsheetWatcher* w) {
    // The dialog is found by stepping back from the watcher's own address, so the watcher has to
    // remain a member of the dialog record and not a copy elsewhere.
    auto* dialog = reinterpret_cast<PlaybackOverrideDialog*>(reinterpret_cast<char*>(w) -
                                                             offsetof(PlaybackOverrideDialog, xsheet_watcher));
    playback_override_teardown(dialog, 0);
  };
  movie_watcher_init(&d->movie_watcher);
  d->movie_watcher.word = reinterpret_cast<uintptr_t>(d);
  d->movie_watcher.callback = playback_override_movie_changed;
  movie_watcher_add(&d->movie_watcher);
}

// The flag makes this a pair with watchers_add, and a call without watchers does nothing.
void watchers_remove(PlaybackOverrideDialog* d) {
  if (!d->watching) return;
  d->watching = false;
  list_unlink(&d->scene_watcher);
  list_unlink(&d->xsheet_watcher);
  movie_watcher_remove(&d->movie_watcher);
}

}  // namespace

// Opens the dialog on an x-sheet, or with rebuild set remakes the gadgets of one already open. A
// rebuild keeps the window, the values and the watchers, and ignores the other arguments.
Status playback_override_open(PlaybackOverrideDialog* d, XsheetRecord* xsheet, uint32_t cell,
                              WindowRecord* owner, int32_t rebuild) {
  if (!d) return STATUS_DENIED;
  if (rebuild) {
    if (!(d->window.flags & WINDOW_OPEN)) return STATUS_DENIED;
    gadgets_release(d);
    gadgets_build(d);
    shape_label_set(d);
    playback_override_layout(d);
    return STATUS_OK;
  }
  // Later code follows these pointers, the scene's in watchers_add for instance, so an x-sheet
  // without scene or movie is turned away here.
  if (!xsheet || !xsheet->scene || !xsheet->scene->movie) return STATUS_DENIED;
  d->xsheet = xsheet;
  window_init(&d->window);
  d->window.style = THEME_LOOK_DIALOG;
  d->window.owner = owner;
  d->window.handler = playback_override_handler;
  d->window.flags |= WINDOW_SIZE_MESSAGES;
  d->window.title = message_text_or_empty(kTextTitle);
  d->aspect_pending = 0;
  d->menu_choice = -1;
  d->watching = false;
  // Needed before gadgets_build, because box_make carries the present choice into the new value
  // record.
  d->interval_on.choice = d->speed_on.choice = d->aspect_on.choice = d->resolution_on.choice = 0;
  // The gadgets are measured before the window opens, so that a size of its own is never too
  // low for the rows.
  gadgets_build(d);
  placement_set(d, owner);
  timer_init(&d->aspect_timer, &d->window, nullptr, 512);
  window_add(&d->window);
  // On failure the gadgets and the window's place in the list are undone; the watchers have not
  // been added yet and need nothing.
  if (window_open(&d->window) != STATUS_OK) {
    gadgets_release(d);
    window_remove(&d->window);
    return STATUS_DENIED;
  }
  playback_override_refresh(d);
  // No redraw is asked for, as the layout on the next line draws all gadgets.
  playback_override_item_set(d, cell, 0);
  playback_override_layout(d);
  watchers_add(d);
  return STATUS_OK;
}

// Reloads boxes and fields from the x-sheet. Values are filled in for groups that are off as well,
// so the dimmed fields show what the format answers.
void playback_override_refresh(PlaybackOverrideDialog* d) {
  FrameFormat f{};
  const int32_t answer = xsheet_format_get(d->xsheet, &f);
  // The flags count only in a negative answer; any other means that nothing is overridden and all
  // boxes go off.
  const int32_t flags = answer < 0 ? answer & kFormatOverrideMask : 0;
  d->interval_on.choice = (flags & (kFormatIntervalFirst | kFormatIntervalSecond)) ? 1 : 0;
  d->speed_on.choice = (flags & kFormatSpeed) ? 1 : 0;
  d->aspect_on.choice = (flags & kFormatAspect) ? 1 : 0;
  d->resolution_on.choice = (flags & (kFormatWidth | kFormatHeight)) ? 1 : 0;
  d->first_value.magnitude = f.interval_first;
  d->last_value.magnitude = f.interval_second;
  // The text is left alone while the rate is the same, which spares its present form from being
  // rewritten at each refresh. An empty text is always filled.
  if (f.speed != d->rate_shown || !d->rate_text[0]) rate_text_set(d, f.speed);
  // Keeps the position within the slider: 32768 gives 32668, anything under 100 gives 0 instead of
  // wrapping, and anything above 65435 gives 65335.
  d->aspect_index.position = f.aspect < kAspectMin ? 0 : std::min(f.aspect, kAspectMax) - kAspectMin;
  d->width_value.magnitude = std::min(f.width, kSizeMax);
  d->height_value.magnitude = std::min(f.height, kSizeMax);
  gadgets_active(d);
  shape_label_set(d);
  redraw_all(d);
}

// Remembers the selected item for the item button and dims the button when the item has no picture
// header. The header is looked up again when the button is pressed, so the pointer found here is
// not kept.
void playback_override_item_set(PlaybackOverrideDialog* d, uint32_t cell, int32_t redraw) {
  d->current_cell = cell;
  uint32_t size = 0;
  active(&d->item_button.gadget, item_header(d, cell, &size) != nullptr);
  if (redraw && d->built && (d->window.flags & WINDOW_OPEN)) button_update(&d->item_button);
}

void playback_override_close_if_open(PlaybackOverrideDialog* d, int32_t mode) {
  if (d && (d->window.flags & WINDOW_OPEN)) playback_override_teardown(d, mode);
}

// Mode 0 closes the dialog for good. Any other mode releases just the gadgets and leaves window,
// values and watchers in place for a rebuild to follow.
void playback_override_teardown(PlaybackOverrideDialog* d, int32_t mode) {
  if (mode != 0) {
    gadgets_release(d);
    return;
  }
  // Stopped first, so that the timer does not outlast the window its messages go to.
  timer_stop(&d->aspect_timer);
  gadgets_release(d);
  if (WindowPlacement* p = window_placement_get(kOverridePlacementKey)) {
    WindowRecord* owner = d->window.owner;
    const bool owner_open = owner && (owner->flags & WINDOW_OPEN);
    p->width = d->window.width;
    p->height = d->window.height;
    // Stored relative to an open owner, the counterpart of the sum in placement_set; the two must
    // change together.
    p->x = d->window.x - (owner_open ? owner->x : 0);
    p->y = d->window.y - (owner_open ? owner->y : 0);
  }
  watchers_remove(d);
  window_remove(&d->window);
}

Status playback_override_scene_changed(SceneWatcher* watcher, int32_t number, void*, uint8_t tag,
                                       uint8_t subtag) {
  auto* d = static_cast<PlaybackOverrideDialog*>(watcher->user_data);
  // Other notices of the scene are let pass. The number does not select an x-sheet here: the
  // refresh reads the dialog's own one in any case.
  if (tag == 'A' && subtag == 6 && !(number & 0x40)) playback_override_refresh(d);
  return STATUS_OK;
}

void playback_override_movie_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code) {
  auto* d = reinterpret_cast<PlaybackOverrideDialog*>(watcher->word);
  if (code != kMovieSettingsChanged && code != kMovieScenesChanged) return;
  // A null movie is taken to concern every dialog; a named one has to be the movie of this
  // x-sheet's scene.
  if (movie && (!d->xsheet || !d->xsheet->scene || movie != d->xsheet->scene->movie)) return;
  playback_override_refresh(d);
}

// Places all gadgets for the window's present size and redraws them. It works from the sizes
// alone, so it can be run again after each resize or rebuild.
void playback_override_layout(PlaybackOverrideDialog* d) {
  if (!d->built) return;
  const int32_t W = d->window.width, H = d->window.height, m = kMargin;
  const int32_t rh = row_height(d);
  // The bottom row: "Help" and "OK." of one width.
  const int32_t bw = std::max(d->help_button.gadget.box.min_width, d->ok_button.gadget.box.min_width) + 2 * m;
  d->help_button.gadget.box.rect = {m, H - m - rh, m + bw, H - m};
  d->ok_button.gadget.box.rect = {W - m - bw, H - m - rh, W - m, H - m};
  // With rows 20 pixels high this is 11 * 24 + 20 + 8 = 292.
  const int32_t needed = rows_height(d);
  auto hide = [](GadgetRecord& g) { g.box.rect = {0, 0, 0, 0}; };
  // Too low for the rows: Help and OK share the whole window side by side and the others get empty
  // rectangles. These are set anew by the rows below as soon as the window is high enough again.
  if (H < needed) {
    d->help_button.gadget.box.rect = {m, m, W / 2 - m / 2, H - m};
    d->ok_button.gadget.box.rect = {W / 2 + m / 2, m, W - m, H - m};
    for (GadgetRecord* g = d->window.gadgets; g; g = g->next) {
      if (g != &d->help_button.gadget && g != &d->ok_button.gadget) hide(*g);
    }
    redraw_all(d);
    button_update(&d->help_button);
    button_update(&d->ok_button);
    dialog_redraw(&d->window);
    return;
  }
  // What is left over goes between the groups: a sixteenth above, a quarter before each of the
  // speed, aspect and resolution groups, an eighth before the button.
  const int32_t spare = H - needed;
  d->gap = spare;
  int32_t y = m + spare / 16;
  // Lays gadgets from left to right and moves y on by a row. A width of 0 means all that is left
  // up to the right margin, so it belongs at the end of a row.
  auto row = [&](std::initializer_list<std::pair<GadgetRecord*, int32_t>> parts) {
    int32_t x = m;
    for (const auto& [g, w] : parts) {
      const int32_t width = w > 0 ? w : W - m - x;
      g->box.rect = {x, y, x + width, y + rh};
      x += width + m;
    }
    y += rh + m;
  };
  // The width of one of two columns with a margin left, between and right. In a window 200 wide it
  // is 94; a label of 30 then leaves 60 for its field, the left column ends at 98 and the right
  // one starts at 102.
  const int32_t half = (W - 3 * m) / 2;
  auto label_w = [](LabelGadget& l) { return l.gadget.box.min_width + 2; };
  row({{&d->interval_box.gadget, 0}});
  row({{&d->first_label.gadget, label_w(d->first_label)},
       {&d->first_input.gadget, std::max(20, half - label_w(d->first_label) - m)},
       {&d->last_label.gadget, label_w(d->last_label)},
       {&d->last_input.gadget, 0}});
  y += spare / 4;
  row({{&d->speed_box.gadget, 0}});
  row({{&d->rate_label.gadget, label_w(d->rate_label)}, {&d->rate_input.gadget, 0}});
  y += spare / 4;
  row({{&d->aspect_box.gadget, 0}});
  row({{&d->shape_label.gadget, 0}});
  row({{&d->aspect_slider.gadget, 0}});
  y += spare / 4;
  row({{&d->resolution_box.gadget, 0}});
  row({{&d->width_label.gadget, label_w(d->width_label)},
       {&d->width_input.gadget, std::max(20, half - label_w(d->width_label) - m)},
       {&d->height_label.gadget, label_w(d->height_label)},
       {&d->height_input.gadget, 0}});
  y += spare / 8;
  row({{&d->item_button.gadget, 0}});
  redraw_all(d);
  button_update(&d->help_button);
  button_update(&d->ok_button);
  dialog_redraw(&d->window);
}

// Routes the window's messages. The idle and timer messages together carry out the throttled
// aspect writes that slider_changed sets going.
int playback_override_handler(MessageRecord* m) {
  PlaybackOverrideDialog* d = dialog_of(m->target);
  switch (m->code) {
    case MSG_KEY:
      key(d, m);
      return 0;
    case MESSAGE_RESIZED:
      playback_override_layout(d);
      return 0;
    // Comes after window_add_polled has asked for it, and makes the one write due.
    case MSG_IDLE:
      aspect_written(d);
      window_add(&d->window);
      return 0;
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      // A step ends the timer just as its end does, so each round lasts one interval. Moves noted
      // meanwhile then ask for a last idle write.
      timer_stop(&d->aspect_timer);
      if (d->aspect_pending) {
        d->aspect_pending = 0;
        window_add_polled(&d->window);
      }
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      playback_override_teardown(d, 0);
      return 0;
    case MSG_CHANGED:
      command(d, m);
      return 0;
    case MSG_REBUILD:
      // A rebuild comes in two messages: the one with MF_OFF releases the gadgets, the other
      // builds them again in the window that stayed open.
      if (m->flags & MF_OFF) playback_override_teardown(d, -1);
      else playback_override_open(d, d->xsheet, d->current_cell, d->window.owner, -1);
      return 0;
    default:
      return window_default_handler(m);
  }
}
