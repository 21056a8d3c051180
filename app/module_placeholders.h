// Modules of the start-up chain that are not built yet: each start and end is
// reference counted, starts the modules it needs first and logs its name, so the chain's order
// and its undo after a failing step are real while the module itself does nothing yet.
#pragma once
#include "app/manual_viewer.h"
#include "foundation/status.h"
#include "windows/picture/paint_memory.h"

Status init_shgui();
void exit_shgui();
