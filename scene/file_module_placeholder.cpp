// The placeholder for the file module's start and end until the file services install theirs.
#include "foundation/log.h"
#include "scene/sheet_module.h"

namespace {
Status placeholder_start() {
  log_remark("sheet: file module not available, not started");
  return STATUS_OK;
}

void placeholder_stop() {}

const FileModuleHooks kPlaceholder = {placeholder_start, placeholder_stop};
const FileModuleHooks* g_file_module = &kPlaceholder;
}  // namespace

void sheet_file_module_set(const FileModuleHooks* hooks) {
  g_file_module = hooks ? hooks : &kPlaceholder;
}
Status sheet_file_module_start() { return g_file_module->start(); }
void sheet_file_module_stop() { g_file_module->stop(); }
