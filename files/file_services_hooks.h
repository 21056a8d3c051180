// The file services' part in the names module's start: the names module starts the file
// services first, so that the rights file sets the configuration search order before texts are
// loaded (foundation/service_hooks.h). The program's start installs this before any module
// starts; so do the test programs that start modules as the program does.
#pragma once

// Lets the names module start and end the file services (init_file, exit_file) with its own
// start and end.
void file_services_hooks_install();
