// The names module: owner of the system's texts. It starts and ends the text sets, the two
// charmaps, the language preference list, the compiled help manual and the language-file check,
// reference counted like every module: the first start logs its name and starts the modules it
// needs, the last end tears everything down in reverse.
#pragma once
#include "foundation/status.h"

Status init_names();
void exit_names();

