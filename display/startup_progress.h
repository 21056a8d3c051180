// Two plain X windows outside the GUI engine: the start-up progress bar that the application
// shell advances while the modules start, and the black full-screen blank windows that cover the
// main screen and the playback screen.
#pragma once
#include <cstdint>

#include "display/x11_types.h"

// 0 creates and shows the window (once); 1 to 100 fill the bar; a negative value destroys it.
void startup_progress(int32_t percent);
// 0 shows the blank windows (once); nonzero destroys them.
void fullscreen_blank_show(int hide);

// The blank windows' cursor: forgotten at every display open, freed at display close.
void fullscreen_blank_cursor_forget();
void fullscreen_blank_cursor_free();

// For tests: the progress window (none when not shown) and the blank window of the main display.
Window startup_progress_window();
Window fullscreen_blank_window();
