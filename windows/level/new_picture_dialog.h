// The Create new picture dialog of a picture window: a name, a width, a height and a field shape
// (slider), the switches for pegs, vectors, filling and copying the current picture, offsets, and
// Load/Save values through the 'NPIC' settings file. "Create" makes the picture item in the
// level's scene through new_picture_create. One dialog exists per picture window.
#pragma once
#include <cstdint>

#include "camera/pegbar.h"
#include "display/window_record.h"
#include "foundation/file_request.h"
#include "foundation/status.h"
#include "foundation/text_format.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/scroller.h"
#include "gui/text_input.h"
#include "windows/level/new_picture_values.h"

struct MessageRequest;
struct PictureWindowState;

// Commands (gadget value words).
constexpr uint32_t kNpName = 1, kNpCalculate = 2, kNpWidth = 3, kNpHeight = 4, kNpShape = 5, kNpFixed = 6,
                   kNpPegs = 7, kNpVectors = 8, kNpFill = 11, kNpCopy = 12, kNpStretch = 13, kNpXOffset = 14,
                   kNpYOffset = 15, kNpLoad = 16, kNpSave = 17, kNpCreate = 18, kNpClose = 19;
constexpr uint32_t kNpNameBytes = 500;
constexpr int32_t kNpBoxes = 6;  // fixed, pegs, vectors, fill, copy, stretch
constexpr int32_t kNpFields = 4;  // width, height, X offset, Y offset

struct NewPictureDialog {
  WindowRecord window;  // first: the engine's window is the record
  WindowRecord* level;
  PictureWindowState* picture;
  LabelGadget labels[6];  // item, width, height, shape, X offset, Y offset
  GadgetValue label_values[6];
  InputGadget name_field;
  TextValue name_value;
  InputGadget fields[kNpFields];
  TextValue field_values[kNpFields];
  char field_texts[kNpFields][16];
  ButtonGadget calculate_button, create_button, load_button, save_button, close_button;
  GadgetValue calculate_value, create_value, load_value, save_value, close_value;
  const char* calculate_texts[4];
  const char* create_texts[4];
  ButtonGadget popup_menu;  // the context menus of the fields
  GadgetValue popup_value;
  ScrollerGadget shape_slider;
  RangeValue shape_value;
  CheckBoxGadget boxes[kNpBoxes];
  GadgetValue box_values[kNpBoxes];
  char name[kNpNameBytes];
  char shape_label[50];
  NewPictureValues values;
  uint32_t bases[kNpFields];
  Pegbar pegbar;
  bool pegbar_taken;
  uint8_t transform[136];
  bool has_transform;
  FileRequest settings_request;
  uint8_t name_error;  // 1: the name field was empty at Create
  bool built, close_armed, creating;
  bool shape_menu_waiting;  // the slider's menu of named shapes is open
  // The open question whether to create over an existing item, the name asked about and the
  // item's name in its text.
  MessageRequest* questions;
  char asked_name[kNpNameBytes];
  char existing_name[kNpNameBytes];
  FormatItem existing_argument[1];
};

// Mode 0 opens the picture window's dialog centred on (x, y) (an open one is closed first); any
// other mode rebuilds the open dialog's gadgets. 0, 1000 without memory, 14 when the window
// cannot be opened.
// The placement types the dialog asks the level window's placement for: give the dialog its
// remembered (or a measured) size before it opens, keep its size when it closes.
constexpr int32_t kNewPictureSizeGive = 2, kNewPictureSizeKeep = 3;
Status new_picture_dialog(WindowRecord* level, PictureWindowState* picture, int32_t x, int32_t y, int32_t mode);
int new_picture_dialog_handler(MessageRecord* message);
// Releases the gadgets; mode 0 also closes the settings request, clears the picture window's
// slot, removes the window and frees the record.
void new_picture_dialog_close(NewPictureDialog* dialog, int32_t mode);
void new_picture_dialog_close_if_open(NewPictureDialog* dialog, int32_t mode);
void new_picture_dialog_layout(NewPictureDialog* dialog);
// The picture window's "Create..." (closes an open dialog and opens it anew) and the action
// "paint_new_picture_dialog" (opens it, or closes it when open).
Status new_picture_dialog_command(WindowRecord* level, PictureWindowState* picture, bool toggle);
// The canvas size changed: the percent bases follow it.
void new_picture_canvas_changed(PictureWindowState* picture);
// The field shape outline drawing keeps while "Fixed aspect ratio for outline drawing" is on;
// 0 otherwise.
uint32_t new_picture_fixed_shape(PictureWindowState* picture);
// Makes the picture of the dialog's values in the picture window's scene. take_name copies the
// picture window's item name into the dialog's name first. 0; 14 when nothing was made.
Status new_picture_create(PictureWindowState* picture, int32_t take_name);
// The completion of "Load values".
void new_picture_settings_load(FileRequest* request, int32_t cancelled);
