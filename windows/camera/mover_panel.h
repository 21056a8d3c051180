// The camera window's gadgets besides the view and its scroll controls: the top row of view
// options, the output buttons of the bottom row and the parameter panel whose gadgets follow
// the panel mode (what is being edited). Each gadget comes from one table entry with its command
// code, look, label, choices and bound action; the layout, the enable states and the values shown
// follow the mode and the current point, key or segment of the mover.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/scroller.h"
#include "gui/text_input.h"
#include "windows/camera/mover_panel_rules.h"

struct CameraWindowState;

// Command codes of the top and bottom rows.
enum CameraRowCode : uint32_t {
  kCamOverlayCheck = 100, kCamOverlayInput = 101, kCamSheetMode = 102, kCamOriginalPictures = 103,
  kCamShowGrid = 104,
  kCamResetView = 106, kCamFrameInput = 112, kCamFinalQuality = 140, kCamPrint = 146, kCamStereo = 160,
};

// One gadget of the table, built or not.
struct CameraGadget {
  union {
    ButtonGadget button;
    CheckBoxGadget check;
    InputGadget input;
    LabelGadget label;
    ScrollerGadget slider;
  };
  GadgetRecord* made;  // null: the gadget does not exist
  GadgetValue value;
  NumberValue number;
  TextValue text;
  RangeValue range;
  const char* texts[12];
};

constexpr int32_t kCameraGadgetCount = 64;
constexpr int32_t kCameraLabelCount = 10;

struct CameraPanel {
  CameraGadget gadgets[kCameraGadgetCount];
  // Labels: the four value inputs', "Start:", "Length:", the three speeds', "Stereoscopic:";
  // "Segment type:" and "Subdivision mode:" stand before their menus as the menus' captions.
  LabelGadget labels[kCameraLabelCount];
  GadgetValue label_values[kCameraLabelCount];
  LabelGadget segment_labels[2];
  GadgetValue segment_label_values[2];
  char position_caption[24];
  char position_entries[64][16];  // "Point %d." and "Segment %d." by turns
  const char* position_texts[65];
  uint8_t position_record[28];    // the in-memory copy "Save" with alt_menu1 keeps
  bool position_record_kept;
  int32_t value_label_width;      // the widest text the value labels take
  Rect area;                      // the panel's area in the window
  bool built;
};

// The panel's gadget of a command code, or null when it does not exist.
CameraGadget* camera_gadget(CameraWindowState* state, uint32_t code);
// The command code of the gadget whose value record this is, 0 when none of the table's.
uint32_t camera_gadget_code_of(CameraWindowState* state, const void* value);
// Its on state (check box, toggle) or choice; 0 when it does not exist.
uint32_t camera_gadget_value(CameraWindowState* state, uint32_t code);
// Sets a check box, toggle or choice and redraws it when shown.
void camera_gadget_set(CameraWindowState* state, uint32_t code, uint32_t value);

// Builds every gadget of the table that the user's rights and the registered classes allow;
// a rebuild keeps their values except "Level's 3D position", "Pan & Scan" and "Revert".
void mover_panel_build(CameraWindowState* state, bool rebuild);
void mover_panel_release(CameraWindowState* state);

// The top row in the level window's band (content code 1): answers the height used.
int32_t camera_top_row_layout(CameraWindowState* state, const Rect& band);
// The output buttons at the right of the bottom row, from the right edge leftwards; answers the
// left edge left to the frame controls.
int32_t camera_bottom_buttons_layout(CameraWindowState* state, int32_t left, int32_t right,
                                     int32_t y, int32_t height);
// The rows the panel needs at most, for the content layout.
int32_t mover_panel_height(CameraWindowState* state);

// The error look of value input i (0 to 3): its text in the theme's error colour, set when the
// input's text cannot be used and taken off when the input is edited again.
void camera_value_input_error(CameraWindowState* state, int32_t input, bool on);
bool camera_value_input_in_error(const CameraWindowState* state, int32_t input);

// Places the gadgets of panel_mode in the panel's area.
void mover_panel_layout(CameraWindowState* state);
// how 0 stores the mode; how 1 and 2 rebuild the panel on a change of mode or of the row's
// level-ness, and otherwise update the enable states (1) or refresh the values (2).
void mover_panel_set_mode(CameraWindowState* state, uint32_t mode, int32_t how);
// Points the Pan & Scan panel's view of the mover mode at the panel mode and its current path
// (none below the mover modes).
void mover_mode_record_sync(CameraWindowState* state, uint32_t mode);
// Lays out and redraws every shown gadget of the table after their places changed.
void mover_panel_gadgets_update(CameraWindowState* state);
// Recomputes the shown gadgets from the mover; partial: only the value-bearing ones and the
// common gadgets named by panel_dirty.
void mover_panel_refresh(CameraWindowState* state, bool partial);
// Hides every gadget of the mode and of the common set.
void mover_panel_disable(CameraWindowState* state);
// The disabled look of "Extend", "Transpose", "Transpose:" and "Picture content".
void mover_panel_enable_update(CameraWindowState* state, bool redraw);
// The key step of the three speed sliders: they stop at 0, 128, 255 and at each other's values.
uint32_t speed_slider_step(ScrollerGadget* slider, uint32_t mode, uint32_t proposed,
                           uint32_t third, uint32_t jump);
// The 28-byte position record of the panel's values; 1004 with the bad input's index.
Status position_data_build(CameraWindowState* state, uint8_t* record, int32_t* bad_input);
