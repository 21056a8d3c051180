// What other modules need of the fx module (the compositor's settings and effect tables) before
// it exists: its counted start and exit, which start nothing yet (logged once).
#pragma once
#include "foundation/status.h"

Status init_fx();
void exit_fx();
