// Services the application shell calls that later parts of the program build: the Movies
// dialog and the playlist window. Until they exist each logs that it is not
// available and answers so (the windows also tell the user in a message window); none pretends
// to have done its work.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct MovieRecord;

// Windows the main window opens: each answers 8 (nothing opened).
Status movies_dialog_open();
Status playlist_window_open(MovieRecord* movie);
