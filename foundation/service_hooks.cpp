// The hook table and its placeholder answers.
#include "foundation/service_hooks.h"

#include <cstdio>

#include "foundation/log.h"

namespace {
// Forwards calls through one table of function pointers that starts out all null. The login name,
// text encoding and file service wrappers test their entry and have an answer for an empty one.
// The update and help wrappers call straight through, so their entries must be filled first.
ServiceHooks g_hooks = {};

void missing(bool& logged, const char* what) { hook_missing(&logged, what); }
}  // namespace

// The flag belongs to the caller; each wrapper passes a static one of its own, so silence about
// one service does not hide another.
void hook_missing(bool* logged, const char* what) {
  if (*logged) return;
  *logged = true;
  char line[128];
  std::snprintf(line, sizeof line, "%s: not available", what);
  log_remark(line);
}

ServiceHooks* service_hooks() { return &g_hooks; }

const char* hook_login_name() {
  static bool logged = false;
  if (g_hooks.login_name) {
    const char* name = g_hooks.login_name();
    // A null from the hook becomes "", so callers can use the result as a string untested.
    return name ? name : "";
  }
  missing(logged, "login name");
  return "";
}

Status hook_utf8_input_ensure(int forced) {
  static bool logged = false;
  if (g_hooks.utf8_input_ensure) return g_hooks.utf8_input_ensure(forced);
  missing(logged, "display text encoding");
  return STATUS_FAILED;
}

Status hook_check_update_header(int descriptor) { return g_hooks.check_update_header(descriptor); }

Status hook_install_update(int descriptor) { return g_hooks.install_update(descriptor); }

Status hook_build_update(int descriptor, int platform_letter) { return g_hooks.build_update(descriptor, platform_letter); }

Status hook_help_show(uint32_t topic) { return g_hooks.help_show(topic); }

Status hook_file_services_start() {
  static bool logged = false;
  if (g_hooks.file_services_start) return g_hooks.file_services_start();
  missing(logged, "file services");
  return STATUS_OK;
}

void hook_file_services_end() {
  if (g_hooks.file_services_end) g_hooks.file_services_end();
}
