// The sheet module: the document model (scenes, x-sheets, levels, exposure columns, objects and
// their texts) as a reference-counted module. The first start starts the file module and the GUI
// engine, takes the station's per-user lock file, resets the module's global lists and registers
// the class 'SHET'; the last exit undoes this in reverse.
#pragma once
#include "foundation/status.h"

Status init_sheet();
void exit_sheet();
