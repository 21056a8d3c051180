// Hooks through which the foundation reaches services of modules built on top of it: the file
// services (login name, thread count), the display (whether UTF-8 text is active) and the
// application shell (update packages). Those modules fill the hooks when they start; until then
// each call answers "not available" and logs one remark the first time.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct ServiceHooks {
  // The login name read from the rights configuration: never null, at most 31 characters.
  const char* (*login_name)();
  // 0 when the display takes UTF-8 text.
  Status (*utf8_input_ensure)(int forced);
  // Sets how many threads parallel picture work may use (0 one, 1 half, else all).
  void (*openmp_cores_log)(int mode);
  // Update packages, given the open package file.
  Status (*check_update_header)(int descriptor);
  Status (*install_update)(int descriptor);
  Status (*build_update)(int descriptor, int platform_letter);
  // Shows a help topic in the manual viewer.
  Status (*help_show)(uint32_t topic);
};

ServiceHooks* service_hooks();

// Calls through the hooks with the placeholder answers: "" for the login name, not UTF-8 for the
// display, STATUS_FAILED for the update package operations; the thread count falls back to
// OpenMP's own setting.
const char* hook_login_name();
Status hook_utf8_input_ensure(int forced);
void hook_openmp_cores_log(int mode);
Status hook_check_update_header(int descriptor);
Status hook_install_update(int descriptor);
Status hook_build_update(int descriptor, int platform_letter);
Status hook_help_show(uint32_t topic);
