// The capture page of the picture window's side panel: a list names the 30 capture parameters
// and one shared control below it edits the selected one, a slider for the numeric parameters
// and a choice for the device inputs and the on/off parameters. These helpers keep that
// control, the device list and the enabled state of the page's buttons in step with the capture
// state; the picture window builds the page.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"
#include "foundation/tag.h"
#include "gui/button.h"
#include "gui/gadget_value.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/scroller.h"

struct PictureWindowState;
struct VdigiClient;

// The slider's value callbacks: request 0 steps down, 3 up, any other answers the value.
using CaptureStepFn = int32_t (*)(GadgetRecord* gadget, int32_t request, int32_t value);

// Entries of the device list: "No input device" or "Not selected", then at most 18 devices.
constexpr int32_t kCaptureDeviceMax = 18;

struct CapturePage {
  int32_t selected;  // the parameter shown, 0 ... 29
  ScrollerGadget slider;
  RangeValue slider_value;
  CaptureStepFn step;  // the slider's value callback, or none
  ButtonGadget choice;
  GadgetValue choice_value;
  LabelGadget label;  // the parameter's name; its handler is capture_label_draw
  GadgetValue label_value;
  Rect area;  // where the name label and the slider or the choice stand
  const ListGadget* parameter_list;  // the list naming the parameters, or none
  // The choice's lists: the paper, colour and on/off lists of the table, and the inputs the
  // device reports (none when it reports no names).
  const char* paper_list[3];
  const char* colour_list[3];
  const char* on_off_list[3];
  const char* const* input_names;
  // The device list and its parallel list of class tags; both end with a null entry.
  const char* devices[kCaptureDeviceMax + 2];
  Tag device_tags[kCaptureDeviceMax + 2];
  // The first entry ("Not selected" or "No input device") in the display's form, as the device
  // names are: the text is kept in the texts' own form, with escapes for accented letters.
  char first_device[256];
  int32_t device_count;
  int32_t active_device;
  // The page's buttons: the paper's "Clear", the three clip-mask buttons (shown or not), and the
  // button that follows the optional check box (none without it).
  ButtonGadget paper_clear;
  ButtonGadget mask_buttons[3];
  bool mask_buttons_shown;
  ButtonGadget* dependent;
  GadgetValue* dependent_check;  // the check box's value; its choice is the check state
  uint32_t tip_keys[3];  // the key slots of Brightness, Contrast and Shadow mask
};

// Updates the shared control when index is the selected parameter.
void capture_slider_update(PictureWindowState* state, int32_t index);
// Enables the page's buttons from the capture state; quiet changes flags without redrawing.
void capture_gadgets_enable(PictureWindowState* state, int32_t quiet);
// Builds the device list from the digitizers registered on 'VDIG'.
void capture_input_list_build(PictureWindowState* state);
// Looks up the list's first entry ("Not selected" or "No input device") in the present language
// again, as a rebuild of the panel after a language change needs.
void capture_input_first_entry(PictureWindowState* state);
// The handler of the page's name label (owner: the page's LabelGadget): MSG_REBUILD is its
// layout pass (beside the slider, or as a parameter list row while a choice parameter from
// "The paper is white" on is shown; the control takes the rest of the area), MSG_TIP_REQUEST
// its tip, anything else the label's own handling.
int capture_label_draw(MessageRecord* message, GadgetRecord* gadget);

int32_t field_width_step(GadgetRecord* gadget, int32_t request, int32_t value);
int32_t field_height_step(GadgetRecord* gadget, int32_t request, int32_t value);
int32_t field_aspect_step(GadgetRecord* gadget, int32_t request, int32_t value);

// The message callback a capture client keeps while no device serves it: 102 for a grab
// (message 1), 0 for anything else.
Status capture_idle_callback(VdigiClient* client, int32_t message);

// Whether a page button takes clicks.
bool capture_gadget_enabled(const GadgetRecord* gadget);
