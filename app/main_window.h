// The main window: the program's start window with a large button naming the current movie and
// the five buttons "Scenes...", "Editor", "Playlist", "About" and "Quit". It owns the quit
// sequence with its questions about unsaved scenes, refreshes the movie database view every
// minute, asks the first-run question, and while it is open the event loop runs; when it closes
// every other window closes too.
#pragma once
#include <cstdint>

#include "app/preferences_window.h"
#include "display/window_record.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/task.h"
#include "gui/timer.h"
#include "scene/lock_registry.h"
#include "windows/level/movies_dialog.h"
#include "windows/level/scene_list_dialog.h"

struct MessageRequest;
struct SceneRecord;

constexpr int kMainButtons = 6;

// State bits.
constexpr uint32_t kMainMoviesOpened = 0x1, kMainAboutOpened = 0x4, kMainPlaylistOpened = 0x8,
                   kMainSaveAll = 0x10, kMainDiscardAll = 0x20, kMainQuitWhileSaving = 0x40;

struct MainWindow;

// The preferences window's completion record of the main window, with its way back.
struct MainPreferences {
  PreferencesCompletion record;  // first: the completion gets the record
  MainWindow* owner;
};

struct MainWindow {
  WindowRecord window;  // first: the engine's window is the record
  ButtonGadget buttons[kMainButtons];
  GadgetValue values[kMainButtons];
  bool built;
  bool armed;            // a key that acts on its release was pressed
  uint32_t state;
  MessageRequest* requests;  // questions of the main window that are open
  TimerRecord refresh;    // steps the registry look and, every minute, the refresh
  int64_t refresh_left;   // seconds to the next refresh of the movies
  TaskRecord quit_task;  // turns a SIGTERM into the quit sequence
  MainPreferences preferences;
  ExitRequestRecord exit_request;  // another station asking this user to quit
  SceneRecord* asking;       // the scene the quit sequence asks about, with a reference
  SceneListDialog scene_list;     // the one scene list dialog, reused at every opening
  ScenePicker scene_picker;       // the link of the x-sheet windows opened from it
  MoviesDialog movies;            // the one Movies dialog, reused at every opening
  char title[64];
  char movie_name[64];
  char asked_texts[3][260];
};

// The run-state word: 1 first run, 2 restart after the first-run dialogue, 3 restart asked for,
// 0 normal run (set once the main window has opened).
int32_t& restart_mode();

// 0, or 14 when the platform window cannot be created or the first-run question cannot be shown.
Status main_window_open(MainWindow* w);
int main_window_handler(MessageRecord* message);
// Flag 0 runs the quit sequence and closes every window; -1 only releases the buttons.
void main_window_close(MainWindow* w, int32_t flag);
void main_window_layout(MainWindow* w);
// Opens an x-sheet window on the x-sheet for the main window (the Editor button, a scene named
// on the command line): its Save of a scene that is in no movie goes through the scene picker.
XsheetWindow* main_window_xsheet_open(MainWindow* w, XsheetRecord* xsheet);
// Brings the main window's open questions in front of the windows opened after them, the last
// one active, as a window brought to the front is.
void main_window_questions_raise(MainWindow* w);
// The steps after the window opened: default owner of new windows, the preferences window in
// its first-run form after a first-run restart, restart mode cleared.
Status after_open(MainWindow* w);
// The completion of the preferences window, of the restart question and of another user's quit
// request: 2 closes the main window; above 0 cancels a pending restart; 0 or below restarts
// (below 0 also discards unsaved changes).
void preferences_closed(PreferencesCompletion* record, int32_t answer);
// The player changed the global display mode: the open preferences window follows it.
void preferences_follow_mode();
// The completion of the update offer: "Install" installs the package and asks to restart.
void update_question_answer(MessageRequest* request, int32_t answer);
// The Movies dialog's hooks: a movie was chosen in it (opened first when it is closed; with the
// open flag the scene list opens on the movie), and the answer of its Delete question.
void movies_dialog_movie_chosen(MoviesDialog* dialog, int32_t open);
// Opens the main window's Movies dialog (for windows that need a movie chosen): 0, or 8 without
// a main window or when it cannot open.
Status main_movies_dialog_open();
void main_movie_delete_answer(MessageRequest* question, int32_t answer);
// The event loop's answer to a caught fault: the save reminder off, the scene entries brought
// up to date, a print job the fault cut short ended, and the user told once.
void exception_hook(const char* name);
