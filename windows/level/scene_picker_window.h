// The scene picker's window, "Load from movie" and "Save to movie" of an x-sheet window: the
// scenes of the movie the scene list shows, in load mode the x-sheets of the chosen scene, in
// save mode the name a new scene gets, and the buttons of the mode. It follows the movie
// database while it is open and closes with its questions.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/text_input.h"
#include "scene/movie_watchers.h"
#include "windows/level/scene_list_dialog.h"

// Commands of the picker's gadgets.
enum ScenePickerCommand : uint32_t {
  kPickerName = 1,
  kPickerScenes = 2,
  kPickerXsheets = 3,
  kPickerWriteOverButton = 4,
  kPickerCreateNewButton = 5,
  kPickerLoadButton = 6,
  kPickerFileButton = 7,
  kPickerCancelButton = 8,
};

struct ScenePickerWindow {
  WindowRecord window;  // first: the engine's window is the record
  ScenePicker* picker;
  LabelGadget scenes_label;
  GadgetValue scenes_label_value;
  ListGadget scene_list;
  GadgetValue scene_list_value;
  ListGadget xsheet_list;
  GadgetValue xsheet_list_value;
  LabelGadget name_label;
  GadgetValue name_label_value;
  InputGadget name_field;
  TextValue name_value;
  // Save mode: Write over, Create new, To file, Cancel; load mode: Load, From file, Cancel.
  ButtonGadget buttons[4];
  GadgetValue button_values[4];
  int32_t button_count;
  bool write_over_greyed;
  XsheetRow* xsheet_rows;
  XsheetRowBlock* xsheet_row_blocks;
  uint32_t current_movie_key, current_scene_id;
  MovieWatcher movie_watcher;
  uint32_t movie_id;
  int32_t margin, gap;
  int32_t placement_slot;  // from the dialog placement, given back at close
  // The lists' scroll words kept across a rebuild of the gadgets (language change).
  uint32_t scene_top_row, xsheet_top_row;
  int32_t scene_top_offset, xsheet_top_offset;
  char title[100];
};

// Installs the window's open and close in the picker.
void scene_picker_window_install(ScenePicker* picker);
// Opens the window for the picker's x-sheet window: mode 0 load, 1 save. 0, or 14.
Status scene_picker_open(ScenePicker* picker, WindowRecord* parent, int32_t mode);
int scene_picker_handler(MessageRecord* message);
void scene_picker_layout(ScenePickerWindow* view);
void scene_picker_teardown(ScenePicker* picker, int32_t flag);
void scene_picker_close_if_open(ScenePicker* picker, int32_t flag);
// Closes the window, frees its record and lets go of an x-sheet the picker is bound to (with the
// picker's owner).
void scene_picker_window_free(ScenePicker* picker);
void scene_picker_movie_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code);
// The number of x-sheet rows in a chain.
uint32_t xsheet_row_count_of(const XsheetRow* rows);
// The chosen row of the scene list: its entry, identity words and name into the picker.
void scene_picker_current_row(ScenePickerWindow* view);
