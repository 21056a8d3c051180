// The program's one playlist window, opened from the main window, and the services it is given
// at start: the render formats, the remembered render settings, the Movies dialog and the open
// x-sheet windows that follow a playing playlist.
#pragma once

#include "foundation/status.h"

struct MovieRecord;
struct MainWindow;
struct PlaylistWindow;

PlaylistWindow& app_playlist_window();
// Opens the playlist window on the movie with the main window's scene list dialog; an open one
// is closed first, and one whose renders are queued or running is only brought to the front.
Status playlist_window_open(MainWindow* main, MovieRecord* movie);
void app_playlist_services_install();
// At the start of every run, once the render formats are made: the render request's settings
// remembered for the run start from the program's presets (frame by frame, the file module's
// default options, the best quality), none of an earlier run's kept.
void app_playlist_render_memory_preset();
