// The placeholder save module: starts nothing and answers success.
#include "scene/save_module_placeholder.h"

#include "foundation/log.h"

Status init_save() {
  static bool told = false;
  if (!told) log_remark("save module not available: native file handlers not registered");
  told = true;
  return STATUS_OK;
}

void exit_save() {}
