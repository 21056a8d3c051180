// Hooks through which the foundation reaches services of modules built on top of it: the file
// services (their start and end, login name, thread count), the display (whether UTF-8 text is
// active) and the application shell (update packages). Those modules fill the hooks when they
// start (the start and end of the file services are filled before the names module starts, by
// the program's start or a test).
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct ServiceHooks {
  // The login name read from the rights configuration: never null, at most 31 characters.
  const char* (*login_name)();
  // 0 when the display takes UTF-8 text.
  Status (*utf8_input_ensure)(int forced);
  // Update packages, given the open package file.
  Status (*check_update_header)(int descriptor);
  Status (*install_update)(int descriptor);
  Status (*build_update)(int descriptor, int platform_letter);
  // Shows a help topic in the manual viewer.
  Status (*help_show)(uint32_t topic);
  // Start and end of the file services, which the names module starts first: the rights file
  // they read sets the configuration search order that texts are then loaded in.
  Status (*file_services_start)();
  void (*file_services_end)();
};

ServiceHooks* service_hooks();

// Logs "<what>: not available" once for the given flag: every hook table's empty entries say so
// the first time they are asked.
void hook_missing(bool* logged, const char* what);

// Calls through the hooks. The update package operations and the manual viewer are filled once
// at start-up, which checks that they are. The others may be asked while empty: the login name
// (cleared again when the file services end) answers "", the display's text encoding (asked
// before the display opens) "not UTF-8"; without file services the names module goes on alone:
// their start answers STATUS_OK and their end does nothing.
const char* hook_login_name();
Status hook_utf8_input_ensure(int forced);
Status hook_check_update_header(int descriptor);
Status hook_install_update(int descriptor);
Status hook_build_update(int descriptor, int platform_letter);
Status hook_help_show(uint32_t topic);
Status hook_file_services_start();
void hook_file_services_end();
