// The Movies dialog: the window in which the user picks the movie to work on and manages the
// movie database: it lists the registered movies, creates, renames, deletes and cleans up
// movies, sets and clears their passwords, edits their user lists, picture format, finish
// values, extra gamma correction and scene-creation options, and loads or saves them as a
// movie settings file. Every change first passes the change guard (the user's right to change
// the movie's settings, then the typed password) before anything is touched, and goes through
// the movie database operations, which tell every movie watcher, this dialog among them. One
// record lives in the main window's state and is reused at every opening.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "foundation/file_request.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/scroller.h"
#include "gui/text_input.h"
#include "gui/timer.h"
#include "scene/movie_watchers.h"
#include "windows/level/scene_list_dialog.h"

struct MessageRequest;
struct MovieRecord;
struct DisplaySettingsWindow;
struct MoviesDialog;

// Gadget commands (the first word of each gadget's value).
enum MoviesCommand : uint32_t {
  kMoviesList = 1, kMoviesName = 2, kMoviesPassword = 3, kMoviesOwners = 4, kMoviesReaders = 5,
  kMoviesDisabled = 6, kMoviesNew = 7, kMoviesDelete = 8, kMoviesRename = 9, kMoviesCleanup = 10,
  kMoviesOk = 11, kMoviesRate = 12, kMoviesAspect = 13, kMoviesWidth = 14, kMoviesHeight = 15,
  kMoviesSharpness = 16, kMoviesUnfocus = 17, kMoviesNoise = 18, kMoviesInterlace = 19,
  kMoviesGamma = 20, kMoviesSetup = 21, kMoviesReadersSave = 22, kMoviesMarker = 23,
  kMoviesLoad = 24, kMoviesSave = 25, kMoviesMore = 26, kMoviesHelp = 27,
};

constexpr uint32_t kMoviesTextBytes = 500;
constexpr uint32_t kMoviesListBytes = 160;
constexpr uint32_t kMoviesChoices = 20;  // "New"/"Rename", the second entry, 18 presets
constexpr uint32_t kMoviesApplyPeriod = 512;
constexpr int32_t kMoviesCloseAnswer = 11;


enum MoviesSlider { kSliderSharpness, kSliderUnfocus, kSliderNoise, kSliderInterlace, kFinishSliders };
enum MoviesLabel {
  kLabelList, kLabelName, kLabelPassword, kLabelOwners, kLabelReaders, kLabelDisabled, kLabelRate,
  kLabelAspect, kLabelWidth, kLabelHeight, kLabelSharpness, kLabelUnfocus, kLabelNoise,
  kLabelInterlace, kMoviesLabels
};

struct MoviesDialog {
  WindowRecord window;  // first: the engine's window is the record
  MoviesDialogLink link;  // what scene opening reads: open state, collapsed, typed password
  MovieRecord* movie;     // the current movie, or none
  uint32_t remembered_id; // survives while the dialog is closed
  TimerRecord apply_timer;
  bool apply_pending;
  bool built;
  bool armed;            // a key acting on its release was pressed in this window
  bool aspect_menu_waiting;
  bool exists_owners;    // the Owner row exists (administrator)
  bool exists_lists;     // the Read-only / Disabled rows and the read-only box exist

  LabelGadget labels[kMoviesLabels];
  GadgetValue label_values[kMoviesLabels];
  ListGadget list;
  GadgetValue list_value;
  ListRowDrawer row_drawer;  // installed while the owner list is set and the theme shows marks
  uint32_t row_mark;         // of the row being drawn: 0 plain, 1 the user owns it, 2 no view
  ButtonGadget more;
  GadgetValue more_value;
  InputGadget name_field, password_field, owners_field, readers_field, disabled_field, rate_field;
  TextValue name_value, password_value, owners_value, readers_value, disabled_value, rate_value;
  InputGadget width_field, height_field;
  NumberValue width_value, height_value;
  ButtonGadget new_button, delete_button, rename_button, cleanup_button;
  GadgetValue new_value, delete_value, rename_value, cleanup_value;
  const char* new_texts[kMoviesChoices + 1];
  const char* rename_texts[kMoviesChoices + 1];
  ScrollerGadget aspect_slider;
  RangeValue aspect_value;
  ScrollerGadget finish[kFinishSliders];
  RangeValue finish_values[kFinishSliders];
  CheckBoxGadget marker_box, readers_save_box, gamma_box;
  GadgetValue marker_value, readers_save_value, gamma_value;
  ButtonGadget setup_button, load_button, save_button, help_button, ok_button;
  GadgetValue setup_value, load_value, save_value, help_value, ok_value;
  ButtonGadget popup_menu;
  GadgetValue popup_value;
  const char* popup_texts[24];
  uint32_t popup_for;  // the command whose context menu is open

  char name[kMoviesTextBytes];
  char owners[kMoviesTextBytes], readers[kMoviesTextBytes], disabled[kMoviesTextBytes];
  char stored_list[kMoviesListBytes];
  char rate_text[14];
  char aspect_label[50];
  char aspect_name[40];
  int32_t margin, gap;

  MessageRequest* questions;
  MessageRequest* settings_messages;
  MessageRequest* access_messages;
  DisplaySettingsWindow* monitor_window;
  FileRequest settings_request;
  MovieWatcher watcher;
  // Set by the owner before the first opening.
  void (*movie_chosen)(MoviesDialog* dialog, int32_t open);
  void (*delete_answer)(MessageRequest* question, int32_t answer);
  const uint32_t* delete_buttons;
  int32_t* remembered_geometry[4];  // x, y, width, height of the last closing (width -1: none)
};

inline bool movies_dialog_is_open(const MoviesDialog* d) { return (d->window.flags & WINDOW_OPEN) != 0; }

// Mode 0 builds and opens the dialog (0, or 14 when the window cannot be opened); -1 rebuilds
// the gadgets of the open dialog after a language change.
Status movies_dialog_build(MoviesDialog* dialog, int32_t mode);
// 0, or 11 asking the owner to close the dialog.
int movies_dialog_handler(MessageRecord* message);
// Mode 0 closes the dialog's message windows, the monitor window and the settings request and
// stops the apply timer; every mode releases the gadgets.
void movies_dialog_close(MoviesDialog* dialog, int32_t mode);
Status movies_dialog_layout(MoviesDialog* dialog);
// Makes the remembered movie current: 8 when it is not listed or may not be viewed.
Status movies_dialog_find_current(MoviesDialog* dialog);
void movies_dialog_refresh(MoviesDialog* dialog);
void movies_dialog_apply_pending(MoviesDialog* dialog);
void movies_dialog_user_list_set(MoviesDialog* dialog, MovieRecord* movie, int32_t which);
// The field shape of the width and height fields, held to 100..65434; the fallback when either is 0.
uint32_t movies_dialog_aspect_from_size(MoviesDialog* dialog, uint32_t fallback);
// The change guard: 0 when the user may change the movie and the typed password matches it;
// otherwise the refusal is shown once, the dialog refreshed and 14 answered.
Status movies_dialog_change_guard(MoviesDialog* dialog);
// The user lists the dialog shows, kListField* bits: the owner list for an administrator, the
// read-only and disabled lists while the station has an owner list.
uint32_t movies_dialog_list_fields(const MoviesDialog* dialog);
void movies_dialog_movies_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code);
void movie_cleanup_answer(MessageRequest* question, int32_t answer);
// Runs a delete or cleanup of the movie of the id as a change that waits for the database lock
// in steps when another station holds it (scene/locked_change.h).
void movie_id_change_start(Status (*operation)(uint32_t id), uint32_t id, WindowRecord* parent);
// The context menu of the rate, width or height field: the five edit entries, then the values.
const char* const* movies_menu_texts(uint32_t command);
// The context menu of a field-shape slider: the named shapes opened at a window point in the
// window's popup menu, the current shape marked; true when it opened (the slider is then served
// by the menu). The answer, taken by the next command of the window, is the chosen shape, 0 when
// none was chosen; the slider is served no more.
bool movies_aspect_popup_open(ButtonGadget* popup, ScrollerGadget* slider, uint32_t current, int32_t x, int32_t y);
uint32_t movies_aspect_popup_answer(ButtonGadget* popup, ScrollerGadget* slider);
// The owner entry chosen from a field's context menu (its index after the five edit entries),
// or -1; the field's owner-item mark is taken away.
int32_t field_menu_entry(InputGadget* field);
// The standard width (or height) of an entry of that menu; false past the table.
bool field_menu_size(int32_t entry, bool height, uint32_t* size);
// The slider's step: down to the next smaller named field shape, up to the next larger,
// wrapping; other steps keep the proposed value.
uint32_t aspect_slider_step(ScrollerGadget* slider, uint32_t mode, uint32_t proposed,
                            uint32_t third, uint32_t jump);
// The movie list's rows: the measure marks a movie whose owner list names the user (1) or that
// the user may not view (2) and answers the row's width; the draw fills a marked row that is not
// selected with the colour of "sheet_pic" (1) or "sheet_sound" (2) and engraves a mark-2 name.
int32_t movie_row_measure(ListRowDrawer* drawer);
int32_t movie_row_draw(ListRowDrawer* drawer);
// The name of a field shape: one of the 15 named shapes, else the ratio of the two sides.
// Answers the preset's index, 99 for none.
uint32_t field_aspect_name(uint32_t aspect, char* out, uint32_t capacity);
// Named field shape i (0-14) in ascending order; the first beyond 14.
uint32_t field_aspect_preset(uint32_t index);
// The field-shape label from the slider's value, redrawn when shown.
void movies_dialog_refresh_aspect_label(MoviesDialog* dialog);

// The owner's side: opens the dialog with the remembered placement, or brings the open one to
// the front; the window handler closes it when the dialog answers 11.
Status movies_dialog_window_open(MoviesDialog* dialog);
int movies_dialog_window_handler(MessageRecord* message);
void movies_dialog_close_if_open(MoviesDialog* dialog);
