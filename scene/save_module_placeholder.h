// What other modules need of the save module (the native scene and picture data handlers)
// before it exists: its counted start and exit, which start nothing yet (logged once).
#pragma once
#include "foundation/status.h"

Status init_save();
void exit_save();
