// The user-attention request: the urgency hint of the main window.
#pragma once

// Sets the X11 urgency hint on the main window (the oldest open window of the engine's window
// list); does nothing when no window is open.
void request_attention();
