// The camera settings dialog: the settings of a still camera in a list, the chosen setting's
// value on a choice button (at most 20 values with texts) or a slider (the others), "Reset this"
// and "Reset all" back to the reference values, "Load values" and "Save values" through a file
// request, and "Close". Every change goes to the device through the dialog's event callback
// (camera_settings.h); a second click on the selected row, or the context click, opens a pop-up
// of the setting's values (or "Reset this" for a range) at the pointer.
#pragma once
#include <cstdint>

#include "capture/camera_settings.h"
#include "display/window_record.h"
#include "foundation/file_request.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/list_view.h"
#include "gui/scroller.h"

struct StillCamera;
struct CameraReference;

// Gadget ids.
enum CameraSettingsGadget : uint32_t {
  kGadgetList = 100,
  kGadgetChoice = 101,
  kGadgetSlider = 102,
  kGadgetResetThis = 103,
  kGadgetResetAll = 104,
  kGadgetLoad = 105,
  kGadgetSave = 106,
  kGadgetClose = 107,
  kGadgetRefresh = 108,
};

constexpr int32_t kSettingsPopupMax = 20;

using CameraSettingsCallback = void (*)(CameraSettingsDialog* dialog, int32_t row, int32_t value,
                                        int32_t event);

struct CameraSettingsDialog {
  WindowRecord window;  // first: the engine's window is the record
  ListGadget list;
  GadgetValue list_value;
  ListRowDrawer rows;
  ButtonGadget choice;
  GadgetValue choice_value;
  ScrollerGadget slider;
  RangeValue slider_value;
  ButtonGadget reset_this, reset_all, load, save, close;
  GadgetValue reset_this_value, reset_all_value, load_value, save_value, close_value;
  ButtonGadget popup;  // the window's pop-up menu
  GadgetValue popup_value;
  const char* popup_texts[kSettingsPopupMax + 1];
  int32_t popup_first;
  // The fixed value lists.
  const char* none_list[2];
  const char* off_on[3];
  const char* off_on_none[4];
  const char* reset_list[2];
  // The value gadget's state: its texts, value and count; whether the slider shows.
  const char* const* value_texts;
  uint32_t value, count;
  bool device_texts;
  bool slider_shown;
  bool built;
  bool has_load, has_save;
  bool close_armed;
  bool list_popup, slider_popup;  // a pop-up is open, opened from the list or the slider
  bool popup_resets;              // the open pop-up is the single "Reset this"
  int32_t selected;               // the row selected before the last list notice
  const char** row_texts;         // the labels the list shows, null-terminated
  FileRequest request;
  bool request_open;
  int32_t answer;                 // event 9's answer
  CameraReference** reference_slot;
  CameraSettingsCallback callback;
  StillCamera* camera;
  uint32_t identity;  // 'GP2M'
  CameraSettingsEntry* entries;
  int32_t pointer_x, pointer_y;  // where a tip is asked for
  char tip[64];
  char title[80];
};

// Builds the dialog (rebuild: the gadgets again after a language change): 0, or 14 when the
// window cannot be opened (the caller frees the record).
Status camera_settings_dialog(CameraSettingsDialog* dialog, WindowRecord* owner, int32_t rebuild);
// Releases the gadgets; without the release-pass flag also closes the file request and the
// window and sends event 1 (which frees the record), with it sends event 3.
void camera_settings_close(CameraSettingsDialog* dialog, int32_t release_pass);
void camera_settings_refresh(CameraSettingsDialog* dialog, int32_t reload);
void camera_settings_layout(CameraSettingsDialog* dialog);
int camera_settings_dialog_handler(MessageRecord* message);

// A camera's dialog: made and built over the owner (freed again when it cannot open), and
// closed when one is open.
void camera_settings_open_for(StillCamera* camera, WindowRecord* owner);
void camera_settings_close_if_open(StillCamera* camera);
