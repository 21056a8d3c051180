// The playback override dialog ("Override playback defaults") of an x-sheet window: the
// x-sheet's own play interval, play speed, field aspect and pixel resolution, each switched on
// or off by its check box and written into the x-sheet's frame format the moment it changes,
// so that everything playing or rendering the x-sheet follows it. The field aspect and the
// resolution can also be taken from the picture item at the x-sheet window's cursor. The record
// is embedded in the x-sheet window's state and reused at every opening.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/scroller.h"
#include "gui/text_input.h"
#include "gui/timer.h"
#include "scene/movie_watchers.h"
#include "scene/scene_record.h"

struct MovieRecord;

// Gadget commands.
enum PlaybackOverrideCommand : uint32_t {
  kOverrideResolution = 1,
  kOverrideWidth = 2,
  kOverrideHeight = 3,
  kOverrideAspect = 4,
  kOverrideAspectSlider = 5,
  kOverrideSpeed = 6,
  kOverrideRate = 7,
  kOverrideFromItem = 8,
  kOverrideInterval = 9,
  kOverrideFirst = 10,
  kOverrideLast = 11,
  kOverrideHelp = 12,
  kOverrideOk = 13,
};

constexpr uint32_t kOverrideRateText = 14;
constexpr uint32_t kOverrideShapeText = 50;
constexpr int16_t kOverridePlacementKey = 3;
constexpr uint32_t kOverrideHelpTopic = 0x10080032;

// The rate presets of the "Frames/sec:" menu (24.8 fixed point): 23.976, 24, 25, 29.968, 30.
constexpr uint32_t kOverrideRatePresets[5] = {6137, 6144, 6400, 7671, 7680};

struct PlaybackOverrideDialog {
  WindowRecord window;
  TimerRecord aspect_timer;
  ButtonGadget popup;
  GadgetValue popup_value;
  CheckBoxGadget interval_box, speed_box, aspect_box, resolution_box;
  LabelGadget first_label, last_label, rate_label, shape_label, width_label, height_label;
  InputGadget first_input, last_input, rate_input, width_input, height_input;
  ScrollerGadget aspect_slider;
  ButtonGadget item_button, help_button, ok_button;
  GadgetValue interval_on, speed_on, aspect_on, resolution_on;  // choice: the box's state
  GadgetValue first_label_value, last_label_value, rate_label_value, shape_label_value,
      width_label_value, height_label_value, item_value, help_value, ok_value;
  NumberValue first_value, last_value, width_value, height_value;
  TextValue rate_value;
  char rate_text[kOverrideRateText];
  RangeValue aspect_index;  // position: aspect - 100
  XsheetWatcher xsheet_watcher;
  SceneWatcher scene_watcher;
  MovieWatcher movie_watcher;
  uint32_t current_cell;
  int32_t gap;
  uint32_t rate_shown;
  XsheetRecord* xsheet;
  const char* shape_format;
  char shape_text[kOverrideShapeText];
  const char* rate_menu[12];
  const char* width_menu[24];
  const char* height_menu[20];
  const char* aspect_menu[16];
  char width_names[17][24];
  char height_names[13][28];
  uint8_t aspect_pending;
  int32_t menu_choice;  // a field menu's entry handed over by the popup, -1 none
  bool built;
  bool watching;
  bool aspect_popup;  // the aspect presets menu is open
};

// Opens the dialog for the x-sheet (rebuild 0), or rebuilds the gadgets of the open dialog from
// their present states (rebuild -1). 0; 14 when the dialog or the x-sheet is missing, the
// x-sheet has no scene or the scene no movie, or the window fails to open.
Status playback_override_open(PlaybackOverrideDialog* dialog, XsheetRecord* xsheet, uint32_t cell,
                              WindowRecord* owner, int32_t rebuild);
// The x-sheet window's current cell: "From the selected item" is active exactly when it names a
// picture ('P' or 'X') with a header; with redraw the button is drawn again.
void playback_override_item_set(PlaybackOverrideDialog* dialog, uint32_t cell, int32_t redraw);
void playback_override_close_if_open(PlaybackOverrideDialog* dialog, int32_t mode);
// Mode 0 closes (timer, gadgets, placement, watchers, window); -1 releases the gadgets only.
void playback_override_teardown(PlaybackOverrideDialog* dialog, int32_t mode);
int playback_override_handler(MessageRecord* message);
void playback_override_layout(PlaybackOverrideDialog* dialog);
// Reads the x-sheet's format again into the boxes and fields.
void playback_override_refresh(PlaybackOverrideDialog* dialog);
Status playback_override_scene_changed(SceneWatcher* watcher, int32_t number, void* object,
                                       uint8_t tag, uint8_t subtag);
void playback_override_movie_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code);
