// The "Timelapse recording" panel of a picture content's level window: captures repeated after
// a countdown, on each character a trigger client sends, or step by step under a camera-stand
// script. A recording presses the picture window's own "Capture" and "Next" buttons, so every
// capture goes the picture window's ordinary way; the picture window is reached through
// TimelapsePictureHooks, which it fills when it is installed. The panel's record lives with the
// picture window's state (PictureWindowState::timelapse), so its settings outlive the window.
#pragma once
#include <cstdint>

#include "capture/timelapse_trigger.h"
#include "display/window_record.h"
#include "foundation/status.h"
#include "foundation/text_format.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/gauge.h"
#include "gui/label.h"
#include "gui/scroller.h"
#include "gui/text_input.h"
#include "gui/timer.h"

struct LevelWindow;
struct MessageRequest;

// Gadget commands of the panel.
enum TimelapseCommand : uint32_t {
  kTimelapseSlider = 1,
  kTimelapseDelayInput = 2,
  kTimelapseSingleBox = 3,
  kTimelapseTriggerBox = 4,
  kTimelapseHostInput = 5,
  kTimelapsePortInput = 6,
  kTimelapseRenumberBox = 7,
  kTimelapseScriptMenu = 8,
  kTimelapseCaptureButton = 9,
  kTimelapseNextButton = 10,
  kTimelapseStopButton = 11,
  kTimelapseCloseButton = 12,
};

// Picture window buttons a recording presses.
constexpr int32_t kPictureRunning = 162;
constexpr int32_t kPictureScanIn = 175;
constexpr int32_t kPictureAccumulate = 184;

// Codes of the script's running state (TimelapsePanel::script_op) besides the program's.
constexpr uint8_t kScriptWaitDone = 24;
constexpr uint8_t kScriptKeyCapture = 25;
constexpr uint8_t kScriptKeyNext = 26;

// Bits of TimelapsePanel::script_flags.
constexpr uint8_t kScriptInfoShown = 0x01;
constexpr uint8_t kScriptPrefix = 0x02;
constexpr uint8_t kScriptSuffix = 0x04;
constexpr uint8_t kScriptNoPicture = 0x08;
constexpr uint8_t kScriptRelease = 0x10;
constexpr uint8_t kScriptKeyAnswered = 0x20;

constexpr int32_t kScriptAffixMax = 10;

// What the panel and the stand scripts do through the picture window. Each may be null.
struct TimelapsePictureHooks {
  // Sends the level window's handler the gadget value message of the picture window's button
  // (157 "Capture", 158 "Next" with the value word cleared, 175 "Scan in", 184 "Accumulate").
  void (*press)(LevelWindow* level, int32_t code);
  // "Running picture" switched on or off and its code 162 sent, unless the grabbing state's
  // bit 0x4 is set or it is already so.
  void (*running_picture)(LevelWindow* level, int32_t on);
  // The "Left:" (eye 1) or "Right:" (eye 2) capture toggle switched on or off, redrawn when it
  // changes; whether "For the Left" or "For the Right" is lit; stereo_eye_select (0 none).
  void (*stereo_toggle)(LevelWindow* level, int32_t eye, int32_t on);
  bool (*eye_lit)(LevelWindow* level, int32_t eye);
  void (*eye_select)(LevelWindow* level, int32_t eye);
  // A script pass begins: the accumulation count 0 with its gadgets, the eye markers cleared.
  void (*pass_reset)(LevelWindow* level);
  void (*info_line_update)(LevelWindow* level);
  // The natural size of the picture window's "Timelapse" button.
  void (*button_size)(LevelWindow* level, int32_t* width, int32_t* height);
};
TimelapsePictureHooks* timelapse_picture_hooks();

struct TimelapsePanel {
  WindowRecord window;
  TimerRecord countdown_timer;
  GaugeGadget gauge;
  LabelGadget status_label;
  ScrollerGadget delay_slider;
  InputGadget delay_input;
  LabelGadget seconds_label;
  CheckBoxGadget single_box, trigger_box;
  InputGadget host_input;
  LabelGadget port_label;
  InputGadget port_input;
  CheckBoxGadget renumber_box;
  LabelGadget script_label;
  ButtonGadget script_menu, capture_button, next_button, stop_button, close_button;
  RangeValue gauge_value;  // position: the value shown; total: gauge_max
  RangeValue slider_value;
  NumberValue delay_input_value;
  GadgetValue status_value, seconds_value, single_value, trigger_value, port_label_value,
      renumber_value, script_label_value, script_value, capture_value, next_value, stop_value,
      close_value;
  TextValue host_value, port_value;
  uint32_t remaining;
  int32_t overshoot;
  const char* status_text;
  int32_t delay;
  const char* text_waiting;
  const char* text_wait_capture;
  const char* text_stopped;
  const char* text_nonstop;
  const char* text_value;
  char seconds_text[20];
  TriggerLink trigger;
  // The stand script: compiled program, info text (length byte and characters in the program),
  // step position (-1 idle), current step's code and flags.
  uint8_t* script;
  const uint8_t* script_info;
  int32_t script_pos;
  uint8_t script_op;
  uint8_t script_flags;
  uint8_t tl_flags;
  char prefix[kScriptAffixMax + 1];
  char suffix[kScriptAffixMax + 1];
  LevelWindow* level;
  MessageRequest* messages;  // the "no socket" notice, shown once
  // The question whether to listen on a host a capture settings file gave, while it is open,
  // with the host it names.
  MessageRequest* host_question;
  FormatItem host_item;
  char asked_host[kTriggerTextMax];
  Rect status_place;
  bool capture_lit, next_lit;  // the "Capture" and "Next" toggles
  bool built;
  bool close_armed;
  int32_t script_choice;
};

// Opens the panel of the level window's picture content (flag 0), or rebuilds its gadgets in
// the open window keeping every value (other flags). 0, or 14 when the window cannot be opened
// or the level window has no picture content.
Status timelapse_panel(LevelWindow* level, int32_t flag);
int timelapse_panel_handler(MessageRecord* message);
// Mode 1: a countdown or, with the trigger on, a wait for a trigger of the given seconds;
// mode 2: a plain countdown; mode 0: goes on after a capture filed during a recording.
void timelapse_control(TimelapsePanel* panel, int32_t seconds, int32_t mode);
// Flag 1 starts a recording (in the Capture mode when none runs); 0 starts it again with
// changed settings.
void timelapse_start(LevelWindow* level, int32_t flag);
// Places the status label at the right end of the gauge's row for its text; flag 0 only
// computes the places.
void timelapse_status_layout(TimelapsePanel* panel, int32_t flag);
void timelapse_panel_layout(TimelapsePanel* panel);
void timelapse_stop(TimelapsePanel* panel);
// Shows the remaining seconds (or "No delay") unless waiting, and the gauge.
void timelapse_gauge_update(TimelapsePanel* panel);
// Flag 0 closes the panel and stores its settings; -1 releases only the gadgets.
void timelapse_panel_close(TimelapsePanel* panel, int32_t flag);
// Makes the recording's mode the Capture mode (the next capture then a "Capture" too) or the
// Next mode, lighting its button and unlighting the other.
void timelapse_mode_set(TimelapsePanel* panel, uint8_t mode);
// Opens the trigger link as a listening server: 0, or not 0 on failure.
int timelapse_socket_open(TimelapsePanel* panel);
// The panel of a level window's picture content, or none.
TimelapsePanel* timelapse_panel_of(LevelWindow* level);
