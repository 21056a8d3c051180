// The names module: owner of the system's texts. It starts and ends the text sets, the two
// charmaps, the language preference list, the compiled help manual and the language-file check,
// reference counted like every module: the first start logs its name and starts the modules it
// needs, the last end tears everything down in reverse.
#pragma once
#include "foundation/status.h"

Status init_names();
void exit_names();

// The file module's start and end, which the names module runs during its own. The file
// services install theirs; until they do, the names module starts handle memory and the
// default key map itself.
struct FileModuleHooks {
  Status (*start)();
  void (*stop)();
};
void names_file_module_set(const FileModuleHooks* hooks);
