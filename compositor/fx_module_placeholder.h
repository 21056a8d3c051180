// What other modules need of the fx module (the compositor's settings and effect tables) before
// it exists: its counted start and exit, which make only the state record the palette code
// needs (its settings chunk is not registered yet; logged once).
#pragma once
#include "foundation/status.h"

Status init_fx();
void exit_fx();
