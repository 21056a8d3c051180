// Test programs of the file services and of the layers above start their modules as the program
// does: from the program's start on, every start of the names module (the engine's first) starts
// the file services with it. Including this header in any file of a test program installs that.
#pragma once
#include "files/file_services_hooks.h"

inline const bool kNamesStartFileServices = (file_services_hooks_install(), true);
