// The capture page of the Record variant: its gadgets, their first values, their rows under the
// canvas, and the hooks through which the timelapse panel and the capture pipeline reach it.
#include "windows/picture/record_panel.h"
#include "windows/picture/item_feedback.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "capture/capture_frame.h"
#include "capture/capture_services.h"
#include "capture/display_panels.h"
#include "capture/io_module.h"
#include "capture/capture_tables.h"
#include "capture/picture_panel.h"
#include "capture/picture_settings_chunk.h"
#include "compositor/display_settings.h"
#include "compositor/fx_module.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "gui/gadget_services.h"
#include "gui/message_routing.h"
#include "foundation/key_map.h"
#include "foundation/log.h"
#include "gui/graf_settings.h"
#include "windows/dialog_parts.h"
#include "windows/level/level_window.h"
#include "windows/level/timelapse_panel.h"
#include "windows/picture/canvas_refresh.h"
#include "gui/framebuffer_view.h"
#include "windows/picture/picture_layout.h"
#include "windows/picture/level_placement.h"
#include "windows/picture/paint_memory.h"
#include "windows/picture/peg_capture.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/top_bar.h"
#include "windows/information_notice.h"
#include "files/message_texts.h"
#include "windows/picture/picture_texts.h"

namespace {

constexpr uint8_t kOptionsCItemSource = 0x80;
const TextId kShapeEntries[] = {kTextPaintRect, kTextPaintEllipse, kTextPaintFree};
const TextId kDeinterlaceEntries[] = {kTextOff, kTextVdigiOddField, kTextVdigiEvenField, kTextVdigiBothFields};

// Fills a null-ended menu from its text numbers in the present language.
template <size_t N>
void entries_fetch(const char* (&entries)[N + 1], const TextId (&ids)[N]) {
  // The array sizes tie the two tables together: a list of N ids needs an array of N + 1 entries,
  // or the call does not compile. The three shape ids fill slots 0 to 2 and slot 3 takes the null
  // that ends the menu.
  for (size_t i = 0; i < N; ++i) entries[i] = message_text_shown(ids[i]);
  entries[N] = nullptr;
}

GadgetValue text_value(uint32_t code, const char* text) { return GadgetValue{code, 0, VALUE_TEXT_RAW, text}; }

// Makes the page's gadgets one after another. The order of the calls matters: put() appends to
// `placed`, and record_panel_place() fills its rows in that order. On a rebuild the helpers make
// the gadgets again but leave the choices in their values alone, so the user's settings outlive
// it.
struct Builder {
  PictureWindow* w;
  bool rebuild;
  void put(GadgetRecord* g) {
    RecordPanel& r = w->record;
    dialog_attach(&w->level->window, g);
    // `placed` must have room for each gadget put here, because placing, showing and unlinking all
    // walk this array. Enlarge it when the page gains gadgets.
    if (r.placed_count < int32_t(std::size(r.placed))) r.placed[r.placed_count++] = g;
  }
  // A list goes into the window with its scroll bars, which list_update places beside its rows.
  void list(ListGadget* l) {
    RecordPanel& r = w->record;
    dialog_list_attach(&w->level->window, l);
    if (r.placed_count < int32_t(std::size(r.placed))) r.placed[r.placed_count++] = &l->gadget;
  }
  void button(ButtonConstructor make, ButtonGadget* b, GadgetValue* v, uint32_t code, const char* text) {
    // A rebuild swaps just the text, which may have been fetched anew in another language; the
    // value's code and choice stay.
    if (!rebuild) *v = text_value(code, text);
    else v->source = text;
    make(b, v, &w->level->window);
    put(&b->gadget);
  }
  void menu(ButtonConstructor make, ButtonGadget* b, GadgetValue* v, uint32_t code, const char* const* entries,
            uint32_t choice) {
    // No source is set on a rebuild: the entry arrays belong to the RecordPanel and
    // capture_panel_build() refills them in place, so the pointer kept here already leads to the
    // new texts.
    if (!rebuild) *v = GadgetValue{code, choice, VALUE_ARRAY_RAW, entries};
    make(b, v, &w->level->window);
    put(&b->gadget);
  }
  void check(CheckBoxGadget* c, GadgetValue* v, uint32_t code, const char* text, uint32_t choice) {
    if (!rebuild) *v = GadgetValue{code, choice, VALUE_TEXT_RAW, text};
    else v->source = text;
    control_init(c, v, &w->level->window);
    put(&c->gadget);
  }
  void label(LabelGadget* l, GadgetValue* v, const char* text) {
    if (!rebuild) *v = text_value(0, text);
    else v->source = text;
    label_init(l, v, &w->level->window);
    put(&l->gadget);
  }
};

// The first build's capture values from the remembered settings.
void first_values(PictureWindow* w) {
  RecordPanel& r = w->record;
  LevelWindow* l = w->level;
  PictureWindowState* s = &w->state;
  r.crop_options = CaptureCropOptions{};
  // The panels are allocated once and kept when the page is released without closing; a later
  // first build then finds them here and initialises them again. record_panel_release() frees them
  // when the window closes.
  if (!r.panels) r.panels = static_cast<DisplayPanels*>(std::calloc(1, sizeof(DisplayPanels)));
  if (r.panels) {
    display_panels_init(r.panels, &l->window, kVariantRecord);
    r.panels->crop_handler = crop_panel_handler;
    crop_settings_exchange(&r.panels->crop, 1);
  }
  r.pivot = FbPoint{-1, -1};
  // The bottom peg bar is the default. It gives way to the remembered one further down when that
  // has a nonzero entry 0, 2 or 7; a memory with zeros in those three counts as not set.
  pegbar_init_bottom(&r.peg_placement);
  r.peg_aspect_seen = 0;
  r.accu_level_shown = 128;
  picture_settings_capture_restore(s);
  const double* pegs = paint_memory()->pegbar;
  if (pegs[0] != 0 || pegs[2] != 0 || pegs[7] != 0)
    r.peg_placement = Pegbar{pegs[0], pegs[1], pegs[2], pegs[3], Similarity{pegs[4], pegs[5], pegs[6], pegs[7]}};
  // This has to be settled before the gadgets are made, as the first state of the feedback check
  // box is read from this flag.
  if (picture_settings()->options_c & kOptionsCItemSource) s->flags |= kDisplayItemSource;
  if (w->top.checkerboard_value.choice & 1) s->flags |= 0x2000;
  // Set after the restore, so that a first build starts without accumulated frames and at weight
  // 128 whatever the restore put there.
  w->capture.average_count = 0;
  w->capture.blend_weight = 128;
  s->picture_width = 320;
  s->picture_height = 240;
  // The sign is held apart from the size: an advance of -3 becomes magnitude 3 with `negative` 1,
  // and 12000 is cut to 9999. An advance of 0 becomes 1 below, so that "Next" has a step to take.
  r.advance_value = NumberValue{kRecAdvance, uint32_t(std::min(std::abs(l->advance), 9999)), 9999,
                                l->advance < 0 ? 1u : 0u};
  if (r.advance_value.magnitude == 0) r.advance_value.magnitude = 1;
}

// The floors of 14 and 16 pixels keep a gadget with no minimum size of its own from getting an
// empty box, which record_panel_show() would take as hidden.
int32_t height_of(const GadgetRecord* g) { return std::max(g->box.min_height, 14); }
int32_t width_of(const GadgetRecord* g) { return std::max(g->box.min_width, 16); }

// Called back by the settings window kept in `record.files`. Null `values` means there is nothing
// to take over, and the canvas is merely asked to refresh.
void files_loaded(CaptureSettingsWindow* files, const CaptureSettingsValues* values) {
  // The cast from the state back to its window holds only while `state` is the first member of
  // PictureWindow. average_gadgets() relies on the same layout.
  auto* w = reinterpret_cast<PictureWindow*>(files->state);
  capture_gadgets_enable(files->state, 0);
  if (values) {
    // The sublayer lives in two places, the capture settings and the menu's choice; both are set
    // here so that the menu shows what a capture will use.
    w->capture.sublayer = files->sublayer;
    w->record.sublayer_value.choice = uint32_t(files->sublayer);
    if (w->record.sublayer.gadget.window) button_update(&w->record.sublayer);
    w->live.deinterlace_mode = files->deinterlace;
    // The keys read from the file show on the "Chroma key" toggle and an open dialog.
    if (values->found & kFoundChroma) chroma_key_settings_refresh(w);
    canvas_refresh(w, kRefreshParameters | kRefreshFrameSize);
  } else {
    canvas_refresh(w, kRefreshRequest);
  }
}

// Hooks of the timelapse panel.
PictureWindow* of(LevelWindow* l) { return picture_window_of(l); }

// Stands in for a press of a page gadget: it hands a zeroed MSG_CHANGED message with the code as
// its payload straight to the command hook. The command has run when this returns, and as the
// message's flags are zero it carries no mouse button or modifier.
void hook_press(LevelWindow* l, int32_t code) {
  PictureWindow* w = of(l);
  if (!w || !l->command_hook) return;
  MessageRecord m{};
  m.target = &l->window;
  m.code = MSG_CHANGED;
  payload_put_u32(&m, uint32_t(code), 0);
  l->command_hook(&m);
}

void hook_running(LevelWindow* l, int32_t on) {
  PictureWindow* w = of(l);
  // A pending capture keeps its running state, so the request is dropped. The choice can also be
  // 2, set while a scan-in runs; it is reduced to 0 or 1 before the comparison, so `on` must be
  // exactly 0 or 1.
  if (!w || (w->state.flags & kDisplayCapturePending) || int32_t(w->record.running_value.choice != 0) == on) return;
  // The value is changed before the press, because a press sent from here does not toggle the
  // check box itself and the command should find the new state.
  record_running_set(w, uint32_t(on));
  hook_press(l, kRecRunning);
}

// Eye 1 is the left one and any other number the right. Only the check box changes; unlike
// hook_running() this sends no command.
void hook_stereo(LevelWindow* l, int32_t eye, int32_t on) {
  PictureWindow* w = of(l);
  if (!w) return;
  CheckBoxGadget* box = eye == 1 ? &w->record.left : &w->record.right;
  GadgetValue* v = eye == 1 ? &w->record.left_value : &w->record.right_value;
  if (int32_t(v->choice & 1) == on) return;
  v->choice = uint32_t(on);
  if (box->gadget.window) control_update(box);
}

bool hook_eye_lit(LevelWindow* l, int32_t eye) {
  PictureWindow* w = of(l);
  return w && (eye == 1 ? w->live.left_lit : w->live.right_lit);
}

void hook_eye_select(LevelWindow* l, int32_t eye) {
  if (PictureWindow* w = of(l)) eye_capture_switch(w, eye);
}

void hook_pass_reset(LevelWindow* l) {
  PictureWindow* w = of(l);
  if (!w) return;
  // With the count at zero the next accumulated frame starts a new pass. The weight is worked out
  // after the count is cleared, and neither eye stays marked as taken.
  w->capture.average_count = 0;
  blend_weight_update(&w->state);
  w->live.left_lit = w->live.right_lit = false;
}

void hook_info(LevelWindow* l) { capture_info_update(l); }

void hook_button_size(LevelWindow* l, int32_t* width, int32_t* height) {
  PictureWindow* w = of(l);
  *width = w ? width_of(&w->record.timelapse.gadget) : 0;
  *height = w ? height_of(&w->record.timelapse.gadget) : 0;
}

// The service hands over a bare state, which may belong to a window showing another variant or one
// whose page is not built; both are left alone. A negative weight means "no new level": the level
// shown stays, but the gadgets are still brought up to date.
void average_gadgets(PictureWindowState* s, int32_t, int32_t weight) {
  auto* w = reinterpret_cast<PictureWindow*>(s);
  if (w->picture_window_variant != kVariantRecord || !w->record.built) return;
  if (weight >= 0) w->record.accu_level_shown = weight;
  record_accumulation_gadgets(w);
}

// The keyboard shortcuts the tips of the page's buttons show.
void shortcuts_set(RecordPanel& r) {
  // The names are keymap actions, resolved to numbers once per build. A gadget shows one action
  // even where the keys offer several: the sublayer menu names "layer_1" though the key handler
  // takes "layer_1" to "layer_8", and the slider names the increment but not the decrement.
  const struct {
    GadgetRecord* gadget;
    const char* action;
  } keys[] = {
      {&r.capture.gadget, "vdigi_capture"},
      {&r.next.gadget, "vdigi_next"},
      {&r.scan.gadget, "vdigi_scan"},
      {&r.accumulate.gadget, "vdigi_accu"},
      {&r.accu_clear.gadget, "vdigi_accu_clear"},
      {&r.get_left.gadget, "vdigi_left"},
      {&r.get_right.gadget, "vdigi_right"},
      {&r.timelapse.gadget, "vdigi_timelapse_window"},
      {&r.chroma.gadget, "vdigi_chromakey_window"},
      {&r.crop.gadget, "vdigi_crop_window"},
      {&r.paper_get.gadget, "vdigi_paper_get"},
      {&r.page.paper_clear.gadget, "vdigi_paper_clear"},
      {&r.page.mask_buttons[0].gadget, "invert"},
      {&r.page.mask_buttons[1].gadget, "clear"},
      {&r.sublayer.gadget, "layer_1"},
      {&r.page.slider.gadget, "vdigi_increment"},
  };
  for (const auto& k : keys) k.gadget->action = action_by_name(k.action);
}

// Redraws only when the look really changes and the gadget is in a window, so callers may repeat
// the same state freely, as record_accumulation_gadgets() does.
void enable(GadgetRecord* g, bool on) {
  const uint64_t before = g->flags;
  if (on) g->flags &= ~GADGET_INACTIVE_LOOK;
  else g->flags |= GADGET_INACTIVE_LOOK;
  if (g->flags != before && g->window) gadget_draw(g);
}

}  // namespace

void record_client_attach(PictureWindow* w) {
  RecordPanel& r = w->record;
  // An earlier client is detached first, so that its device gets the detach message before the
  // record is initialised again.
  record_client_detach(w);
  capture_devices_ready();
  const VdigiInfo* info = vdigi_client_init(&r.client, w);
  // With no device the client still gets a callback, so the polls have something to call. Its
  // device stays unset, and capture_start() refuses to store from such a client unless the level's
  // own items are the source.
  if (!info) r.client.message = capture_idle_callback;
  w->capture.device_tag = info ? Tag(info->tag) : kCaptureFeedbackTag;
  w->capture.input_count = r.client.highest_input;
  // The client waits for its first frame, so that the polls fetch one frame of the new device
  // also while "Running picture" is off: without it the canvas kept no picture and a capture
  // stored black.
  if (info) r.client.flags |= kClientFreshFrame;
  // Marked as attached even without a device: the state then points at a valid client, and a later
  // detach still clears that pointer.
  r.client_attached = true;
  w->state.capture_client = &r.client;
}

void record_client_detach(PictureWindow* w) {
  RecordPanel& r = w->record;
  // Makes a second call harmless, and lets record_client_attach() call this before there has been
  // any client.
  if (!r.client_attached) return;
  r.client_attached = false;
  // The callback has to run while `device` is still set; clearing it first would skip the detach
  // message.
  if (r.client.device && r.client.message) r.client.message(&r.client, kVdigiDetach);
  r.client.device = nullptr;
  // The pointer is cleared only if it still leads to this panel's client, so one set elsewhere
  // survives.
  if (w->state.capture_client == &r.client) w->state.capture_client = nullptr;
}

void record_notice_id(PictureWindow* w, uint32_t text_id) {
  if (w->record.messages) return;  // the earlier message is still open
  information_notice_id(text_id, &w->record.messages);
}

void record_running_set(PictureWindow* w, uint32_t value) {
  RecordPanel& r = w->record;
  // `live.running` is set before the early return, so it follows the value even when the check box
  // already shows it. The scan-in passes 2, which counts as running here as well.
  w->live.running = value != 0;
  if (r.running_value.choice == value) return;
  r.running_value.choice = value;
  if (r.built && r.running.gadget.window) control_update(&r.running);
}

void record_accumulation_gadgets(PictureWindow* w) {
  RecordPanel& r = w->record;
  if (!r.built) return;
  // The level gadgets make sense only while frames are accumulated. At a count of zero they look
  // inactive but keep their values.
  const bool on = w->capture.average_count != 0;
  enable(&r.accu_clear.gadget, on);
  enable(&r.accu_slider.gadget, on);
  enable(&r.accu_field.gadget, on);
  const uint32_t level = uint32_t(w->capture.blend_weight);
  // Slider and field show one level and are changed together, so comparing the slider is enough: a
  // weight going from 128 to 64 updates both, an unchanged one redraws neither.
  if (r.accu_slider_value.position != level) {
    r.accu_slider_value.position = level;
    r.accu_field_value.magnitude = level;
    if (r.accu_slider.gadget.window) scroller_update(&r.accu_slider);
    if (r.accu_field.gadget.window) input_update(&r.accu_field);
  }
}

// Makes the page's gadgets in the level window. A first build also attaches the device client,
// takes the remembered settings and starts the polls where frames are due; a rebuild makes the
// gadgets afresh around the values they already have. A level window without a picture window is
// left as it is and answers OK.
Status capture_panel_build(LevelWindow* l, int32_t rebuild) {
  PictureWindow* w = picture_window_of(l);
  if (!w) return STATUS_OK;
  RecordPanel& r = w->record;
  l->command_hook = picture_window_command;
  picture_labels_init();
  if (!rebuild) {
    // The time-lapse window's record stays with the window (its settings outlive the variant).
    if (!w->state.timelapse) w->state.timelapse = static_cast<TimelapsePanel*>(std::calloc(1, sizeof(TimelapsePanel)));
    record_client_attach(w);
    first_values(w);
    // The chroma mask's undo records have a key of their own beside the capture mask's.
    r.chroma_stored.key_offset = kChromaMaskKey;
    // The eyes start without accumulated frames, at the level of a single frame.
    for (EyeCapture& e : w->live.eyes) {
      e.count = 0;
      e.level = 128;
    }
    level_window_geometry(l, kGeometryChromaRestore);
  }
  // Without this a rebuild would append the gadgets behind the old entries, and the rows would be
  // laid out with each gadget listed twice.
  r.placed_count = 0;
  w->capture.page = &r.page;
  Builder b{w, rebuild != 0};
  if (rebuild) capture_input_first_entry(&w->state);
  if (!rebuild) {
    capture_input_list_build(&w->state);
    r.device_value = GadgetValue{kRecDevice, uint32_t(r.page.active_device), VALUE_ARRAY_RAW, r.page.devices};
    // The list and `page.selected` must name the same row. A remembered row of -1 counts as row 0
    // in both.
    r.parameters_value = GadgetValue{kRecParameters, uint32_t(std::max(w->capture_row, 0)), VALUE_ARRAY_RAW,
                                     picture_labels(kLabelsCapture)};
    r.page.selected = std::max(w->capture_row, 0);
    r.page.slider_value = RangeValue{kRecSlider, 0, 2, 1};
    r.page.choice_value = GadgetValue{kRecChoice, 0, VALUE_ARRAY_RAW, r.page.on_off_list};
  }
  // Fetched on a rebuild too, so that a change of language reaches the choices. The choice
  // gadget's value points at `on_off_list` itself, so refilling the array in place is enough.
  r.page.paper_list[0] = message_text_shown(kTextVdigiSetBlack), r.page.paper_list[1] = message_text_shown(kTextVdigiSetWhite);
  r.page.colour_list[0] = message_text_shown(kTextVdigiSetGrayscale), r.page.colour_list[1] = message_text_shown(kTextVdigiSetColor);
  r.page.on_off_list[0] = message_text_shown(kTextOff), r.page.on_off_list[1] = message_text_shown(kTextOn);
  entries_fetch(r.shape_entries, kShapeEntries);
  entries_fetch(r.deinterlace_entries, kDeinterlaceEntries);
  button_menu_init(&r.device, &r.device_value, &l->window);
  b.put(&r.device.gadget);
  capture_param_list_build(w, rebuild != 0);
  b.list(&r.parameter_list);
  slider_init(&r.page.slider, &r.page.slider_value, &l->window);
  // The alternate button on the slider opens the parameter's values.
  r.page.slider.scroll_flags |= SCROLL_CONTEXT_MENU;
  b.put(&r.page.slider.gadget);
  button_menu_init(&r.page.choice, &r.page.choice_value, &l->window);
  b.put(&r.page.choice.gadget);
  // From here on the call order is the order on screen: moving a line moves its gadget in the
  // rows.
  b.button(button_init, &r.reset_this, &r.reset_this_value, kRecResetThis, message_text_shown(kTextVdigiReset));
  b.button(button_danger_init, &r.reset_all, &r.reset_all_value, kRecResetAll, message_text_shown(kTextVdigiResetAll));
  b.button(button_file_init, &r.load_values, &r.load_value, kRecLoadValues, message_text_shown(kTextVdigiLoadConfig));
  b.button(button_file_init, &r.save_values, &r.save_value, kRecSaveValues, message_text_shown(kTextVdigiSaveConfig));
  // The info line is written before its label is made: the label places its text by the text's
  // extent when made, and an empty line would put the baseline at the label's top edge.
  if (!rebuild) capture_info_refresh(w, false);
  b.label(&r.info, &r.info_value, w->status_text);
  // The info line is kept in the internal form, as the side panel's status line: converted when drawn.
  r.info_value.source_kind = VALUE_TEXT;
  b.button(button_init, &r.scan, &r.scan_value, kRecScanIn, message_text_shown(kTextVdigiScan));
  b.button(button_init, &r.capture, &r.capture_value, kRecCapture, message_text_shown(kTextVdigiCapture));
  b.button(button_init, &r.next, &r.next_value, kRecNext, message_text_shown(kTextVdigiNext));
  b.label(&r.advance_label, &r.advance_label_value, message_text_shown(kTextXsAdvanceMode));
  input_init(&r.advance, &r.advance_value, &l->window);
  r.advance.input_flags |= INPUT_NUMERIC | INPUT_SIGNED;
  b.put(&r.advance.gadget);
  const uint8_t flag_byte = picture_settings()->options_c;
  // The options byte gives the first states, bit 4 for scanning at a capture and bit 1 for the
  // running picture: 0x12 turns both on. On a rebuild the argument is ignored and the box keeps
  // its present state.
  b.check(&r.scan_when, &r.scan_when_value, kRecScanWhen, message_text_shown(kTextVdigiScanExpo), (flag_byte >> 4) & 1);
  b.check(&r.running, &r.running_value, kRecRunning, message_text_shown(kTextVdigiRun), (flag_byte >> 1) & 1);
  // Read back from the check box and not from the options, so that after a rebuild the live state
  // matches the box the user sees.
  w->live.running = r.running_value.choice != 0;
  b.check(&r.feedback, &r.feedback_value, kRecFeedback, message_text_shown(kTextVdigiFeedback),
          (w->state.flags & kDisplayItemSource) ? 1 : 0);
  std::memset(r.rotate_entries, 0, sizeof r.rotate_entries);
  const char* const* rotations = picture_labels(kLabelsRotation);
  // Copying stops at the first null label, and the cleared array ends the menu there: six labels
  // leave slot 6 null.
  for (int32_t i = 0; i < 10 && rotations && rotations[i]; ++i) r.rotate_entries[i] = rotations[i];
  // The clamp keeps the first choice inside the ten entries copied above, so a stored rotation of
  // 12 shows as entry 9.
  b.menu(button_menu_init, &r.rotate, &r.rotate_value, kRecRotate, r.rotate_entries,
         uint32_t(std::clamp(w->capture.rotation, 0, 9)));
  b.button(button_init, &r.timelapse, &r.timelapse_value, kRecTimelapse, message_text_shown(kTextVdigiTimelapse));
  b.button(button_toggle_init, &r.chroma, &r.chroma_value, kRecChroma, message_text_shown(kTextVdigiChromakey));
  b.menu(button_menu_toggle_init, &r.deinterlace, &r.deinterlace_value, kRecDeinterlace, r.deinterlace_entries,
         uint32_t(std::clamp(w->live.deinterlace_mode, 0, 3)));
  std::memset(r.sublayer_entries, 0, sizeof r.sublayer_entries);
  const char* const* sublayers = picture_labels(kLabelsSublayers);
  // The menu's choice is the sublayer's number from 0 to 7, which the keys "layer_1" to "layer_8"
  // also set.
  for (int32_t i = 0; i < 8 && sublayers && sublayers[i]; ++i) r.sublayer_entries[i] = sublayers[i];
  b.menu(button_menu_init, &r.sublayer, &r.sublayer_value, kRecSublayer, r.sublayer_entries,
         uint32_t(std::clamp(w->capture.sublayer, 0, 7)));
  b.button(button_toggle_init, &r.paper_get, &r.paper_get_value, kRecPaperGet, message_text_shown(kTextVdigiPaperGet));
  b.button(button_init, &r.page.paper_clear, &r.paper_clear_value, kRecPaperClear, message_text_shown(kTextVdigiPaperClear));
  // The index in `mask_buttons` is fixed by use: 0 inverts, 1 clears, 2 saves. It does not give
  // the place on screen, where the shape menu stands between clear and save.
  b.button(button_init, &r.page.mask_buttons[0], &r.mask_values[0], kRecMaskInvert, message_text_shown(kTextVdigiClipInvert));
  b.button(button_init, &r.page.mask_buttons[1], &r.mask_values[1], kRecMaskClear, message_text_shown(kTextVdigiClipClear));
  b.menu(button_menu_init, &r.mask_shape, &r.mask_shape_value, kRecMaskShape, r.shape_entries, 0);
  b.button(button_file_init, &r.page.mask_buttons[2], &r.mask_values[2], kRecMaskSave, message_text_shown(kTextVdigiClipSave));
  r.page.mask_buttons_shown = true;
  b.button(button_file_init, &r.mask_load, &r.mask_load_value, kRecMaskLoad, message_text_shown(kTextVdigiClipLoad));
  b.button(button_toggle_init, &r.crop, &r.crop_value, kRecCrop, message_text_shown(kTextVdigiCrop));
  b.button(button_init, &r.accumulate, &r.accumulate_value, kRecAccumulate, message_text_shown(kTextVdigiAccu));
  b.button(button_init, &r.accu_clear, &r.accu_clear_value, kRecAccuClear, message_text_shown(kTextVdigiAccuClear));
  if (!rebuild) {
    // Both start at 128 of 255, the weight first_values() sets, so the first call of
    // record_accumulation_gadgets() finds nothing to correct.
    r.accu_slider_value = RangeValue{kRecAccuLevel, 128, 255, 1};
    r.accu_field_value = NumberValue{kRecAccuField, 128, 255, 0};
  }
  slider_init(&r.accu_slider, &r.accu_slider_value, &l->window);
  b.put(&r.accu_slider.gadget);
  if (!rebuild) {
    r.shadow_value = RangeValue{kRecShadowColumn, 0, 1, 1};
    r.shadow_x = 0;
  }
  slider_init(&r.shadow_slider, &r.shadow_value, &l->window);
  // Attached without put(), so the slider is not in `placed` and takes no part in the rows. It
  // starts hidden, record_shadow_slider_place() shows it, and record_panel_release() has to unlink
  // it separately.
  dialog_attach(&l->window, &r.shadow_slider.gadget);
  r.shadow_slider.gadget.flags &= ~(GADGET_ACTIVE | GADGET_VISIBLE);
  input_init(&r.accu_field, &r.accu_field_value, &l->window);
  r.accu_field.input_flags |= INPUT_NUMERIC;
  b.put(&r.accu_field.gadget);
  b.check(&r.left, &r.left_value, kRecLeft, message_text_shown(kTextVdigiLeft), 0);
  b.button(button_toggle_init, &r.get_left, &r.get_left_value, kRecGetLeft, message_text_shown(kTextVdigiGetLeft));
  b.check(&r.right, &r.right_value, kRecRight, message_text_shown(kTextVdigiRight), 0);
  b.button(button_toggle_init, &r.get_right, &r.get_right_value, kRecGetRight, message_text_shown(kTextVdigiGetRight));
  if (!rebuild) {
    // Loading and saving the capture values share this record. It starts with the present sublayer
    // and deinterlace mode, and files_loaded() takes both back from it after a load.
    r.files = CaptureSettingsWindow{&w->state, kSectionsChromaTimelapse | kSectionsCrop, uint8_t(w->capture.sublayer),
                                    uint8_t(w->live.deinterlace_mode), 0, 0, 0, 0, files_loaded};
  }
  shortcuts_set(r);
  // Must come before the calls below: record_accumulation_gadgets() returns at once while the page
  // does not count as built.
  r.built = true;
  record_crop_sync(w);
  capture_slider_update(&w->state, r.page.selected);
  capture_gadgets_enable(&w->state, 1);
  record_accumulation_gadgets(w);
  capture_info_update(l);
  if (!rebuild) {
    // A capture still marked as pending from an earlier stay in this variant must not fire at the
    // first poll of the new page.
    w->state.flags &= ~(kRecPictureChanged | kDisplayCapturePending);
    canvas_refresh(w, kRefreshParameters | kRefreshFrameSize | kRefreshRequest);
    capture_markers_update(w);
    // The polls are started only when a picture can come: from a running device with the running
    // picture on, or from the level's own items. In other cases the canvas has just the refresh
    // asked for above.
    if (((r.running_value.choice & 1) && w->state.capture_client &&
         !(w->state.capture_client->flags & kClientDeviceStopped)) ||
        (w->state.flags & kDisplayItemSource)) {
      w->state.flags = (w->state.flags | kDisplayRefreshDue) & ~kDisplayRedrawPending;
      level_window_poll_start(l);
    }
  }
  return STATUS_OK;
}

// Takes the page out of the level window. With `close` it also gives up what outlives a change of
// variant: the item frame and the panels. The capture client stays attached here;
// record_client_detach() is a separate step.
void record_panel_release(PictureWindow* w, bool close) {
  RecordPanel& r = w->record;
  if (close) item_frame_release(w);
  // Stands before the `built` test, so that the panels are freed on closing even if the page was
  // already released. The crop panel and the display settings lie inside this memory and must be
  // shut before it goes.
  if (close && r.panels) {
    crop_panel_close(&r.panels->crop_panel);
    if (r.panels->display.built) display_settings_release(&r.panels->display, 0);
    std::free(r.panels);
    r.panels = nullptr;
  }
  if (!r.built) return;
  // Cleared before the gadgets go, so that an update arriving during the release returns early and
  // does not touch a half-released gadget.
  r.built = false;
  WindowRecord* window = &w->level->window;
  // All gadgets leave the window's list before any is released below, so the window never holds a
  // gadget whose contents are gone. The list gadget's scroll bars are not in `placed` and need the
  // call that follows.
  for (int32_t i = r.placed_count - 1; i >= 0; --i) top_bar_unlink(window, r.placed[i]);
  top_bar_list_unlink(window, &r.parameter_list);
  button_release(&r.device);
  list_release(&r.parameter_list);
  // The page record stays after the release, so its pointer to the list is cleared lest a later
  // refresh of a row draw a released list.
  if (w->capture.page == &r.page) r.page.parameter_list = nullptr;
  scroller_release(&r.page.slider);
  button_release(&r.page.choice);
  for (ButtonGadget* g : {&r.reset_this, &r.reset_all, &r.load_values, &r.save_values, &r.scan, &r.capture,
                          &r.next, &r.rotate, &r.timelapse, &r.chroma, &r.deinterlace, &r.sublayer, &r.paper_get,
                          &r.page.paper_clear, &r.page.mask_buttons[0], &r.page.mask_buttons[1],
                          &r.page.mask_buttons[2], &r.mask_load, &r.mask_shape, &r.crop, &r.accumulate, &r.accu_clear,
                          &r.get_left, &r.get_right})
    button_release(g);
  for (CheckBoxGadget* c : {&r.scan_when, &r.running, &r.feedback, &r.left, &r.right}) control_release(c);
  label_release(&r.advance_label);
  label_release(&r.info);
  input_release(&r.advance);
  input_release(&r.accu_field);
  scroller_release(&r.accu_slider);
  top_bar_unlink(window, &r.shadow_slider.gadget);
  scroller_release(&r.shadow_slider);
  r.placed_count = 0;
  if (w->capture.page == &r.page) w->capture.page = nullptr;
  // An open file request would answer to a page that is gone. The loop after it ends only once
  // `messages` is null, so it counts on closing a message to clear or advance that pointer.
  if (r.request.selector) file_request_close(&r.request, 0);
  while (r.messages) message_window_close(r.messages, 0);
}

// Lays out the page and takes from `content` what it uses of the canvas's area, so the canvas must
// be placed afterwards, in what is left. It sets boxes and `shadow_row` only; record_panel_show()
// then activates and draws.
void record_panel_place(PictureWindow* w, Rect* content, const Rect& pane) {
  RecordPanel& r = w->record;
  if (!r.built) return;
  const int32_t gap = std::max(w->level->gap, 2);
  struct Place {
    int32_t x, row, w, h;
  };
  constexpr size_t kMax = sizeof(RecordPanel::placed) / sizeof(GadgetRecord*);
  Place places[kMax];
  // One slot per gadget is enough for the rows, since a new row opens only after the row before
  // has taken at least one gadget.
  int32_t row_tops[kMax] = {};
  int32_t row_heights[kMax] = {};
  // Rows fill from the left; a gadget that does not fit opens the next row. The parameter list
  // shows `list_rows` rows at a time. Answers the height of the rows with their gaps.
  auto flow = [&](int32_t list_rows, int32_t width) {
    int32_t rows_height = 0, row_height = 0, x = 0, row_count = 0;
    for (int32_t i = 0; i < r.placed_count; ++i) {
      GadgetRecord* g = r.placed[i];
      // Some gadgets take a share of the width instead of their own minimum: at a width of 900 the
      // info line gets at least 300, each slider 180 and the parameter list 225. The limit below
      // then keeps even a wide one inside a narrow window.
      int32_t gw = g == &r.info.gadget ? std::max({width / 3, 60, g->box.min_width}) : width_of(g);
      if (g == &r.page.slider.gadget || g == &r.accu_slider.gadget) gw = std::max(width / 5, 60);
      if (g == &r.parameter_list.gadget) gw = std::max(width / 4, 160);
      gw = std::min(gw, std::max(width - 2 * gap, 1));
      const int32_t gh = g == &r.parameter_list.gadget
                             ? list_rows * std::max(r.parameter_list.row_height, 12) + 4
                             : height_of(g);
      // With a width of 400 and a gap of 4, gadgets of 100 start at x 0, 104 and 208; the fourth
      // would need 312 + 100 + 4 = 416 and opens a new row. The test for x > 0 lets a gadget that
      // is too wide stay alone in its row instead of leaving an empty one.
      if (x > 0 && x + gw + gap > width) {
        rows_height += row_height + gap;
        x = 0;
        row_height = 0;
        ++row_count;
      }
      row_tops[row_count] = rows_height;
      places[i] = Place{x + gap, row_count, gw, gh};
      x += gw + gap;
      row_height = std::max(row_height, gh);
      // The height grows while the row fills, so it is final only when flow() has returned. That
      // is why labels are stretched to it later, when the boxes are set.
      row_heights[row_count] = row_height;
    }
    // The last row has not been added to the sum yet. The two gaps are the margins above and below
    // the page.
    return rows_height + row_height + 2 * gap;
  };
  // The page goes into the region below the canvas that the level window keeps for it, with a
  // parameter list of six rows, or fewer (down to three) where the region is lower than that;
  // without such a region, or when it is too low even so, the page takes the bottom of the
  // canvas's area, at most half of it. In the region the page spans the window's left part
  // beneath the exposure-sheet pane too.
  const int32_t pane_height = pane.x2 > pane.x1 ? pane.y2 - pane.y1 : 0;
  int32_t list_rows = 6;
  int32_t rows_height = 0;
  if (pane_height > 0) {
    rows_height = flow(list_rows, pane.x2 - pane.x1);
    while (rows_height > pane_height && list_rows > 3) rows_height = flow(--list_rows, pane.x2 - pane.x1);
  }
  const bool in_pane = pane_height > 0 && rows_height <= pane_height;
  // The loop above may have left the list at three rows and the places measured for the pane's
  // width, so both are worked out again for the canvas's width.
  if (!in_pane) rows_height = flow(list_rows = 6, content->x2 - content->x1);
  if (!in_pane && rows_height > (content->y2 - content->y1) / 2) rows_height = 0;  // too small: no page
  const int32_t left = in_pane ? pane.x1 : content->x1;
  r.rows_height = rows_height;
  // The page is set against the bottom edge: the extra gap leaves one margin above the first row
  // and one below the last.
  const int32_t top = (in_pane ? pane.y2 : content->y2) - rows_height + gap;
  for (int32_t i = 0; i < r.placed_count; ++i) {
    GadgetRecord* g = r.placed[i];
    if (!rows_height) {
      // An empty box is the sign for "not shown": record_panel_show() activates a gadget only when
      // its box has a width.
      g->box.rect = Rect{0, 0, 0, 0};
      continue;
    }
    const Place& p = places[i];
    const int32_t y = top + row_tops[p.row];
    // A label takes its row's height, so its text is not cut by the row below.
    const bool label = g == &r.info.gadget || g == &r.advance_label.gadget;
    const int32_t h = label ? row_heights[p.row] : p.h;
    g->box.rect = Rect{left + p.x, y, left + p.x + p.w, y + h};
  }
  // Only a page placed on the canvas's area takes height from it; in the pane below, the canvas
  // keeps its full size.
  if (!in_pane) content->y2 -= rows_height;
  // The shadow mask's slider takes a row of its own above the page.
  r.shadow_row = Rect{};
  if (w->capture.parameters.values[kCapShadowMask] && rows_height) {
    const int32_t h = height_of(&r.shadow_slider.gadget);
    // The row is taken only when more than twice its height is left. A slider 14 high needs at
    // least 29 pixels of canvas, and then takes 14 and the gap.
    if (content->y2 - content->y1 > 2 * h) {
      r.shadow_row = Rect{content->x1, content->y2 - h, content->x2, content->y2};
      content->y2 -= h + gap;
    }
  }
}

// Needs the row set by record_panel_place() and the canvas view in its final place, because the
// slider is lined up with the picture drawn there.
void record_shadow_slider_place(PictureWindow* w) {
  RecordPanel& r = w->record;
  if (!r.built) return;
  GadgetRecord& g = r.shadow_slider.gadget;
  if (r.shadow_row.y2 <= r.shadow_row.y1) {
    g.flags &= ~(GADGET_ACTIVE | GADGET_VISIBLE);
    g.box.rect = Rect{};
    return;
  }
  const Rect inner = view_picture_rect(&w->canvas_view);
  // The slider spans the picture's own width and not the whole row, so that its ends stand under
  // the first and last visible columns. It is at least one pixel wide.
  const Rect rect{inner.x1, r.shadow_row.y1, std::max(inner.x2, inner.x1 + 1), r.shadow_row.y2};
  const int32_t visible = std::max(w->state.view_visible.x2 - w->state.view_visible.x1, 1);
  RangeValue& v = r.shadow_value;
  // Compared before the box is overwritten. If the slider is active with the same place and range,
  // the update is skipped, and its position stays as the user left it.
  const bool placed = (g.flags & GADGET_ACTIVE) && g.box.rect.x1 == rect.x1 && g.box.rect.x2 == rect.x2 &&
                      g.box.rect.y1 == rect.y1 && int32_t(v.total) == visible;
  g.box.rect = rect;
  g.flags |= GADGET_ACTIVE | GADGET_VISIBLE;
  if (placed) return;
  // Keeps the slider at the same share of the picture when the visible width changes: position 80
  // of 320 becomes 160 of 640. The product is taken in 64 bits so that it cannot overflow, and a
  // range of 0 starts at the left edge.
  v.position = v.total ? uint32_t(int64_t(v.position) * visible / int64_t(v.total)) : 0;
  v.total = uint32_t(visible);
  // The column kept for the shadow mask has to follow the rescaled position, or the two would
  // disagree after a zoom.
  r.shadow_x = int32_t(v.position);
  scroller_update(&r.shadow_slider);
}

void record_panel_show(PictureWindow* w, bool on) {
  RecordPanel& r = w->record;
  if (!r.built) return;
  // Reads the boxes, so the page must have been placed before. The flags are all set first and the
  // drawing follows, which skips gadgets without a box.
  for (int32_t i = 0; i < r.placed_count; ++i) {
    GadgetRecord* g = r.placed[i];
    if (on && g->box.rect.x2 > g->box.rect.x1) g->flags |= GADGET_ACTIVE;
    else g->flags &= ~GADGET_ACTIVE;
  }
  // The list places its scroll bars, or takes them away with it when it is hidden.
  list_update(&r.parameter_list);
  // Hiding draws nothing here; the gadgets are just made inactive.
  if (!on) return;
  for (ButtonGadget* g : {&r.device, &r.page.choice, &r.reset_this, &r.reset_all, &r.load_values,
                          &r.save_values, &r.scan, &r.capture, &r.next, &r.rotate, &r.timelapse, &r.chroma,
                          &r.deinterlace, &r.sublayer, &r.paper_get, &r.page.paper_clear, &r.page.mask_buttons[0],
                          &r.page.mask_buttons[1], &r.page.mask_buttons[2], &r.mask_load, &r.mask_shape, &r.crop,
                          &r.accumulate, &r.accu_clear, &r.get_left, &r.get_right})
    if (g->gadget.flags & GADGET_ACTIVE) button_update(g);
  for (CheckBoxGadget* c : {&r.scan_when, &r.running, &r.feedback, &r.left, &r.right})
    if (c->gadget.flags & GADGET_ACTIVE) control_update(c);
  for (InputGadget* i : {&r.advance, &r.accu_field})
    if (i->gadget.flags & GADGET_ACTIVE) input_update(i);
  for (ScrollerGadget* s : {&r.page.slider, &r.accu_slider})
    if (s->gadget.flags & GADGET_ACTIVE) scroller_update(s);
  for (LabelGadget* l : {&r.advance_label, &r.info})
    if (l->gadget.flags & GADGET_ACTIVE) gadget_draw(&l->gadget);
}

void record_hooks_install() {
  // The tables are shared and not bound to a window. Most of the hooks look up the picture window
  // from the level window they are given, and where there is none they do nothing or answer false
  // or zero.
  TimelapsePictureHooks* t = timelapse_picture_hooks();
  t->press = hook_press;
  t->running_picture = hook_running;
  t->stereo_toggle = hook_stereo;
  t->eye_lit = hook_eye_lit;
  t->eye_select = hook_eye_select;
  t->pass_reset = hook_pass_reset;
  t->info_line_update = hook_info;
  t->button_size = hook_button_size;
  // This one is a service of the capture code and receives a picture state instead of a level
  // window, so it has to check the variant itself.
  capture_services()->average_gadgets_update = average_gadgets;
}
