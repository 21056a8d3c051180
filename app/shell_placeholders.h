// Services the application shell calls that later parts of the program build: the playlist
// window. Until it exists it logs that it is not
// available and answers so (the windows also tell the user in a message window); none pretends
// to have done its work.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct MovieRecord;

// Windows the main window opens: each answers 8 (nothing opened).
Status playlist_window_open(MovieRecord* movie);
