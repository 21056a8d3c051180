// The sheet module: the document model (scenes, x-sheets, levels, exposure columns, objects and
// their texts) as a reference-counted module. The first start starts the file module and the GUI
// engine, takes the station's per-user lock file, resets the module's global lists and registers
// the class 'SHET'; the last exit undoes this in reverse.
#pragma once
#include "foundation/names_module.h"
#include "foundation/status.h"

Status init_sheet();
void exit_sheet();

// The file module's start and end that the sheet module runs as a prerequisite. The file
// services install theirs; until they do, a placeholder starts nothing and logs a remark.
void sheet_file_module_set(const FileModuleHooks* hooks);
Status sheet_file_module_start();
void sheet_file_module_stop();
