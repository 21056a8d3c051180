// Services the application shell calls that later parts of the program build: the scene and
// movie dialogs, the x-sheet, playlist and preferences windows, the manual viewer, the localized text file and
// the HTML manual. Until they exist each logs that it is not available and answers so; none
// pretends to have done its work.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct XsheetRecord;
struct MovieRecord;

// Windows the main window opens: each answers 8 (nothing opened).
Status movies_dialog_open();
Status scene_list_dialog_open(MovieRecord* movie);
Status xsheet_window_open(XsheetRecord* xsheet);
Status preferences_window_open();
Status playlist_window_open(MovieRecord* movie);
// The manual viewer on a help topic: answers 8.
Status help_show(uint32_t topic);
// Command-line actions: each answers 8.
Status write_localized_text_file(const char* path, uint32_t flags);
Status export_manual_html(const char* language, const char* path);
