// The Record variant's capture page: its gadgets (the parameter menu with its shared slider and
// choice, the reset and settings-file buttons, "Scan in", "Capture" and "Next" with the advance
// step, the capture switches, rotation, sublayer, paper, mask, crop, accumulation and eye
// controls), placed in rows below the canvas; the capture values that live with the page (crop
// options, the capture pegbar, the advance step, the naming state of a batch); the command hook
// of the variant and the handling of the page's codes. The capture itself is capture_into_level.
#pragma once
#include <cstdint>

#include "camera/pegbar.h"
#include "capture/capture_page.h"
#include "capture/capture_settings_files.h"
#include "image/image_descriptor.h"
#include "image/pixel_map.h"
#include "foundation/rect.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/scroller.h"
#include "gui/text_input.h"
#include "scene/bitmask_storing.h"
#include "windows/level/level_window.h"

struct DisplayPanels;
struct LevelWindow;
struct MessageRecord;
struct MessageRequest;
struct PictureWindow;

// Codes of the capture page's gadgets.
enum RecordCode : uint32_t {
  kRecHelp = 150,
  kRecParameters = 151,
  kRecSlider = 152,
  kRecResetThis = 153,
  kRecResetAll = 154,
  kRecLoadValues = 155,
  kRecSaveValues = 156,
  kRecCapture = 157,
  kRecNext = 158,
  kRecAdvance = 159,
  kRecScanWhen = 161,
  kRecRunning = 162,
  kRecFeedback = 164,
  kRecPaperGet = 168,
  kRecPaperClear = 169,
  kRecMaskInvert = 170,
  kRecMaskClear = 171,
  kRecMaskShape = 172,
  kRecMaskLoad = 173,
  kRecMaskSave = 174,
  kRecScanIn = 175,
  kRecRotate = 176,
  kRecSublayer = 177,
  kRecDevice = 178,
  kRecCrop = 179,
  kRecTimelapse = 180,
  kRecChroma = 181,
  kRecDeinterlace = 183,
  kRecAccumulate = 184,
  kRecAccuClear = 185,
  kRecAccuLevel = 186,
  kRecAccuField = 187,
  kRecLeft = 188,
  kRecGetLeft = 189,
  kRecRight = 190,
  kRecGetRight = 191,
  kRecChoice = 192,
  // The shadow mask's column, a slider lined up under the canvas while "Shadow mask" is on.
  kRecShadowColumn = 194,
  // Not a gadget: the undo of the capture mask's last change (the key action `undo`, and the
  // mask's "Clear" with the alternate button).
  kRecMaskUndo = 193,
};

// display_flags bits of the Record variant besides those of picture_window.h.
constexpr uint32_t kRecNextPending = 0x4;
constexpr uint32_t kRecScanRunning = 0x20000;
constexpr uint32_t kRecAltPivot = 0x80000;
constexpr uint32_t kRecManualCrop = 0x100000;
constexpr uint32_t kRecScanFirstTick = 0x800000;
constexpr uint32_t kRecPegsRecognised = 0x1000000;
constexpr uint32_t kRecActiveCrop = 0x4000000;
constexpr uint32_t kRecNoSheetReport = 0x8000000;
constexpr uint32_t kRecPictureChanged = 0x80000000;

// The canvas view's flash flags while the shutter flash runs.
constexpr uint32_t kViewFlash = 0x6000;
// The capture client's flag: the name steps after the next capture.
constexpr uint32_t kClientStepName = 0x8;
// The capture client's flags the page uses.
constexpr uint32_t kClientDeviceStopped = 0x4;
constexpr uint32_t kClientRestart = 0x400;
constexpr uint32_t kClientFreshFrame = 0x1000;
constexpr uint32_t kClientContinuous = 0x2000;

// The key of the chroma mask's undo records, beside the capture mask's (0).
constexpr int32_t kChromaMaskKey = 1;

// The crop options of "Crop to content".
struct CaptureCropOptions {
  bool enabled, active, manual, keep_ratio, standalone;
  int32_t border;  // "Add border:" 0 .. 63 percent
};

struct RecordPanel {
  bool built;
  CapturePage page;  // parameter menu value, slider (152), choice (192), paper and mask buttons
  ListGadget parameter_list;  // the 30 parameters; a right click opens the row's values
  ListRowDrawer parameter_rows;  // the rows' own drawing at the fancier theme looks
  GadgetValue parameters_value;
  ButtonGadget device, reset_this, reset_all, load_values, save_values, scan, capture, next,
      rotate, timelapse, chroma, deinterlace, sublayer, paper_get, mask_shape, mask_load, crop, accumulate,
      accu_clear, get_left, get_right;
  GadgetValue device_value, reset_this_value, reset_all_value, load_value, save_value, scan_value,
      capture_value, next_value, rotate_value, timelapse_value, chroma_value, deinterlace_value,
      sublayer_value, paper_get_value, paper_clear_value, mask_values[3], mask_shape_value, mask_load_value,
      crop_value, accumulate_value, accu_clear_value, get_left_value, get_right_value;
  CheckBoxGadget scan_when, running, feedback, left, right;
  GadgetValue scan_when_value, running_value, feedback_value, left_value, right_value;
  LabelGadget advance_label, info;
  GadgetValue advance_label_value, info_value;
  InputGadget advance, accu_field;
  NumberValue advance_value, accu_field_value;
  ScrollerGadget accu_slider;
  RangeValue accu_slider_value;
  const char* rotate_entries[11];
  const char* sublayer_entries[9];
  const char* shape_entries[4];
  const char* deinterlace_entries[5];
  GadgetRecord* placed[48];  // the gadgets in the order the rows take them
  int32_t placed_count;
  int32_t rows_height;  // what the rows took off the content area at the last layout

  // Capture values of the page.
  CaptureCropOptions crop_options;
  int32_t crop_union[4];
  uint32_t saved_selection[2];
  Pegbar peg_placement;
  int32_t peg_aspect_seen;
  FbSize field_size;
  StoredMask chroma_stored;  // the chroma mask's undo key
  PixelMap item_frame;       // the cursor item drawn as the frame ("Feedback from items")  // what a capture by the pegs gives the present frame ("Configure pegs", "Test recognition")
  FbPoint pivot;  // x below 0: none
  DisplayPanels* panels;  // holds the "Crop to content" window and its settings (none: no memory)
  CaptureSettingsWindow files;  // the settings files' view of the window
  FileRequest request;
  MessageRequest* messages;  // messages shown once per window
  // A "Next" that waits for the device's frame: the name it stepped from, given back when the
  // capture is given up, and in exposure-sheet mode the renumbering of the items after the name,
  // done only once the frame has come.
  char name_before_next[kLevelTextBytes];
  bool name_stepped;
  bool renumber_due;
  int32_t accu_level_shown;
  bool slider_popup;  // the parameter's pop-up opened from the slider waits for its answer
  bool list_popup;    // the pop-up opened from a parameter row waits for its answer
  // The shadow mask's slider (its range the visible width) and the column it gives.
  ScrollerGadget shadow_slider;
  RangeValue shadow_value;
  int32_t shadow_x;
  Rect shadow_row;  // the row the layout keeps for it, empty when none
  // The capture client attached to the active digitizer (or, without one, the idle callback).
  VdigiClient client;
  bool client_attached;
};

// Attaches the page's capture client to the active digitizer (detaching it first when it was
// attached) and makes it the state's client; the device key is the digitizer's tag, or 'FDBK'
// when no digitizer serves it.
void record_client_attach(PictureWindow* window);
// Lets the digitizer go and takes the client out of the state.
void record_client_detach(PictureWindow* window);
// The parameter sets exchanged when the digitizer (reattach: the selection changed, the client
// is attached again) or "Feedback from items" changed: the present rows kept for the old key,
// the new key's rows taken.
void record_device_exchange(PictureWindow* window, bool reattach);
// Builds the page (rebuild 0: first build, initialising the capture) and installs the hook.
Status capture_panel_build(LevelWindow* level, int32_t rebuild);
// Releases the page's gadgets; close also closes the crop window and frees its record.
void record_panel_release(PictureWindow* window, bool close);
// Places the page's rows at the bottom of the pane region below the canvas when they fit there,
// else at the bottom of the content rectangle, taking them off it.
void record_panel_place(PictureWindow* window, Rect* content, const Rect& pane);
// Lines the shadow mask's slider up under the canvas view's inner area while "Shadow mask" is on
// (hidden otherwise); its range follows the visible width, its value scaled along.
void record_shadow_slider_place(PictureWindow* window);
// Makes the placed gadgets active and draws them (on), or takes them out of use.
void record_panel_show(PictureWindow* window, bool on);
// The handler of the "Crop to content" window.
int crop_panel_handler(MessageRecord* message);
// "Add to mask": the transparent area of the Over (which 1) or Under (2) reference, rendered at
// the canvas size, is added to the capture mask (made when missing) with an undo step; the bell
// when the reference is no picture of the scene.
void reference_to_mask(PictureWindow* window, int32_t which);
// "Select all" of the crop window: cropping switched on (when off) with the whole picture as
// the crop rectangle; nothing while a capture waits or when the whole picture is cropped already.
void crop_reset(PictureWindow* window);
// The crop options follow the crop window's values; cropping and its display flags follow them.
void record_crop_sync(PictureWindow* window);
// After "Crop enabled" changed: the options and the "Crop" toggle follow it, and when cropping
// itself changed, the crop window's other gadgets, the markers and the canvas too; nothing while
// a capture waits.
void crop_state_sync(PictureWindow* window);
// Reads a border text: "n%" is n percent, a number without "%" a fraction (0.05 is 5); at most
// 63; false when it is no number (then nothing changes).
bool crop_border_parse(const char* text, int32_t* border);
// Makes the parameter list (its rows drawn by capture_param_row_draw when the theme's looks are
// fancier than plain).
void capture_param_list_build(PictureWindow* window, bool rebuild);
// Redraws the parameter's row when the list draws its own rows.
void capture_param_list_redraw_row(PictureWindow* window, int32_t row);
// Redraws every row (the list notified) when the list draws its own rows.
void capture_param_list_redraw(PictureWindow* window);
// The parameter list's command: a right click opens the row's values, a click selects the row,
// a double click (or an entered key) flips a switch row.
void capture_param_list_command(PictureWindow* window, MessageRecord* message);
// The entry chosen from a parameter's pop-up (opened from the list or the slider), taken by the
// command that follows the opening: its value goes into the slider or the choice and the
// command becomes theirs (or "Reset this" for a parameter that offers only that). 0 when the
// command is no such answer; the pop-up is forgotten either way.
uint32_t capture_param_popup_answer(PictureWindow* window, MessageRecord* message);
// What follows a change of parameter row's value: the tables, the frame size, the colour mode or
// only a redraw, as the parameter needs.
void record_row_refresh(PictureWindow* window, int32_t row);
// The closing rule after a capture page change: refresh with the flags, then the redraw mark
// cleared unless a capture waits or no device frame will come to draw the canvas (a stopped
// device, or none) while the device is the source.
void record_refresh_close(PictureWindow* window, uint32_t flags);
// The Record variant's command hook.
int picture_window_command(MessageRecord* message);
// The capture page's codes 150 .. 192 (after the hook's own steps).
void record_page_command(PictureWindow* window, MessageRecord* message, uint32_t code);
// Starts a capture: kind 1 "Capture", 2 "Next", with the display_flags value it brings.
Status capture_start(PictureWindow* window, int32_t kind, uint32_t flags);
// "For the Left" (eye 1) or "For the Right" (2): its check box on, that eye made live (or the
// neutral capture when it already was), the toggles lit as the live eye.
void record_eye_toggle(PictureWindow* window, int32_t eye);
// "Scan in".
void capture_scan_in(PictureWindow* window);
// The accumulation gadgets follow the frame average (count 0 disables them).
void record_accumulation_gadgets(PictureWindow* window);
// "Running picture" set to 0 off, 1 on or 2 on for the next capture only; the live video follows.
void record_running_set(PictureWindow* window, uint32_t value);
// The mask the mask buttons and keys act on: the chroma mask while the chroma-key dialog is open
// with a key in use, else the capture mask; its undo key comes with it.
Bitmask* record_mask_in_use(PictureWindow* window, StoredMask** stored);
// The chroma mask filed for undo (so that the mask undo brings it back), then freed.
void chroma_mask_file_and_free(PictureWindow* window);
// The capture mask and the chroma mask filed for undo, then freed: when the picture leaves the
// Record variant and when the canvas takes another size (a mask only fits its own size; the
// mask undo brings it back once the size is the same again).
void capture_masks_file_and_free(PictureWindow* window);
// Tells the user the numbered text in a message window, once while the window's earlier one is
// open.
void record_notice_id(PictureWindow* window, uint32_t text_id);
// Fills the timelapse panel's and the capture pipeline's hooks with the picture window's.
void record_hooks_install();
