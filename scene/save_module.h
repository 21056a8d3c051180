// The save module: its counted start registers the handlers of the two native files, the scene
// document 'OVMV' and the picture data file 'OVDT', after starting the colour module; its last
// exit unregisters them.
#pragma once
#include "foundation/status.h"

Status init_save();
void exit_save();
// Fetches the two handlers' display names again (after a language change).
void save_texts_refresh();
// The number of starts not yet ended (0 while the module is down).
int save_module_starts();
