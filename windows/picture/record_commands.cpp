// What the capture page's gadgets do: the parameter menu, slider and choice, the resets, the
// settings and mask files, the switches, rotation, sublayer, paper, mask, accumulation and eye
// controls, and the windows opened from the page.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "capture/capture_frame.h"
#include "image/image_descriptor.h"
#include "scene/movie_watchers.h"
#include "image/preferred_devices.h"
#include "capture/io_module.h"
#include "capture/capture_page.h"
#include "capture/capture_tables.h"
#include "capture/data_file_requests.h"
#include "capture/display_panels.h"
#include "compositor/display_settings.h"
#include "scene/bitmask_storing.h"
#include "foundation/key_map.h"
#include "foundation/number_text.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "windows/picture/capture_into_level.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "image/bitmask.h"
#include "windows/selector/file_selector_window.h"
#include "windows/level/level_window.h"
#include "windows/level/timelapse_panel.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/live_video.h"
#include "windows/picture/peg_capture.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/record_panel.h"
#include "windows/picture/value_popup.h"

namespace {

// While a capture waits, restart leaves the device and the poll alone and device_choose puts its
// menu back instead of switching. The crop functions further down test the same flag directly.
bool pending(const PictureWindow* w) { return w->state.flags & kDisplayCapturePending; }

// The preferred digitizer's name that no digitizer has: "Not selected".
constexpr const char* kNoDigitizerName = "unselected";

// "Get" and "Accumulate" take the raw live frame: the frame on the canvas, before the capture
// adjustments, as a capture takes it. The capture state holds it only for the call, since the
// canvas is made again at another size or released with the Record variant.
Status with_live_frame(PictureWindow* w, Status (*take)(PictureWindowState* state)) {
  CaptureState& c = w->capture;
  c.live_frame = w->state.canvas_map.buffer;
  c.live_width = w->state.canvas_width;
  c.live_height = w->state.canvas_height;
  const Status status = take(&w->state);
  // Just the pointer is withdrawn; live_width and live_height keep the last canvas size, so they
  // mean something only while live_frame is set.
  c.live_frame = nullptr;
  return status;
}

// The restart rule: a running device is restarted for a fresh frame (unless a capture waits);
// a stopped one only when the items feed the capture.
void restart(PictureWindow* w) {
  VdigiClient* c = w->state.capture_client;
  const bool item_source = w->state.flags & kDisplayItemSource;
  if (pending(w)) return;
  // With items off, a running client is flagged for restart and polling starts; with items on,
  // polling starts without the restart flag. A missing client counts as stopped, and then polling
  // starts only when items feed the capture.
  if (c && !(c->flags & kClientDeviceStopped)) {
    if (!item_source) c->flags |= kClientRestart;
  } else if (!item_source) {
    return;
  }
  w->state.flags &= ~kDisplayRedrawPending;
  level_window_poll_start(w->level);
}

// One request record serves loading and saving of both the settings and the mask. The done
// callback tells them apart, so everything that differs between them has to be set again on each
// call.
void request_open(PictureWindow* w, FileRequestDone done, bool save) {
  RecordPanel& r = w->record;
  // A selector still open from an earlier command works on this same record, so it is closed
  // before the fields below are overwritten.
  if (r.request.selector) file_request_close(&r.request, 0);
  vdigi_file_location(&r.request, 0);
  r.request.data = &r.files;
  r.request.kind = 3;
  if (save) r.request.flags |= kRequestSave;
  else r.request.flags &= ~kRequestSave;
  r.request.done = done;
  r.request.parent = &w->level->window;
  // The sublayer and deinterlace mode are copied when the request opens; a later change on the
  // page does not reach r.files until the next request.
  r.files.sublayer = uint8_t(w->capture.sublayer);
  r.files.deinterlace = uint8_t(w->live.deinterlace_mode);
  file_select(&r.request, 0);
}

SceneRecord* scene_of(PictureWindow* w) { return w->level->scene; }


// The five rows of the device's parameters 0 .. 16 kept in the current half of its set, or
// taken from it, each held to its limit.
void parameters_exchange(PictureWindow* w, bool keep) {
  CaptureState& c = w->capture;
  // The set is found by the device tag of the capture state at the moment of the call. Storing
  // therefore has to come before a change of device and loading after it. Half 1 is exchanged
  // here; half 0 is written by the save command.
  CaptureParameterSet* set = capture_parameter_set_lookup(&c.memory, capture_device_tag(&c));
  for (int32_t i = 0; i < kCaptureRememberedCount; ++i) {
    if (keep) {
      set->banks[1][i] = uint32_t(c.parameters.values[i]);
    } else {
      const int32_t limit = capture_parameter_maximum(i, c.input_count);
      // The comparison is unsigned, so a stored value that would be negative as an int counts as
      // very large and becomes the limit: with a limit of 255, 0xFFFFFFFF loads as 255. A negative
      // limit is taken as 0.
      c.parameters.values[i] = int32_t(std::min<uint32_t>(set->banks[1][i], uint32_t(std::max(limit, 0))));
    }
  }
}

// The key contexts of the crop window: its own keys, then the edit keys of "select all".
constexpr uint32_t kCropKeyContext = 0x4000400, kCropEditContext = 0x10500;

// The order matches the check boxes of the crop panel, since record_crop_sync pairs box i with bit
// i. Entry 2 is the "Crop enabled" box that crop_reset and the key handler address by number.
constexpr uint32_t kCropBits[5] = {kDisplayKeepAspect, kDisplayNoStandalone, kDisplayCropEnabled, kDisplayActiveCrop,
                                   kDisplayManualCrop};

// Gives null as soon as one link from panel to owner to level is missing; crop_panel_handler then
// leaves the message to the default handler.
PictureWindow* crop_window_of(CropToContentPanel* p) {
  if (!p || !p->owner || !p->owner->level) return nullptr;
  return picture_window_of(reinterpret_cast<LevelWindow*>(p->owner->level));
}

// The digitizer menu: the chosen digitizer becomes the preferred one ("Not selected": none fits),
// the devices are probed again and every level window is told, this one included, so that each
// attaches its client anew.
void device_choose(PictureWindow* w) {
  RecordPanel& r = w->record;
  const int32_t index = int32_t(r.device_value.choice);
  if (pending(w)) {
    // The click has already changed the menu's value. While a capture waits, the list is built
    // again and the menu is put back on the active device, with a negative index shown as entry 0.
    capture_input_list_build(&w->state);
    const uint32_t active = uint32_t(std::max(r.page.active_device, 0));
    if (r.device_value.choice != active) {
      r.device_value.choice = active;
      if (r.device.gadget.window) button_update(&r.device);
    }
    return;
  }
  // Entry 0 is the "Not selected" row and not a device, so valid devices run from 1 to
  // device_count - 1. Any other index takes the name that matches none.
  const char* name = index > 0 && index < r.page.device_count ? r.page.devices[index] : kNoDigitizerName;
  if (!preferred_capture_device(name, 1)) return;
  vdigi_default_clear();
  capture_devices_reprobe(1);
  // If a client cannot be set up with the chosen device, the preference is reset and the devices
  // are probed once more before the windows are told.
  if (index > 0 && !vdigi_client_init(nullptr, nullptr)) {
    preferred_capture_device(nullptr, 1);
    capture_devices_reprobe(0);
  }
  SceneRecord* scene = w->level->scene;
  movie_notify(scene ? scene->movie : nullptr, kMovieDeviceChanged);
}

}  // namespace

// Serves two events: the feedback box (reattach false) and a changed device (reattach true). Both
// store the parameters of the old source, switch over, then load those of the new one; only the
// second attaches the client anew and measures the frame rate again.
void record_device_exchange(PictureWindow* w, bool reattach) {
  RecordPanel& r = w->record;
  CaptureState& c = w->capture;
  LevelWindow* l = w->level;
  // Must precede every change below: the set is looked up from the capture state, and once that
  // describes the new source the old values would be stored under the wrong set.
  parameters_exchange(w, true);
  for (ButtonGadget* b : {&r.capture, &r.next}) {
    if (!(b->gadget.flags & GADGET_INACTIVE_LOOK)) continue;
    b->gadget.flags &= ~GADGET_INACTIVE_LOOK;
    if (b->gadget.window && (b->gadget.flags & GADGET_ACTIVE)) button_update(b);
  }
  if (MessageRequest* progress = w->progress_window) message_window_close(progress, 0);
  if (reattach) {
    // A new device starts with item feedback off. The choice is set to 0 here so that the test of
    // feedback_value further down takes the live branch as well.
    if (w->state.flags & kDisplayItemSource) {
      r.feedback_value.choice = 0;
      if (r.feedback.gadget.window) control_update(&r.feedback);
      w->state.flags &= ~kDisplayItemSource;
      c.feedback = 0;
      capture_gadgets_enable(&w->state, 0);
      level_window_selection_reset(l);
    }
    // Read before record_client_attach, which may replace the client. The comparison after it
    // decides whether the window needs a new layout or merely a redrawn device menu.
    const bool was_stopped = !w->state.capture_client || (w->state.capture_client->flags & kClientDeviceStopped);
    record_client_attach(w);
    capture_input_list_build(&w->state);
    r.device_value.choice = uint32_t(std::max(r.page.active_device, 0));
    // The frame rate is measured anew for the new device.
    w->live.rate = FrameRate{0, int32_t(0x80000000u), 0, -1, 0};
    const bool stopped = (r.client.flags & kClientDeviceStopped) != 0;
    if (stopped != was_stopped) level_window_layout(l);
    else if (r.device.gadget.window && (r.device.gadget.flags & GADGET_ACTIVE)) button_update(&r.device);
  }
  VdigiClient* client = w->state.capture_client;
  if (client) client->flags &= ~0x10u;
  if (r.feedback_value.choice & 1) {
    w->state.flags |= kDisplayItemSource;
    l->flags |= kLevelStripSelects;
  } else {
    w->state.flags &= ~kDisplayItemSource;
    level_window_selection_reset(l);
    if (client) client->flags |= kVdigiRecompute;
    // Polling resumes only if there is a client, its device is running and the "running" box is
    // on; otherwise the page waits for one of those to change.
    if (client && !(client->flags & kClientDeviceStopped) && (r.running_value.choice & 1))
      level_window_poll_start(l);
  }
  c.feedback = (r.feedback_value.choice & 1) ? 1 : 0;
  // The reattach path has already done its enabling and layout above. For the feedback box the
  // gadgets are enabled here, after c.feedback is set, and the layout is redone if no device is
  // running.
  if (!reattach) {
    capture_gadgets_enable(&w->state, 0);
    if (!client || (client->flags & kClientDeviceStopped)) level_window_layout(l);
  }
  // Loads only now that the client and c.feedback are settled. The list, the slider and the colour
  // flag below all read the loaded values, so they have to follow.
  parameters_exchange(w, false);
  capture_param_list_redraw(w);
  capture_slider_update(&w->state, r.page.selected);
  if (client) {
    if (c.parameters.values[kCapColourMode]) client->flags |= kVdigiColour;
    else client->flags &= ~kVdigiColour;
  }
  record_refresh_close(w, kRefreshParameters | kRefreshFrameSize);
}

void record_row_refresh(PictureWindow* w, int32_t row) {
  // The range tests depend on the numbering of the rows and on their order here: a row up to
  // kCapTransparency is caught first, so the next test covers just those after it up to
  // kCapFieldAspect.
  if (row <= kCapTransparency || row == kCapNegative) {
    canvas_refresh(w, kRefreshParameters);
  } else if (row <= kCapFieldAspect) {
    canvas_refresh(w, kRefreshFrameSize);
  } else if (row == kCapWhitePaper) {
    canvas_refresh(w, (w->state.flags & kDisplayItemSource) ? kRefreshParameters | kRefreshFrameSize
                                                            : kRefreshParameters);
  } else if (row == kCapColourMode) {
    // The client's colour flag is brought in line before the tables are built and the device
    // restarted, so that the fresh frame is taken in the new mode. Without a client only the
    // tables and the restart rule apply.
    if (VdigiClient* c = w->state.capture_client) {
      if (w->capture.parameters.values[row]) c->flags |= kVdigiColour;
      else c->flags &= ~kVdigiColour;
    }
    capture_tables_build(&w->state);
    restart(w);
  } else if (row == kCapMirrorX || row == kCapMirrorY || row == kCapAverage) {
    // The peg region was drawn on the frame unmirrored.
    if (row != kCapAverage) bitmask_free(&w->capture.peg_mask);
    record_refresh_close(w, kRefreshFrameSize);
  } else if (row == kCapShadowMask) {
    // The shadow mask's slider comes or goes under the canvas.
    level_window_layout(w->level);
    canvas_refresh(w, kRefreshRequest);
  } else {
    canvas_refresh(w, kRefreshRequest);
  }
}

bool crop_border_parse(const char* text, int32_t* border) {
  uint32_t fixed = 0;  // 24.8
  // Text without a digit, or text the conversion rejects, returns false and leaves *border alone,
  // so a caller can pass in the old value and keep it.
  if (!text || !std::strpbrk(text, "0123456789") || text_to_fixed(text, &fixed) != STATUS_OK) return false;
  // With a percent sign the whole part is taken: "12%" is 3072 in 24.8 and gives 12. Without one
  // the number is a fraction, rounded to percent: "0.12" is about 31, and (31 * 100 + 128) >> 8
  // gives 12. "1" gives 100 and is cut to 63. The 64-bit product keeps large input from
  // overflowing.
  const int64_t value = std::strchr(text, '%') ? int64_t(fixed >> 8) : (int64_t(fixed) * 100 + 128) >> 8;
  *border = int32_t(std::min<int64_t>(value, 63));
  return true;
}

// Carries the crop settings one way: from the panel's boxes to its option bits, then to
// crop_options, the display flags and the page's crop button. Call it after changing a box or an
// option.
void record_crop_sync(PictureWindow* w) {
  RecordPanel& r = w->record;
  if (!r.panels) return;
  CropToContentPanel& p = r.panels->crop_panel;
  uint32_t options = r.panels->crop.options;
  // While the panel is built its boxes overrule the stored options; otherwise the options stand as
  // they are. The border width is no box and passes through untouched.
  if (p.built) {
    for (int32_t i = 0; i < 5; ++i) {
      if (p.box_values[i].choice) options |= kCropBits[i];
      else options &= ~kCropBits[i];
    }
    r.panels->crop.options = options;
  }
  CaptureCropOptions& o = r.crop_options;
  o.keep_ratio = options & kDisplayKeepAspect;
  o.standalone = options & kDisplayNoStandalone;
  o.enabled = options & kDisplayCropEnabled;
  o.active = options & kDisplayActiveCrop;
  o.manual = options & kDisplayManualCrop;
  o.border = int32_t(options & kDisplayBorderWidth);
  uint32_t& f = w->state.flags;
  const uint32_t cropping = f & kDisplayCropping;
  f = o.enabled ? f | kDisplayCropping : f & ~kDisplayCropping;
  // The markers follow only a change of the cropping flag. Code that moves the crop rectangle
  // while cropping stays on has to update them itself, as crop_reset does.
  if (cropping != (f & kDisplayCropping)) capture_markers_update(w);
  f = o.active ? f | kRecActiveCrop : f & ~kRecActiveCrop;
  f = o.manual ? f | kRecManualCrop : f & ~kRecManualCrop;
  const uint64_t before = r.crop.button_flags;
  if (o.enabled) r.crop.button_flags |= BUTTON_ON;
  else r.crop.button_flags &= ~BUTTON_ON;
  if (before != r.crop.button_flags && r.crop.gadget.window && (r.crop.gadget.flags & GADGET_ACTIVE))
    button_update(&r.crop);
}

void crop_reset(PictureWindow* w) {
  RecordPanel& r = w->record;
  if ((w->state.flags & kDisplayCapturePending) || !r.panels) return;
  CropToContentPanel& p = r.panels->crop_panel;
  uint16_t* crop = w->capture.crop;
  const bool enabled = (r.panels->crop.options & kDisplayCropEnabled) || (p.built && p.box_values[2].choice);
  // 0 to 0x4000 on each axis is the whole picture. If cropping is already on with that rectangle,
  // there is nothing to reset or redraw.
  if (enabled && crop[0] == 0 && crop[1] == 0 && crop[2] == 0x4000 && crop[3] == 0x4000) return;
  if (!enabled) {
    r.panels->crop.options |= kDisplayCropEnabled;
    // Setting the option alone is not enough when the panel is built: record_crop_sync reads the
    // boxes and would clear the bit again.
    if (p.built) {
      p.box_values[2].choice = 1;
      if (p.boxes[2].gadget.window) control_update(&p.boxes[2]);
      crop_panel_activity(&p);
    }
  }
  crop[0] = crop[1] = 0;
  crop[2] = crop[3] = 0x4000;
  record_crop_sync(w);
  // The markers move to the new rectangle also when cropping was on already.
  capture_markers_update(w);
  canvas_refresh(w, kRefreshRequest);
}

void crop_state_sync(PictureWindow* w) {
  RecordPanel& r = w->record;
  if ((w->state.flags & kDisplayCapturePending) || !r.panels) return;
  const uint32_t before = w->state.flags & kDisplayCropping;
  record_crop_sync(w);
  // The panel's activity and the canvas depend here on cropping being on or off, so a sync that
  // leaves that flag as it was ends without a redraw.
  if ((w->state.flags & kDisplayCropping) == before) return;
  crop_panel_activity(&r.panels->crop_panel);
  canvas_refresh(w, kRefreshRequest);
}

namespace {

// Keys over the crop window: "invert" flips "Crop enabled", "clear" switches it off, "close"
// closes the window on its release, "select all" crops to the whole picture; any other key is
// the level window's.
int crop_panel_key(PictureWindow* w, CropToContentPanel* p, MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  const KeyInput input{k->key_code, k->ascii, 0, m->flags};
  const uint32_t action = keymap_lookup(input, kCropKeyContext);
  const bool press = !(m->flags & MF_OFF);
  if (action == action_by_name("close")) return crop_panel_default_handler(m);
  if (action == action_by_name("invert") || action == action_by_name("clear")) {
    // A release of "invert" or "clear", or a panel that is not built, is answered here with 0 and
    // not handed on to the level window.
    if (!press || !p->built) return 0;
    // "invert" gives 1 for a clear box and 0 for a set one; "clear" gives 0 either way, so on a
    // box already clear it ends at the next test.
    const uint32_t on = action == action_by_name("invert") ? (p->box_values[2].choice ? 0 : 1) : 0;
    if (on == p->box_values[2].choice) return 0;
    p->box_values[2].choice = on;
    notify_value(&p->boxes[2].gadget);
    crop_state_sync(w);
    return 0;
  }
  const uint32_t edit = keymap_lookup(input, kCropEditContext);
  if (edit == action_by_name("select_all") || edit == action_by_name("xs_block_all")) {
    if (press) crop_reset(w);
    return 0;
  }
  // The copy is aimed at the level window, so the caller's message keeps its own target.
  MessageRecord copy = *m;
  message_retarget(&copy, &w->level->window);
  return level_window_handler(&copy);
}

}  // namespace

int crop_panel_handler(MessageRecord* m) {
  auto* p = reinterpret_cast<CropToContentPanel*>(m->target);
  PictureWindow* w = crop_window_of(p);
  if (w && m->code == MSG_KEY) return crop_panel_key(w, p, m);
  // Other messages go to the default handler first. The sync comes after it, so that a box changed
  // while handling the message is carried into the display flags.
  if (!w || m->code != MSG_CHANGED) {
    const int answer = crop_panel_default_handler(m);
    if (w) record_crop_sync(w);
    return answer;
  }
  RecordPanel& r = w->record;
  switch (payload_u32(m, 0)) {
    case kCropBorder: {
      // Changes while typing are ignored; the text is read once, when the input ends, and the flag
      // is cleared for the next entry.
      if (!(p->border_input.input_flags & INPUT_ENDED)) return 0;
      p->border_input.input_flags &= ~INPUT_ENDED;
      // Starts from the border in use, which crop_border_parse leaves alone on unusable text. The
      // field is then rewritten in percent, so "0.12" shows as "12%" and bad text turns back into
      // the old value.
      int32_t border = int32_t(r.panels->crop.options & kDisplayBorderWidth);
      crop_border_parse(p->border_text, &border);
      r.panels->crop.options = (r.panels->crop.options & ~kDisplayBorderWidth) | uint32_t(border);
      std::snprintf(p->border_text, sizeof p->border_text, "%d%%", border);
      input_update(&p->border_input);
      break;
    }
    case kCropEnabled:
      crop_state_sync(w);
      return 0;
    case kCropSelectAll:
      crop_reset(w);
      return 0;
    case kCropEnclose: {
      // Brings crop_options up to date before they are tested; the pass needs cropping on and no
      // capture waiting.
      record_crop_sync(w);
      if (!r.crop_options.enabled || (w->state.flags & kDisplayCapturePending)) return 0;
      LevelWindow* l = w->level;
      r.saved_selection[0] = l->selection_first;
      r.saved_selection[1] = l->selection_end;
      // An empty union is set inside out: the low corner at the far end (16384, the same as
      // 0x4000) and the high corner at 0. The first rectangle joined by minimum and maximum then
      // replaces it entirely.
      r.crop_union[0] = r.crop_union[1] = 16384;
      r.crop_union[2] = r.crop_union[3] = 0;
      w->state.flags = (w->state.flags & ~(kRecPictureChanged | kRecNextPending)) | kDisplayEnclosePass;
      if (l->selection_end <= l->selection_first) l->pending_list = l->pending_cursor = nullptr;
      return int(capture_into_level(w));
    }
    default:
      crop_panel_default_handler(m);
      break;
  }
  // Reached by the border and by the default case. The other cases return earlier because they
  // sync and refresh on their own terms.
  record_crop_sync(w);
  canvas_refresh(w, kRefreshRequest);
  return 0;
}

void record_eye_toggle(PictureWindow* w, int32_t eye) {
  RecordPanel& r = w->record;
  CheckBoxGadget* box = eye == 1 ? &r.left : &r.right;
  GadgetValue* v = eye == 1 ? &r.left_value : &r.right_value;
  // The eye's check box is switched on with the first click on its button and stays on, also when
  // the click ends the eye's capture.
  if (!(v->choice & 1)) {
    v->choice = 1;
    if (box->gadget.window) control_update(box);
  }
  const bool lit = eye == 1 ? w->live.left_lit : w->live.right_lit;
  // Clicking the button of a lit eye passes 0, clicking an unlit one passes its number, 1 or 2.
  eye_capture_switch(w, lit ? 0 : eye);
  ButtonGadget* toggles[2] = {&r.get_left, &r.get_right};
  // The lit states are read again after the switch and both buttons are compared, since starting
  // one eye may change the other. Only a button whose state differs is redrawn.
  const bool lits[2] = {w->live.left_lit, w->live.right_lit};
  for (int32_t i = 0; i < 2; ++i) {
    const uint64_t before = toggles[i]->button_flags;
    if (lits[i]) toggles[i]->button_flags |= BUTTON_ON;
    else toggles[i]->button_flags &= ~BUTTON_ON;
    if (before != toggles[i]->button_flags && toggles[i]->gadget.window) button_update(toggles[i]);
  }
}

void record_page_command(PictureWindow* w, MessageRecord* m, uint32_t code) {
  RecordPanel& r = w->record;
  CaptureState& c = w->capture;
  int32_t* p = c.parameters.values;
  // The slider, the choice and "reset this" all act on the selected row, so page.selected has to
  // index the parameter values.
  const int32_t row = r.page.selected;
  switch (code) {
    case kRecHelp:
      canvas_refresh(w, kRefreshRequest);
      return;
    case kRecShadowColumn:
      r.shadow_x = int32_t(r.shadow_value.position);
      canvas_refresh(w, kRefreshRequest);
      return;
    case kRecParameters:
      capture_param_list_command(w, m);
      return;
    case kRecSlider:
      if (r.page.slider.scroll_flags & SCROLL_MENU_REQUESTED) {
        // The alternate button asked for the parameter's values instead of a new position.
        r.page.slider.scroll_flags &= ~SCROLL_MENU_REQUESTED;
        // The menu opens once per request: the served flag is set only if the popup opened, and a
        // further request is dropped while that flag stands.
        if (!(r.page.slider.scroll_flags & SCROLL_MENU_SERVED) && value_popup_open(w, m) == STATUS_OK) {
          r.page.slider.scroll_flags |= SCROLL_MENU_SERVED;
          r.slider_popup = true;
        }
        return;
      }
      if (p[row] != int32_t(r.page.slider_value.position)) {
        p[row] = int32_t(r.page.slider_value.position);
        capture_param_list_redraw_row(w, row);
        record_row_refresh(w, row);
      }
      return;
    case kRecChoice:
      if (p[row] != int32_t(r.page.choice_value.choice)) {
        p[row] = int32_t(r.page.choice_value.choice);
        // The slider takes over the choice, so both gadgets hold the same value for the row.
        r.page.slider_value.position = r.page.choice_value.choice;
        capture_param_list_redraw_row(w, row);
        record_row_refresh(w, row);
      }
      return;
    case kRecResetThis: {
      // The remembered rows go back to the device's stored value, the others to fixed defaults.
      // The field aspect is held as a difference from 100: a stored aspect of 100 gives 0, one of
      // 110 gives 10.
      const int32_t value = row < kCaptureRememberedCount ? capture_parameter_remembered(&w->state, row)
                            : row == kCapTransparency ? 255
                            : row == kCapResolution   ? 4000
                            : row == kCapFieldAspect  ? c.stored_field_aspect - 100
                                                      : 0;
      if (p[row] != value) p[row] = value;
      capture_param_list_redraw_row(w, row);
      capture_slider_update(&w->state, row);
      canvas_refresh(w, kRefreshParameters);
      return;
    }
    case kRecResetAll: {
      for (int32_t i = 0; i < kCaptureRememberedCount; ++i) p[i] = capture_parameter_remembered(&w->state, i);
      p[kCapTransparency] = 255;
      p[kCapResolution] = 4000;
      p[kCapFieldWidth] = p[kCapFieldHeight] = 0;
      p[kCapFieldAspect] = c.stored_field_aspect - 100;
      p[kCapWhitePaper] = p[kCapColourMode] = 1;
      // Colour mode has just been set to 1, and the client's flag has to agree with it, as in
      // record_row_refresh.
      if (VdigiClient* client = w->state.capture_client) client->flags |= kVdigiColour;
      for (int32_t i = kCapMirrorX; i <= kCapShadowMask; ++i) p[i] = 0;
      capture_param_list_redraw(w);
      capture_slider_update(&w->state, row);
      record_refresh_close(w, kRefreshParameters | kRefreshFrameSize);
      return;
    }
    case kRecLoadValues:
      request_open(w, vdigi_defaults_load, false);
      return;
    case kRecSaveValues: {
      CaptureParameterSet* set = capture_parameter_set_lookup(&c.memory, capture_device_tag(&c));
      // The values go into half 0 before the request opens. Half 1, which follows the page from
      // device to device, is not touched here.
      for (int32_t i = 0; i < kCaptureRememberedCount; ++i) set->banks[0][i] = uint32_t(p[i]);
      request_open(w, vdigi_defaults_save, true);
      return;
    }
    case kRecMaskLoad:
      request_open(w, vdigi_mask_load, false);
      return;
    case kRecMaskSave:
      if (c.clip_mask.buffer) request_open(w, vdigi_mask_save, true);
      return;
    case kRecRunning:
      w->live.running = r.running_value.choice != 0;
      if (r.running_value.choice) {
        w->live.rate.fps = 0;
        // While items feed the capture, the box records the running state but neither starts nor
        // stops the poll.
        if (!(w->state.flags & kDisplayItemSource)) level_window_poll_start(w->level);
      } else if (!(w->state.flags & kDisplayItemSource)) {
        level_window_poll_stop(w->level);
      }
      return;
    case kRecFeedback:
      record_device_exchange(w, false);
      return;
    case kLevelDisplayChanged:
      record_device_exchange(w, true);
      return;
    case kRecPaperGet:
      with_live_frame(w, capture_paper_get);
      capture_gadgets_enable(&w->state, 0);
      canvas_refresh(w, kRefreshRequest);
      return;
    case kRecPaperClear:
      if (c.paper.buffer) {
        pixmap_release(&c.paper);
        capture_gadgets_enable(&w->state, 0);
        canvas_refresh(w, kRefreshRequest);
      }
      return;
    case kRecMaskInvert: {
      StoredMask* stored = nullptr;
      Bitmask* mask = record_mask_in_use(w, &stored);
      if (mask->buffer) {
        // The store is handed the mask before it is inverted; swapping these two calls would give
        // it the changed bits.
        bitmask_store(mask, nullptr, stored, scene_of(w), nullptr, kMaskStoreInvert);
        bitmask_invert(mask);
        canvas_refresh(w, kRefreshRequest);
      }
      return;
    }
    case kRecMaskClear:
      if (c.clip_mask.buffer || c.chroma_limit_mask.buffer) {
        capture_masks_file_and_free(w);
        capture_gadgets_enable(&w->state, 0);
        canvas_refresh(w, kRefreshRequest);
      }
      return;
    case kRecMaskUndo:
      if (capture_mask_restore(w) == STATUS_OK) {
        capture_gadgets_enable(&w->state, 0);
        canvas_refresh(w, kRefreshRequest);
      }
      return;
    case kRecScanIn:
      capture_scan_in(w);
      return;
    case kRecRotate:
      capture_rotation_change(w, int32_t(std::min<uint32_t>(r.rotate_value.choice, 9)));
      return;
    case kRecSublayer:
      // Nothing is redrawn: the sublayer is simply kept, and request_open copies it for the next
      // file request.
      c.sublayer = int32_t(std::min<uint32_t>(r.sublayer_value.choice, 7));
      return;
    case kRecDeinterlace: {
      w->live.deinterlace_mode = int32_t(std::min<uint32_t>(r.deinterlace_value.choice, 3));
      const uint64_t before = r.deinterlace.button_flags;
      if (w->live.deinterlace_mode) r.deinterlace.button_flags |= BUTTON_ON;
      else r.deinterlace.button_flags &= ~BUTTON_ON;
      if (before != r.deinterlace.button_flags && r.deinterlace.gadget.window) button_update(&r.deinterlace);
      restart(w);
      return;
    }
    case kRecAccumulate:
      // The count rises only when the frame was really added. The blend weight is updated after
      // it, so that it can follow the new count.
      if (with_live_frame(w, capture_average_add) == STATUS_OK) {
        ++c.average_count;
        blend_weight_update(&w->state);
        record_accumulation_gadgets(w);
      }
      return;
    case kRecAccuClear:
      if (c.average_count != 0) {
        c.average_count = 0;
        blend_weight_update(&w->state);
        record_accumulation_gadgets(w);
        canvas_refresh(w, kRefreshRequest);
      }
      return;
    case kRecAccuLevel:
      // Slider and field show the same weight, and each command writes the other gadget's value.
      // The field waits for the end of input and cuts it to 255, so 300 becomes 255 and moves the
      // slider there.
      c.blend_weight = int32_t(r.accu_slider_value.position);
      r.accu_field_value.magnitude = r.accu_slider_value.position;
      if (r.accu_field.gadget.window) input_update(&r.accu_field);
      canvas_refresh(w, kRefreshRequest);
      return;
    case kRecAccuField:
      if (!(r.accu_field.input_flags & INPUT_ENDED)) return;
      r.accu_field.input_flags &= ~INPUT_ENDED;
      c.blend_weight = int32_t(std::min<uint32_t>(r.accu_field_value.magnitude, 255));
      r.accu_slider_value.position = uint32_t(c.blend_weight);
      if (r.accu_slider.gadget.window) scroller_update(&r.accu_slider);
      canvas_refresh(w, kRefreshRequest);
      return;
    case kRecGetLeft:
    case kRecGetRight:
      record_eye_toggle(w, code == kRecGetLeft ? 1 : 2);
      return;
    case kRecTimelapse:
      // The button toggles: a panel already built is closed, otherwise one is opened for this
      // level.
      if (TimelapsePanel* t = timelapse_panel_of(w->level); t && t->built) timelapse_panel_close(t, 0);
      else timelapse_panel(w->level, 0);
      return;
    case kRecCrop:
      if (!r.panels) return;
      if (r.panels->crop_panel.built) crop_panel_close(&r.panels->crop_panel);
      else crop_panel(r.panels, 0);
      record_crop_sync(w);
      return;
    case kRecChroma:
      // A dialog still open is closed first, so a second click replaces it instead of adding
      // another.
      chroma_key_dialog_close_if_open(w, 0);
      chroma_key_dialog_build(w, 0);
      chroma_key_gadgets_update(w, 1);  // the toggle shows whether the key is in effect, not the click
      return;
    case kRecDevice:
      device_choose(w);
      return;
    default:
      return;
  }
}
