// Services the application shell calls that later parts of the program build: the scene and
// movie dialogs, the x-sheet, playlist and preferences windows, the manual viewer, the save
// reminder, the scene format lists, the localized text file and the HTML manual. Until they exist
// each logs that it is not available and answers so; none pretends to have done its work.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct XsheetRecord;
struct MovieRecord;
struct MessageRequest;

// The record through which the preferences window reports its closing: the main window sets the
// completion; window names the open preferences window (null when none).
struct PreferencesCompletion {
  void (*completion)(PreferencesCompletion* record, int32_t answer);
  void* window;
};

// Windows the main window opens: each answers 8 (nothing opened).
Status movies_dialog_open();
Status scene_list_dialog_open(MovieRecord* movie);
Status xsheet_window_open(XsheetRecord* xsheet);
Status playlist_window_open(MovieRecord* movie);
// The preferences and about window: opens one for the record (first_run: the first-run form;
// rebuild: rebuilds record->window in place); answers the window or null.
void* open_preferences(PreferencesCompletion* record, int first_run, int rebuild);
// Closes the window when it is open (flag 0 closes and frees it).
void preferences_close_if_open(void* window, int32_t flag);
// The open window follows a change of the global display mode.
void preferences_mode_update(void* window);
// The completion of the restart question, whose data is the completion record: "Restart now"
// (answer 1) restarts through the record with 0, any other answer reports 1.
void restart_answer(MessageRequest* request, int32_t answer);
// Whether a playback or a rendering runs (none can yet).
bool playback_busy();
// Reminds the user of scenes modified longer ago than the reminder interval.
void save_reminder_check();
// The scene loader's and saver's format lists.
void scene_format_lists_init();
// The manual viewer on a help topic: answers 8.
Status help_show(uint32_t topic);
// Command-line actions: each answers 8.
Status write_localized_text_file(const char* path, uint32_t flags);
Status export_manual_html(const char* language, const char* path);
