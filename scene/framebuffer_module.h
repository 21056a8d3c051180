// The framebuffer module's counted start and end: the first start makes the shared state
// (display/framebuffer_state.h), starts the engine and the sheet, the display framebuffer device
// and registers the 'FBUF' settings chunk; the last end undoes it all in reverse.
#pragma once
#include "display/framebuffer_state.h"
#include "foundation/status.h"

Status init_fb();
void exit_fb();
