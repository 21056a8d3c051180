// The timelapse recording panel: its window and gadgets, the countdown, the trigger link polled
// one character per idle message, and the stand script's steps.
#include "windows/level/timelapse_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "compositor/fx_module.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "display/top_window.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "foundation/number_text.h"
#include "foundation/text_format.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "paint/picture_window_state.h"
#include "windows/dialog_parts.h"
#include "windows/level/level_window.h"
#include "windows/level/stand_scripts.h"

namespace {

constexpr uint32_t kTextTitle = 23041, kTextWaiting = 23043, kTextWaitCapture = 23045,
                   kTextStopped = 23047, kTextNonstop = 23049, kTextValue = 23050,
                   kTextSeconds = 23053, kTextSingleRun = 23055, kTextTrigger = 23057,
                   kTextPort = 23059, kTextRenumber = 23061, kTextScriptMode = 23063,
                   kTextCapture = 23065, kTextNext = 23067, kTextStop = 11, kTextCloseId = 1;
constexpr uint32_t kTextNoSocket = 23069;
constexpr uint32_t kTextContinue = 13, kTextCancel = 9;
constexpr uint32_t kHostButtons[3] = {kTextContinue, kTextCancel, 0};
constexpr uint32_t kTextHostQuestion = 0x1001C6;
constexpr uint32_t kTipTrigger = 0x100022F1, kTipCapture = 0x100022F3, kTipNext = 0x100022F5;
// Each value has one selector for reading and one for storing. fx_setting_access takes the value
// first and the selector second, and the reading calls here pass 0 as the value.
constexpr int32_t kSettingWidth = 0, kSettingHeight = 1, kSettingWidthSet = 2,
                  kSettingHeightSet = 3, kSettingDelay = 4, kSettingDelaySet = 5,
                  kSettingFlags = 6, kSettingFlagsSet = 7;
constexpr uint32_t kKeyContext = 0x4000400;
constexpr int32_t kMargin = 4;
constexpr int32_t kMinimumSize = 20;
// The gauge's total while the panel has just been opened; timelapse_start and timelapse_control
// put the real delay in its place.
constexpr uint32_t kGaugeStart = 120;

// Function pointers into the picture window. They may be null, so the calls here test the pointer
// first and do nothing without it.
TimelapsePictureHooks g_picture_hooks{};

// The cast relies on the window record standing at the very start of TimelapsePanel; moving that
// field would break the handler.
TimelapsePanel* panel_of_window(WindowRecord* window) {
  return reinterpret_cast<TimelapsePanel*>(window);
}

// mode_toggle clears kTimelapseRunning, sets a single mode bit and then relies on this test, so
// the mask has to cover both kTimelapseCaptureMode and kTimelapseNextMode.
bool running(const TimelapsePanel* p) { return (p->tl_flags & kTimelapseRunning) != 0; }
bool waiting(const TimelapsePanel* p) { return (p->tl_flags & kTimelapseWaiting) != 0; }
// Position 0 already counts as a running script; -1, set when the panel opens, means that none
// runs.
bool script_runs(const TimelapsePanel* p) { return p->script_pos >= 0; }

// Changes just the look bit and draws nothing, so the caller has to update the gadget afterwards.
void gadget_active(GadgetRecord* g, bool active) {
  if (active) g->flags &= ~GADGET_INACTIVE_LOOK;
  else g->flags |= GADGET_INACTIVE_LOOK;
}

// The host, port and renumber gadgets look active while the trigger server is on. Before the
// gadgets are built the flags are set without drawing.
void trigger_gadgets_active(TimelapsePanel* p) {
  const bool on = p->tl_flags & kTimelapseTriggerServer;
  gadget_active(&p->host_input.gadget, on);
  gadget_active(&p->port_label.gadget, on);
  gadget_active(&p->port_input.gadget, on);
  gadget_active(&p->renumber_box.gadget, on);
  if (!p->built) return;
  input_update(&p->host_input);
  label_update(&p->port_label);
  input_update(&p->port_input);
  control_update(&p->renumber_box);
}

// The position is capped at the total: 45 seconds left with a total of 30 shows 30, and a total of
// 0 shows an empty gauge. An unchanged position is not drawn again.
void gauge_show(TimelapsePanel* p) {
  const uint32_t value = std::min(p->remaining, p->gauge_value.total);
  if (value == p->gauge_value.position) return;
  p->gauge_value.position = value;
  if (p->built) gauge_update(&p->gauge);
}

// "Capture" and "Next" lit as the recording's mode says, "Script mode:" while a script is chosen.
void lamps_show(TimelapsePanel* p) {
  auto lamp = [p](ButtonGadget* b, bool on) {
    if (on) b->button_flags |= BUTTON_ON;
    else b->button_flags &= ~BUTTON_ON;
    if (p->built) button_update(b);
  };
  lamp(&p->capture_button, p->capture_lit);
  lamp(&p->next_button, p->next_lit);
  lamp(&p->script_menu, p->script_choice != 0);
}

// The flag guards the close, so calling this again without an open link does nothing. Code that
// opens the link must set kTimelapseLinkOpen itself, or the link would stay open here.
void link_close(TimelapsePanel* p) {
  if (p->tl_flags & kTimelapseLinkOpen) trigger_link_close(&p->trigger);
  p->tl_flags &= uint8_t(~kTimelapseLinkOpen);
}

// Keeps the pointer and not a copy, so the text must outlive the call; that is why the seconds are
// written into a buffer of the panel. The row is laid out again because the label's width follows
// its text.
void status_set(TimelapsePanel* p, const char* text) {
  p->status_text = text;
  timelapse_status_layout(p, 1);
}

// The status: the remaining seconds of a countdown, or "No delay".
void seconds_show(TimelapsePanel* p, bool countdown) {
  if (!countdown) {
    status_set(p, p->text_nonstop);
    return;
  }
  // remaining is unsigned while the formatter gets a signed number, so larger values are shown as
  // INT32_MAX instead of turning negative.
  FormatItem item = format_int(int32_t(std::min<uint32_t>(p->remaining, INT32_MAX)), true);
  text_format(p->text_value, &item, p->seconds_text, sizeof p->seconds_text, 0);
  status_set(p, p->seconds_text);
}

// Presses the picture window's "Capture" for a Capture mode or a ']' trigger, else "Next".
void capture(TimelapsePanel* p) {
  if (!g_picture_hooks.press) return;
  // Either bit is enough: in Capture mode the trigger's character makes no difference, in Next
  // mode a ']' turns this one press into a Capture.
  g_picture_hooks.press(p->level, (p->tl_flags & (kTimelapseCaptureMode | kTimelapseCaptureNext))
                                      ? kCaptureButton
                                      : kNextButton);
}

void script_release(TimelapsePanel* p) { stand_script_control(p->level, 0); }

// Runs one step of the script. Any answer but STATUS_CONTINUE ends it: the script is released, the
// window goes back to window_add from the polled registration, and the recording stops. The
// release is needed because timelapse_stop leaves the script alone.
void script_step(TimelapsePanel* p) {
  if (stand_script_control(p->level, kStandRunStep) != STATUS_CONTINUE) {
    script_release(p);
    window_add(&p->window);
    timelapse_stop(p);
  }
}

// Sets the trigger server from code: the option bit, the check box's value and the dependent
// gadgets change together. A click by the user comes through gadget_message instead, where the box
// already holds its new value.
void trigger_box_set(TimelapsePanel* p, bool on) {
  if (on) p->tl_flags |= kTimelapseTriggerServer;
  else p->tl_flags &= uint8_t(~kTimelapseTriggerServer);
  p->trigger_value.choice = on ? 1 : 0;
  if (p->built) control_update(&p->trigger_box);
  trigger_gadgets_active(p);
}

// The socket could not be opened: the setting goes off and the user is told once. A host that
// waits for the user's agreement is not told as a failure: its question is open.
void socket_failed(TimelapsePanel* p, int status) {
  p->tl_flags &= uint8_t(~kTimelapseRunning);
  trigger_box_set(p, false);
  // host_ask fills host_question, so a refusal with that pointer set means the user still has to
  // answer, not that the opening failed.
  if (!(status == STATUS_REFUSED && p->host_question)) message_show_once(kTextNoSocket, &p->messages, nullptr);
  timelapse_stop(p);
}

// The user agreed to listen on the host: "Trigger server:" goes on with the link open.
void host_agreed(TimelapsePanel* p) {
  // The confirmation comes before the opening; otherwise the same host would be refused and asked
  // about again.
  trigger_host_confirm(&p->trigger);
  trigger_box_set(p, true);
  if (p->tl_flags & kTimelapseLinkOpen) return;
  const int status = timelapse_socket_open(p);
  if (status != 0) {
    socket_failed(p, status);
    return;
  }
  // The link is open, but no recording starts here. The refused attempt has ended the earlier one,
  // so the user presses "Capture" or "Next" again.
  p->tl_flags |= kTimelapseLinkOpen;
}

// Any answer but 1 changes nothing, and so does an agreement that arrives when the panel's window
// is no longer open.
void host_answered(MessageRequest* q, int32_t answer) {
  auto* p = static_cast<TimelapsePanel*>(q->data);
  if (p && answer == 1 && (p->window.flags & WINDOW_OPEN)) host_agreed(p);
}

// A host from a capture settings file that is no loopback address is bound only once the user
// agreed in a question naming it; one question at a time.
void host_ask(TriggerLink* trigger, const char* host) {
  auto* p = static_cast<TimelapsePanel*>(trigger->confirm_data);
  // An open question blocks a second one, so asked_host and host_item are not overwritten while
  // the request still points at them.
  if (!p || p->host_question) return;
  MessageRequest* q = message_request_new();
  if (!q) return;
  // The host is copied into the panel because the request outlives this call and refers to the
  // text through host_item.
  std::snprintf(p->asked_host, sizeof p->asked_host, "%s", host);
  p->host_item = format_text(p->asked_host, true);
  q->text_id = kTextHostQuestion;
  q->arguments = &p->host_item;
  q->button_ids = kHostButtons;
  q->flags = MESSAGE_ICON_QUESTION;
  q->completion = host_answered;
  q->data = p;
  q->parent = &p->window;
  // Linking the request under host_question marks the question as open and lets
  // timelapse_panel_close find and close it.
  message_list_link(q, &p->host_question);
  if (message_open(q, 0) != STATUS_OK) message_window_close(q, 0);
}

// Starts again after a change of the settings, or ends the recording's state when none runs.
void restart(TimelapsePanel* p) {
  LevelWindow* level = p->level;
  // A selection in the level's item strip is emptied before the recording goes on, and the strip
  // is redrawn to show it.
  if (level->selection_first < level->selection_end) {
    level->selection_first = level->selection_end = 0;
    list_update(&level->item_strip);
  }
  if (running(p)) {
    // Flag 0 leaves remaining as it is, so an interrupted countdown can go on; callers that want a
    // full delay set remaining to 0 before they call restart.
    timelapse_start(level, 0);
    return;
  }
  // No mode is left, so the state of the last recording is taken down: link, timer, gauge and
  // script. With the trigger server still chosen, the next timelapse_start opens the link again.
  p->overshoot = 0;
  link_close(p);
  timer_stop(&p->countdown_timer);
  p->remaining = 0;
  if (p->gauge_value.position != 0) {
    p->gauge_value.position = 0;
    if (p->built) gauge_update(&p->gauge);
  }
  status_set(p, p->text_stopped);
  script_release(p);
}

// "Capture" or "Next" toggled by the user: the other unlit, the mode from the toggled one.
void mode_toggle(TimelapsePanel* p, bool capture_button) {
  // References let both buttons share one path. With "Capture" lit, pressing "Next" unlights
  // "Capture" and lights "Next"; pressing the lit button again leaves both dark.
  bool& mine = capture_button ? p->capture_lit : p->next_lit;
  bool& other = capture_button ? p->next_lit : p->capture_lit;
  other = false;
  mine = !mine;
  lamps_show(p);
  // Clearing the whole mask first removes the previous mode. If the button went dark no bit is set
  // again, and restart takes its stopping branch.
  p->tl_flags &= uint8_t(~(kTimelapseCaptureNext | kTimelapseRunning));
  if (mine) p->tl_flags |= capture_button ? kTimelapseCaptureMode : kTimelapseNextMode;
  restart(p);
}

void trigger_arrived(TimelapsePanel* p, int byte) {
  // The waiting bit has to go first, since timelapse_gauge_update keeps the waiting text while it
  // is set.
  p->tl_flags &= uint8_t(~kTimelapseWaiting);
  timelapse_gauge_update(p);
  // The trigger starts the countdown instead of capturing at once; with a delay of 0, idle_poll
  // captures right after this returns.
  timer_start(&p->countdown_timer);
  int32_t number = 0;
  // The sender may give a number along with the trigger. A readable number above 0 is put into the
  // level's item name; 0, a negative number or unreadable text leaves the name as it was.
  if (trigger_number_read(p->trigger.number_text, &number) == STATUS_OK && number > 0) {
    text_number_step(p->level->item_name, number, int32_t(kLevelTextBytes), 0, 0, 1);
    input_update(&p->level->item_input);
  }
  // The character decides for this picture: ']' asks for a Capture, and any other one withdraws an
  // earlier request.
  if (byte == ']') p->tl_flags |= kTimelapseCaptureNext;
  else p->tl_flags &= uint8_t(~kTimelapseCaptureNext);
  // Lets a script that waits for the trigger go on. Without a script the value has no effect, as
  // script_op is read only while one runs.
  p->script_op = kScriptWaitDone;
}

void idle_poll(TimelapsePanel* p) {
  // While waiting, each idle message polls the link once, and 0 means that nothing has come yet.
  // When a character arrives, the code falls through, so the script or the immediate capture goes
  // on in the same message.
  if (waiting(p)) {
    const int byte = trigger_link_poll(&p->trigger);
    if (byte == 0) return;
    trigger_arrived(p, byte);
  }
  // A running script advances one step per idle message, so the window must stay polled until
  // script_step ends it.
  if (script_runs(p)) {
    script_step(p);
    return;
  }
  // No trigger and no script needs idle messages any more, so the window leaves the polled
  // registration; the timer drives the rest.
  window_add(&p->window);
  // A delay of 0 is served here because ticks ignores it when no script runs.
  if (p->delay == 0 && running(p)) {
    p->overshoot = 0;
    capture(p);
  }
}

// Takes n elapsed units off the countdown. With 5 left, n = 2 leaves 3, n = 5 fires with an
// overshoot of 0, and n = 7 fires with an overshoot of 2.
void ticks(TimelapsePanel* p, int64_t n) {
  if (!running(p) || (p->delay == 0 && !script_runs(p))) return;
  if (n < int64_t(p->remaining)) {
    p->remaining -= uint32_t(n);
    timelapse_gauge_update(p);
    return;
  }
  // The excess is kept for timelapse_control, which takes it off the next interval so that late
  // timer messages don't add up over a recording.
  p->overshoot = int32_t(std::min<int64_t>(n - p->remaining, INT32_MAX));
  if (script_runs(p)) {
    // The countdown of a 'wait' or a 'dela' step has run out.
    if (p->script_op == kStandWait || p->script_op == kStandDelayBase) p->script_op = kScriptWaitDone;
    // This must come before script_step: a script that ends in that step calls window_add, and
    // polling again afterwards would undo it.
    window_add_polled(&p->window);
    script_step(p);
    return;
  }
  capture(p);
}

// The counterpart of gadgets_build; the built flag makes a second call do nothing.
void gadgets_release(TimelapsePanel* p) {
  if (!p->built) return;
  gauge_release(&p->gauge);
  label_release(&p->status_label);
  scroller_release(&p->delay_slider);
  input_release(&p->delay_input);
  label_release(&p->seconds_label);
  control_release(&p->single_box);
  control_release(&p->trigger_box);
  input_release(&p->host_input);
  label_release(&p->port_label);
  input_release(&p->port_input);
  control_release(&p->renumber_box);
  label_release(&p->script_label);
  for (ButtonGadget* b : {&p->script_menu, &p->capture_button, &p->next_button, &p->stop_button,
                          &p->close_button}) {
    button_release(b);
  }
  // The window's list and focus point at gadgets inside the panel that have just been released, so
  // both are cut before anything walks them.
  p->window.gadgets = nullptr;
  p->window.focus_gadget = nullptr;
  p->built = false;
}

// Has to run before status_initial, which chooses among these pointers.
void texts_fetch(TimelapsePanel* p) {
  p->text_waiting = message_text_or_empty(kTextWaiting);
  p->text_wait_capture = message_text_or_empty(kTextWaitCapture);
  p->text_stopped = message_text_or_empty(kTextStopped);
  p->text_nonstop = message_text_or_empty(kTextNonstop);
  p->text_value = message_text_or_empty(kTextValue);
}

// The status a freshly built panel shows.
const char* status_initial(TimelapsePanel* p) {
  if (!running(p)) return p->text_stopped;
  const bool trigger = p->tl_flags & kTimelapseTriggerServer;
  if (script_runs(p)) {
    // A script that waits for a key asks for the user's press, and this goes before the trigger
    // text.
    if (p->script_op == kStandKey) return p->text_wait_capture;
    return trigger ? p->text_waiting : p->status_text;
  }
  if (trigger) return p->text_waiting;
  if (p->delay == 0) return p->text_nonstop;
  // A countdown that was running through a rebuild keeps the text it showed; with none yet, the
  // stopped text stands in.
  return p->status_text ? p->status_text : p->text_stopped;
}

// Each gadget gets its value, then its init call, then its place in the window. The values are
// fields of the panel because the gadgets are given their addresses and go on using them after
// this returns.
void gadgets_build(TimelapsePanel* p) {
  WindowRecord* w = &p->window;
  texts_fetch(p);
  p->status_text = status_initial(p);
  gauge_init(&p->gauge, &p->gauge_value, w);
  p->gauge.gauge_flags &= ~GAUGE_BOX_MODE;
  dialog_attach(w, &p->gauge.gadget);
  p->status_value = GadgetValue{0, 0, VALUE_TEXT_RAW, p->status_text};
  label_init(&p->status_label, &p->status_value, w);
  p->status_label.align = LABEL_LEFT | LABEL_VCENTRE;
  dialog_attach(w, &p->status_label.gadget);
  // The total is one above the highest delay; gadget_message caps the position at
  // kTimelapseDelayMax when it reads it back.
  p->slider_value = RangeValue{kTimelapseSlider, uint32_t(p->delay), kTimelapseDelayMax + 1, 1};
  slider_init(&p->delay_slider, &p->slider_value, w);
  p->delay_slider.gadget.tip_text = kTextSeconds;
  dialog_attach(w, &p->delay_slider.gadget);
  p->delay_input_value = NumberValue{kTimelapseDelayInput, uint32_t(p->delay), kTimelapseDelayMax, 0};
  input_init(&p->delay_input, &p->delay_input_value, w);
  p->delay_input.input_flags |= INPUT_NUMERIC;
  p->delay_input.gadget.tip_text = kTextSeconds;
  dialog_attach(w, &p->delay_input.gadget);
  p->seconds_value = dialog_text_value(0, kTextSeconds);
  label_init(&p->seconds_label, &p->seconds_value, w);
  dialog_attach(w, &p->seconds_label.gadget);
  p->single_value = dialog_text_value(kTimelapseSingleBox, kTextSingleRun);
  p->single_value.choice = (p->tl_flags & kTimelapseSingleRun) ? 1 : 0;
  control_init(&p->single_box, &p->single_value, w);
  p->single_box.gadget.tip_text = kTextSingleRun;
  dialog_attach(w, &p->single_box.gadget);
  p->trigger_value = dialog_text_value(kTimelapseTriggerBox, kTextTrigger);
  p->trigger_value.choice = (p->tl_flags & kTimelapseTriggerServer) ? 1 : 0;
  control_init(&p->trigger_box, &p->trigger_value, w);
  p->trigger_box.gadget.tip_text = kTipTrigger;
  dialog_attach(w, &p->trigger_box.gadget);
  // The field edits the trigger link's own host buffer in place, so typed text reaches the link
  // without a copy. The limit is one below the buffer size, which leaves room for the closing
  // zero; the port field works the same way.
  p->host_value = TextValue{kTimelapseHostInput, 0, p->trigger.host, kTriggerTextMax, kTriggerTextMax - 1};
  input_init(&p->host_input, &p->host_value, w);
  p->host_input.gadget.tip_text = kTextTrigger;
  dialog_attach(w, &p->host_input.gadget);
  p->port_label_value = dialog_text_value(0, kTextPort);
  label_init(&p->port_label, &p->port_label_value, w);
  dialog_attach(w, &p->port_label.gadget);
  p->port_value = TextValue{kTimelapsePortInput, 0, p->trigger.port, kTriggerTextMax, kTriggerTextMax - 1};
  input_init(&p->port_input, &p->port_value, w);
  p->port_input.gadget.tip_text = kTextPort;
  dialog_attach(w, &p->port_input.gadget);
  p->renumber_value = dialog_text_value(kTimelapseRenumberBox, kTextRenumber);
  p->renumber_value.choice = (p->tl_flags & kTimelapseRenumber) ? 1 : 0;
  control_init(&p->renumber_box, &p->renumber_value, w);
  p->renumber_box.gadget.tip_text = kTextRenumber;
  dialog_attach(w, &p->renumber_box.gadget);
  p->script_label_value = dialog_text_value(0, kTextScriptMode);
  label_init(&p->script_label, &p->script_label_value, w);
  dialog_attach(w, &p->script_label.gadget);
  // The choice is an index into the script list, so that list must be taken or rebuilt before the
  // gadgets are built, as timelapse_panel does.
  p->script_value = GadgetValue{kTimelapseScriptMenu, uint32_t(p->script_choice), VALUE_ARRAY_RAW,
                                stand_script_names()};
  button_menu_toggle_init(&p->script_menu, &p->script_value, w);
  dialog_attach(w, &p->script_menu.gadget);
  p->capture_value = dialog_text_value(kTimelapseCaptureButton, kTextCapture);
  // The lamps are derived from the mode bits, so a rebuild during a recording shows the right
  // button lit.
  p->capture_lit = p->tl_flags & kTimelapseCaptureMode;
  button_toggle_init(&p->capture_button, &p->capture_value, w);
  p->capture_button.gadget.tip_text = kTipCapture;
  p->capture_button.gadget.action = action_by_name("timelapse_toggle");
  dialog_attach(w, &p->capture_button.gadget);
  p->next_value = dialog_text_value(kTimelapseNextButton, kTextNext);
  p->next_lit = p->tl_flags & kTimelapseNextMode;
  button_toggle_init(&p->next_button, &p->next_value, w);
  p->next_button.gadget.tip_text = kTipNext;
  dialog_attach(w, &p->next_button.gadget);
  p->stop_value = dialog_text_value(kTimelapseStopButton, kTextStop);
  button_init(&p->stop_button, &p->stop_value, w);
  p->stop_button.gadget.tip_text = kTextStop;
  dialog_attach(w, &p->stop_button.gadget);
  p->close_value = dialog_text_value(kTimelapseCloseButton, kTextCloseId);
  button_exit_init(&p->close_button, &p->close_value, w);
  p->close_button.gadget.tip_text = kTextCloseId;
  p->close_button.gadget.action = action_by_name("close");
  dialog_attach(w, &p->close_button.gadget);
  // Set before the last two calls, since they draw the gadgets only when the panel counts as
  // built.
  p->built = true;
  trigger_gadgets_active(p);
  lamps_show(p);
}

void settings_store(TimelapsePanel* p) {
  fx_setting_access(uint32_t(p->delay), kSettingDelaySet);
  // The mask keeps the passing state out of the settings; timelapse_panel applies the same mask
  // when it reads them.
  fx_setting_access(p->tl_flags & kTimelapseOptions, kSettingFlagsSet);
  timelapse_trigger_address(p->trigger.host, p->trigger.port, 0);
  // A window without a size does not overwrite the remembered one.
  if (p->window.width > 0 && p->window.height > 0) {
    fx_setting_access(uint32_t(p->window.width), kSettingWidthSet);
    fx_setting_access(uint32_t(p->window.height), kSettingHeightSet);
  }
}

void placement_set(TimelapsePanel* p, LevelWindow* level) {
  DisplayGeometry g{};
  display_geometry_get(&g);
  int32_t bw = 0, bh = 0;
  if (g_picture_hooks.button_size) g_picture_hooks.button_size(level, &bw, &bh);
  int32_t width = int32_t(fx_setting_access(0, kSettingWidth));
  int32_t height = int32_t(fx_setting_access(0, kSettingHeight));
  // Default size from the screen and the picture window's button. A 1920 x 1080 screen and a 40 x
  // 20 button give 120 + 240 = 360 wide and 16 + 120 = 136 high; without the hook the button
  // counts as 0.
  if (width <= 0) width = g.width / 16 + 6 * bw;
  if (height <= 0) height = g.height / 64 + 6 * bh;
  width = std::max(width, kMinimumSize);
  height = std::max(height, kMinimumSize);
  // The cap by the screen comes after the minimum, so the screen wins on conflict; a size of 0
  // means that the screen is not known and nothing is capped.
  if (g.width > 0) width = std::min(width, g.width);
  if (g.height > 0) height = std::min(height, g.height);
  p->window.width = width;
  p->window.height = height;
  // Centred across the picture window: a window at x 100 and 800 wide puts a 360 wide panel at
  // 320. Downwards, the panel's bottom edge stands 10 pixels above a line a quarter of the pane
  // height from the window's bottom.
  p->window.x = level->window.x + (level->window.width - width) / 2;
  p->window.y = level->window.y + level->window.height - level->pane_height / 4 - height - 10;
}

int32_t rows_place(TimelapsePanel* p);

// A panel whose remembered or default size is lower than its rows need (the default is a guess
// from the screen and the picture window's button) grows to their height, as far as the screen
// allows, keeping its bottom edge where the placement put it.
void size_fit(TimelapsePanel* p) {
  DisplayGeometry g{};
  display_geometry_get(&g);
  // Places the gadgets as well as measuring them, so they must be built and the window's width
  // final before this call.
  int32_t height = rows_place(p);
  if (g.height > 0) height = std::min(height, g.height);
  if (height <= p->window.height) return;
  // Moving up by the growth keeps the bottom edge: from 136 to 180 high, y drops by 44.
  p->window.y -= height - p->window.height;
  p->window.height = height;
  x11_window_size_set(&p->window);
}

// The width the status label needs for its text.
int32_t status_width(TimelapsePanel* p) {
  const char* text = p->status_text ? p->status_text : "";
  DrawStackEntry entry;
  draw_push(&entry, &p->window.target);
  // The font is set before measuring, as the extent depends on it. The push and pop around it must
  // stay paired so that the caller's drawing state comes back.
  draw_set_font(0x20 | (THEME_LOOK_DIALOG & 0x10));
  Rect r{};
  text_extent(text, uint32_t(std::strlen(text)), &r);
  draw_pop();
  return r.x2 - r.x1 + 2 * kMargin;
}

void key_message(TimelapsePanel* p, MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  KeyInput input{k->key_code, k->ascii, 0, m->flags};
  const uint32_t action = keymap_lookup(input, kKeyContext);
  if (action && action == action_by_name("close")) {
    // The press arms the closing and the release carries it out, so a release whose press went to
    // another window does not close the panel.
    if (!(m->flags & MF_OFF)) {
      p->close_armed = true;
    } else if (p->close_armed) {
      p->close_armed = false;
      timelapse_panel_close(p, 0);
    }
    return;
  }
  if (action && action == action_by_name("timelapse_toggle")) {
    if (m->flags & MF_OFF) return;
    // The key turns off whichever mode is lit. With "Next" lit it goes dark and "Capture" is
    // already dark, so the recording stops; with both dark "Capture" starts.
    if (p->next_lit) {
      p->next_lit = false;
      lamps_show(p);
    } else {
      p->capture_lit = !p->capture_lit;
      lamps_show(p);
    }
    p->tl_flags &= uint8_t(~(kTimelapseCaptureNext | kTimelapseRunning));
    if (p->capture_lit) p->tl_flags |= kTimelapseCaptureMode;
    restart(p);
    return;
  }
  // Other keys go on to the picture window under its own target, so its shortcuts work while the
  // panel has the focus.
  m->target = &p->level->window;
  level_window_handler(m);
}

void gadget_message(TimelapsePanel* p, MessageRecord* m) {
  uint32_t id;
  // The payload starts with the id of the changed gadget; copying the bytes makes no demand on
  // their alignment.
  std::memcpy(&id, m->payload, sizeof id);
  switch (id) {
    case kTimelapseSlider:
    case kTimelapseDelayInput:
      if (id == kTimelapseSlider) {
        // The slider and the number field show the same delay, so a change in one is written into
        // the other's value and drawn there.
        p->delay = int32_t(std::min<uint32_t>(p->slider_value.position, kTimelapseDelayMax));
        p->delay_input_value.magnitude = uint32_t(p->delay);
        if (p->built) input_update(&p->delay_input);
      } else {
        // Half-typed numbers are ignored: the delay is taken once the entry has ended, and the
        // flag is cleared so that it counts once.
        if (!(p->delay_input.input_flags & INPUT_ENDED)) return;
        p->delay_input.input_flags &= ~INPUT_ENDED;
        p->delay = int32_t(std::min<uint32_t>(p->delay_input_value.magnitude, kTimelapseDelayMax));
        p->slider_value.position = uint32_t(p->delay);
        if (p->built) scroller_update(&p->delay_slider);
      }
      // A shorter delay cuts the running countdown: with 50 left, a new delay of 20 leaves 20. A
      // longer one, such as 80, lets the 50 run out first.
      if (running(p) && uint32_t(p->delay) < p->remaining) {
        p->remaining = uint32_t(p->delay);
        p->overshoot = 0;
        timelapse_gauge_update(p);
      }
      return;
    case kTimelapseSingleBox:
      p->tl_flags = uint8_t((p->tl_flags & ~kTimelapseSingleRun) | (p->single_value.choice ? kTimelapseSingleRun : 0));
      return;
    case kTimelapseRenumberBox:
      p->tl_flags = uint8_t((p->tl_flags & ~kTimelapseRenumber) | (p->renumber_value.choice ? kTimelapseRenumber : 0));
      return;
    case kTimelapseTriggerBox:
      if (p->trigger_value.choice) {
        p->tl_flags |= kTimelapseTriggerServer;
        trigger_gadgets_active(p);
        // Turned on during a recording, the trigger takes over from the countdown: timer and gauge
        // are cleared, then restart opens the link and waits.
        if (running(p)) {
          timer_stop(&p->countdown_timer);
          p->remaining = 0;
          p->gauge_value.position = 0;
          if (p->built) gauge_update(&p->gauge);
          restart(p);
        }
      } else {
        p->tl_flags &= uint8_t(~kTimelapseTriggerServer);
        trigger_gadgets_active(p);
        // If the panel still waits, the wait and the link are dropped and the countdown starts by
        // itself. If the trigger has already arrived, the countdown simply goes on.
        if (waiting(p)) {
          p->tl_flags &= uint8_t(~kTimelapseWaiting);
          link_close(p);
          restart(p);
        }
      }
      return;
    case kTimelapseScriptMenu:
      p->script_choice = int32_t(p->script_value.choice);
      lamps_show(p);
      // Without a recording the choice is just remembered for the next start. During one the old
      // script is released first; choosing none then ends the recording altogether.
      if (!running(p)) return;
      script_release(p);
      if (p->script_choice) {
        timer_stop(&p->countdown_timer);
        p->remaining = 0;
        p->gauge_value.position = 0;
        if (p->built) gauge_update(&p->gauge);
        p->tl_flags &= uint8_t(~kTimelapseWaiting);
        restart(p);
      } else {
        timelapse_stop(p);
      }
      return;
    case kTimelapseCaptureButton:
    case kTimelapseNextButton: {
      const bool capture_button = id == kTimelapseCaptureButton;
      // The press answers the script and returns before mode_toggle, which would change the mode
      // and restart the script.
      if (script_runs(p) && p->script_op == kStandKey) {
        // The panel's own button answers the script's key wait like the picture window's.
        if (g_picture_hooks.press) g_picture_hooks.press(p->level, capture_button ? kCaptureButton : kNextButton);
        return;
      }
      mode_toggle(p, capture_button);
      return;
    }
    case kTimelapseStopButton:
      // timelapse_stop does not end a script, so it is released here as well.
      script_release(p);
      timelapse_stop(p);
      return;
    case kTimelapseCloseButton:
      if (p->window.flags & WINDOW_OPEN) timelapse_panel_close(p, 0);
      return;
    case kTimelapseHostInput:
    case kTimelapsePortInput:
      // A host the user typed and handed in with Return is the user's own to listen on.
      if (id == kTimelapseHostInput && (p->host_input.input_flags & INPUT_ENDED) && input_handed_in(&p->host_input))
        trigger_host_confirm(&p->trigger);
      // The link was opened with the old address, so changing the host or port during a recording
      // ends it rather than listening on an address the fields no longer show.
      if (running(p)) {
        link_close(p);
        timelapse_stop(p);
      }
      return;
    default:
      return;
  }
}

}  // namespace

TimelapsePictureHooks* timelapse_picture_hooks() { return &g_picture_hooks; }

TimelapsePanel* timelapse_panel_of(LevelWindow* level) {
  // The mode is tested before the cast, because content_state is a PictureWindowState just for
  // picture levels.
  if (!level || level->mode != kLevelModePicture || !level->content_state) return nullptr;
  return static_cast<PictureWindowState*>(level->content_state)->timelapse;
}

// Switches the mode without restarting anything, unlike mode_toggle; the caller's countdown goes
// on. Setting the mode that is already on corrects the lamps and leaves the flags alone.
void timelapse_mode_set(TimelapsePanel* p, uint8_t mode) {
  const bool capture_mode = mode == kTimelapseCaptureMode;
  (capture_mode ? p->next_lit : p->capture_lit) = false;
  if (p->tl_flags & mode) {
    lamps_show(p);
    return;
  }
  (capture_mode ? p->capture_lit : p->next_lit) = true;
  lamps_show(p);
  p->tl_flags = uint8_t((p->tl_flags & ~kTimelapseRunning) | mode);
  if (capture_mode) p->tl_flags |= kTimelapseCaptureNext;
}

// Answers 0 on success and leaves kTimelapseLinkOpen to the caller, which must set it for
// link_close to work.
int timelapse_socket_open(TimelapsePanel* p) { return trigger_link_open(&p->trigger); }

Status timelapse_panel(LevelWindow* level, int32_t flag) {
  TimelapsePanel* p = timelapse_panel_of(level);
  if (!p) return STATUS_DENIED;
  // A flag other than 0 rebuilds the gadgets of an open panel, and 0 opens the panel. The script
  // list is renewed between release and build, while no menu refers to the names.
  if (flag) {
    if (!(p->window.flags & WINDOW_OPEN)) return STATUS_DENIED;
    gadgets_release(p);
    stand_script_control(level, kStandListRebuild);
    gadgets_build(p);
    timelapse_panel_layout(p);
    return STATUS_OK;
  }
  p->level = level;
  window_init(&p->window);
  p->window.style = THEME_LOOK_DIALOG;
  p->window.owner = &level->window;
  p->window.handler = timelapse_panel_handler;
  p->window.flags |= WINDOW_SIZE_MESSAGES;
  p->window.title = message_text_or_empty(kTextTitle);
  timer_init(&p->countdown_timer, &p->window, nullptr, 256);
  // The stored delay is capped again, as the slider and the number field both expect a value
  // within the range.
  p->delay = int32_t(std::min<uint32_t>(fx_setting_access(0, kSettingDelay), kTimelapseDelayMax));
  // The assignment also drops any recording, waiting or link bit outside the options, so the panel
  // opens at rest.
  p->tl_flags = uint8_t(fx_setting_access(0, kSettingFlags) & kTimelapseOptions);
  trigger_link_init(&p->trigger);
  p->trigger.confirm_host = host_ask;
  p->trigger.confirm_data = p;
  placement_set(p, level);
  // The window is registered before it is opened, so a failed opening has to take it out again.
  window_add(&p->window);
  if (window_open(&p->window) != STATUS_OK) {
    window_remove(&p->window);
    return STATUS_DENIED;
  }
  p->remaining = 0;
  p->overshoot = 0;
  // Must be set before gadgets_build, which asks through status_initial whether a script runs.
  p->script_pos = -1;
  p->script_op = 0;
  p->script_flags = 0;
  p->gauge_value = RangeValue{0, 0, kGaugeStart, 0};
  p->script_choice = 0;
  p->status_text = nullptr;
  stand_script_control(level, kStandListTake);
  gadgets_build(p);
  // A remembered trigger server starts listening as soon as the panel opens. If that fails the
  // option goes off without the failure message that socket_failed shows.
  if ((p->tl_flags & kTimelapseTriggerServer) && !(p->tl_flags & kTimelapseLinkOpen)) {
    if (timelapse_socket_open(p) == 0) {
      p->tl_flags |= kTimelapseLinkOpen;
    } else {
      p->tl_flags &= uint8_t(~kTimelapseTriggerServer);
      p->trigger_value.choice = 0;
      trigger_gadgets_active(p);
    }
  }
  // Comes after the build, because the needed height is worked out from the gadgets' own minimum
  // sizes.
  size_fit(p);
  timelapse_panel_layout(p);
  return STATUS_OK;
}

void timelapse_start(LevelWindow* level, int32_t flag) {
  TimelapsePanel* p = timelapse_panel_of(level);
  if (!p) return;
  // Flag 1 asks for a full delay and falls back to Capture mode when no mode is on; a mode already
  // chosen is kept.
  if (flag == 1) {
    p->remaining = 0;
    if (!running(p)) {
      p->capture_lit = true;
      lamps_show(p);
      p->tl_flags = uint8_t((p->tl_flags & ~(kTimelapseCaptureNext | kTimelapseRunning)) | kTimelapseCaptureMode);
    }
  }
  p->overshoot = 0;
  // A chosen script takes over the timing: the former one is released, the new one selected and
  // its run started. Anything but STATUS_CONTINUE from the start falls through to the release and
  // stop below.
  if (p->script_choice > 0) {
    stand_script_control(level, 0);
    if (stand_script_control(level, p->script_choice) == STATUS_OK) {
      window_add_polled(&p->window);
      if (stand_script_control(level, kStandRunStart) == STATUS_CONTINUE) return;
    }
    stand_script_control(level, 0);
    window_add(&p->window);
    timelapse_stop(p);
    return;
  }
  timer_stop(&p->countdown_timer);
  timer_init(&p->countdown_timer, &p->window, nullptr, 256);
  // A countdown still within the delay goes on: with a delay of 30, 12 left stays 12, while 0 or
  // 45 left becomes 30. A single run begins with the full delay.
  if (p->remaining == 0 || p->remaining > uint32_t(p->delay) || (p->tl_flags & kTimelapseSingleRun)) {
    p->remaining = uint32_t(p->delay);
    p->gauge_value.total = uint32_t(p->delay);
    timelapse_gauge_update(p);
  }
  if (!(p->tl_flags & kTimelapseTriggerServer)) {
    timer_start(&p->countdown_timer);
    return;
  }
  if (!(p->tl_flags & kTimelapseLinkOpen)) {
    if (const int status = timelapse_socket_open(p); status != 0) {
      socket_failed(p, status);
      return;
    }
  }
  // The timer stays off here; trigger_arrived starts it when a character comes, and the polled
  // registration brings the idle messages that look for one.
  p->tl_flags |= kTimelapseLinkOpen | kTimelapseWaiting;
  status_set(p, p->text_waiting);
  window_add_polled(&p->window);
}

// Sets the next interval. Modes 1 and 2 start a countdown from fresh, and mode 1 waits for the
// trigger first when the server is on; any other mode goes on with the recording after a picture.
void timelapse_control(TimelapsePanel* p, int32_t seconds, int32_t mode) {
  const uint32_t s = uint32_t(std::max(seconds, 0));
  const bool trigger = p->tl_flags & kTimelapseTriggerServer;
  if (mode == 1 || mode == 2) {
    timer_stop(&p->countdown_timer);
    timer_init(&p->countdown_timer, &p->window, nullptr, 256);
    if (mode == 1 && trigger) {
      if (!(p->tl_flags & kTimelapseLinkOpen)) {
        if (const int status = timelapse_socket_open(p); status != 0) {
          socket_failed(p, status);
          script_release(p);
          return;
        }
      }
      p->tl_flags |= kTimelapseLinkOpen | kTimelapseWaiting;
      status_set(p, p->text_waiting);
      p->remaining = s;
      timelapse_gauge_update(p);
      window_add_polled(&p->window);
      return;
    }
    timer_start(&p->countdown_timer);
  } else {
    // In a single run the first picture ends the recording, so no further interval is set.
    if ((p->tl_flags & kTimelapseSingleRun) && running(p)) {
      timelapse_stop(p);
      return;
    }
    // After the first picture a Capture recording goes on with "Next".
    if (p->tl_flags & kTimelapseCaptureMode) timelapse_mode_set(p, kTimelapseNextMode);
    // With the trigger server on, every further picture needs its own trigger, so the timer stops
    // until trigger_arrived starts it again.
    if (trigger && !waiting(p)) {
      p->tl_flags |= kTimelapseWaiting;
      status_set(p, p->text_waiting);
      timer_stop(&p->countdown_timer);
      p->remaining = s;
      timelapse_gauge_update(p);
      window_add_polled(&p->window);
      return;
    }
  }
  const uint32_t overshoot = uint32_t(std::max(p->overshoot, 0));
  p->overshoot = 0;
  if (s > 0) {
    p->gauge_value.total = s;
    // The overshoot shortens the interval but leaves at least 1: for 10 seconds, an overshoot of 3
    // gives 7 and one of 25 gives 10 - 9 = 1.
    p->remaining = s - std::min(s - 1, overshoot);
  } else {
    // With no delay, remaining is 1 so that the next tick fires in a script, and the total of 0
    // makes the status read "No delay" and the gauge empty.
    p->remaining = 1;
    p->gauge_value.total = 0;
  }
  if (!p->built) return;
  if (!waiting(p)) seconds_show(p, s > 0);
  gauge_show(p);
}

void timelapse_gauge_update(TimelapsePanel* p) {
  // While the panel waits for a trigger its waiting text must stay, so just the gauge is
  // refreshed.
  if (!waiting(p)) seconds_show(p, p->gauge_value.total != 0);
  gauge_show(p);
}

// Ends the recording and leaves the options as they are. A script is not released here; that takes
// a separate script_release.
void timelapse_stop(TimelapsePanel* p) {
  p->capture_lit = false;
  p->next_lit = false;
  lamps_show(p);
  p->remaining = 0;
  p->tl_flags &= uint8_t(~(kTimelapseCaptureNext | kTimelapseWaiting | kTimelapseRunning));
  if (p->gauge_value.position != 0) {
    p->gauge_value.position = 0;
    if (p->built) gauge_update(&p->gauge);
  }
  link_close(p);
  timer_stop(&p->countdown_timer);
  status_set(p, p->text_stopped);
}

// Gives the label the width of its text at the row's right end and the gauge the rest. Flag 0 sets
// the rectangles without drawing, for rows_place; another value draws too.
void timelapse_status_layout(TimelapsePanel* p, int32_t flag) {
  p->status_value.source = p->status_text ? p->status_text : "";
  if (!p->built) return;
  // The right edge comes from status_place, since the gauge's own right edge moves with the text
  // and would shrink the row at each call.
  const Rect row = {p->gauge.gadget.box.rect.x1, p->gauge.gadget.box.rect.y1,
                    p->status_place.x2, p->gauge.gadget.box.rect.y2};
  const int32_t width = status_width(p);
  Rect label = {row.x2 - width, row.y1, row.x2, row.y2};
  // For a row from 4 to 296 and a text needing 58, the label takes 238 to 296 and the gauge 4 to
  // 234. The maximum keeps the gauge from a negative width under a long text.
  Rect gauge = {row.x1, row.y1, std::max(row.x1, label.x1 - kMargin), row.y2};
  // If the label keeps its rectangle, redrawing its text is enough; a new width also moves the
  // gauge and uncovers background, so the whole dialog is redrawn.
  const bool moved = std::memcmp(&label, &p->status_label.gadget.box.rect, sizeof label) != 0;
  p->status_label.gadget.box.rect = label;
  p->gauge.gadget.box.rect = gauge;
  if (!flag) return;
  if (moved) {
    gauge_place(&p->gauge);
    dialog_redraw(&p->window);
  } else {
    label_update(&p->status_label);
  }
}

namespace {

// Places every gadget in rows within the window's width; answers the height the rows take.
int32_t rows_place(TimelapsePanel* p) {
  const int32_t W = p->window.width, m = kMargin;
  auto height_of = [](const GadgetRecord& g) { return std::max(g.box.min_height, 12); };
  // All rows share the height of the tallest gadget, at least 12, so the rows line up.
  int32_t rh = 12;
  for (GadgetRecord* g = p->window.gadgets; g; g = g->next) rh = std::max(rh, height_of(*g));
  int32_t x = m, y = m;
  auto row_end = [&] {
    x = m;
    y += rh + m;
  };
  auto flow = [&](GadgetRecord& g, int32_t width) {
    // Wraps only when the row already holds something, so a gadget wider than the window gets a
    // row of its own without an empty one before it. At width 200, a 90 wide gadget at x 120 would
    // reach 210, past 196, and moves down.
    if (x > m && x + width > W - m) row_end();
    g.box.rect = {x, y, x + width, y + rh};
    x += width + m;
  };
  // The gauge and the status share the first row; the status is placed by its text.
  p->gauge.gadget.box.rect = {m, y, W - m, y + rh};
  p->status_place = {m, y, W - m, y + rh};
  // Needs the gauge's rectangle and status_place from the lines above, as it divides that row
  // between the two.
  timelapse_status_layout(p, 0);
  row_end();
  p->delay_slider.gadget.box.rect = {m, y, W - m, y + rh};
  row_end();
  flow(p->delay_input.gadget, std::max(p->delay_input.gadget.box.min_width, 40));
  flow(p->seconds_label.gadget, p->seconds_label.gadget.box.min_width);
  row_end();
  flow(p->single_box.gadget, p->single_box.gadget.box.min_width);
  flow(p->trigger_box.gadget, p->trigger_box.gadget.box.min_width);
  flow(p->host_input.gadget, std::max(p->host_input.gadget.box.min_width, 100));
  flow(p->port_label.gadget, p->port_label.gadget.box.min_width);
  // Room for the highest port number.
  flow(p->port_input.gadget,
       std::max({p->port_input.gadget.box.min_width, 50, input_width_for(&p->port_input, "65535")}));
  flow(p->renumber_box.gadget, p->renumber_box.gadget.box.min_width);
  row_end();
  flow(p->script_label.gadget, p->script_label.gadget.box.min_width);
  flow(p->script_menu.gadget, std::max(p->script_menu.gadget.box.min_width + 2 * m, 80));
  row_end();
  // "Capture", "Next" and "Stop" share the width of "Capture" plus 4, unless one of them needs
  // more for its own text.
  const int32_t shared = p->capture_button.gadget.box.min_width + 4;
  for (ButtonGadget* b : {&p->capture_button, &p->next_button, &p->stop_button}) {
    flow(b->gadget, std::max(shared, b->gadget.box.min_width));
  }
  flow(p->close_button.gadget, p->close_button.gadget.box.min_width + 2 * m);
  // y is still the top of the last row, so its height and the lower margin are added: 100 with
  // rows of 20 gives 124.
  return y + rh + m;
}

}  // namespace

// Places and redraws everything at the window's present width. The height that rows_place answers
// is not used, so a size chosen by the user stays.
void timelapse_panel_layout(TimelapsePanel* p) {
  if (!p->built) return;
  rows_place(p);
  gauge_update(&p->gauge);
  label_update(&p->status_label);
  scroller_update(&p->delay_slider);
  for (InputGadget* i : {&p->delay_input, &p->host_input, &p->port_input}) input_update(i);
  for (LabelGadget* l : {&p->seconds_label, &p->port_label, &p->script_label}) label_update(l);
  for (CheckBoxGadget* b : {&p->single_box, &p->trigger_box, &p->renumber_box}) control_update(b);
  for (ButtonGadget* b : {&p->script_menu, &p->capture_button, &p->next_button, &p->stop_button,
                          &p->close_button}) {
    button_update(b);
  }
  dialog_redraw(&p->window);
}

void timelapse_panel_close(TimelapsePanel* p, int32_t flag) {
  // A flag other than 0 takes down the gadgets alone; the window stays open and the settings are
  // not stored.
  if (flag) {
    gadgets_release(p);
    return;
  }
  if (!(p->window.flags & WINDOW_OPEN) && !p->built) return;
  stand_script_control(p->level, kStandListDrop);
  gadgets_release(p);
  timer_stop(&p->countdown_timer);
  link_close(p);
  p->tl_flags &= uint8_t(~(kTimelapseCaptureNext | kTimelapseWaiting | kTimelapseRunning));
  // Stored while the window still has its size and the host and port buffers hold their text.
  settings_store(p);
  // The failure message and the host question hang on fields of this panel, so both are closed
  // before the window goes.
  if (p->messages) message_window_close(p->messages, 0);
  if (p->host_question) message_window_close(p->host_question, 0);
  window_remove(&p->window);
}

int timelapse_panel_handler(MessageRecord* m) {
  TimelapsePanel* p = panel_of_window(m->target);
  switch (m->code) {
    case MSG_KEY:
      key_message(p, m);
      return 0;
    case MESSAGE_RESIZED:
      timelapse_panel_layout(p);
      return 0;
    case MSG_IDLE:
      idle_poll(p);
      return 0;
    // Both timer messages carry the elapsed amount, and ticks decides by it whether the countdown
    // has ended.
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      ticks(p, payload_i64(m));
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      if (p->window.flags & WINDOW_OPEN) timelapse_panel_close(p, 0);
      return 0;
    case MSG_REBUILD:
      // A rebuild comes as two messages: with MF_OFF the gadgets are released, and without it
      // timelapse_panel builds them anew through its non-zero flag.
      if (m->flags & MF_OFF) gadgets_release(p);
      else timelapse_panel(p->level, -1);
      return 0;
    case MSG_CHANGED:
      gadget_message(p, m);
      return 0;
    default:
      return window_default_handler(m);
  }
}
