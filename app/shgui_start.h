// The start and end of the x-sheet window module "shgui" in the module init chain: it starts the
// x-sheet table widget class, the paint module and the file module, then the module's own state
// with its settings class 'SHGU'. Reference counted; a failure undoes what was started.
#pragma once
#include "app/manual_viewer.h"
#include "foundation/status.h"
#include "windows/picture/paint_memory.h"

Status init_shgui();
void exit_shgui();
