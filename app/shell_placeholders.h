// Services the application shell calls that later parts of the program build: the scene and
// movie dialogs, the x-sheet and playlist windows, the save reminder and the scene format lists.
// Until they exist each logs that it is not available and answers so (the windows also tell the
// user in a message window); none pretends to have done its work.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct XsheetRecord;
struct MovieRecord;

// Windows the main window opens: each answers 8 (nothing opened).
Status movies_dialog_open();
Status scene_list_dialog_open(MovieRecord* movie);
Status xsheet_window_open(XsheetRecord* xsheet);
Status playlist_window_open(MovieRecord* movie);
// Reminds the user of scenes modified longer ago than the reminder interval.
void save_reminder_check();
// The scene loader's and saver's format lists.
void scene_format_lists_init();
