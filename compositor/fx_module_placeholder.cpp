// The placeholder fx module: starts nothing and answers success.
#include "compositor/fx_module_placeholder.h"

#include "foundation/log.h"

Status init_fx() {
  static bool told = false;
  if (!told) log_remark("fx module not available: compositor settings not registered");
  told = true;
  return STATUS_OK;
}

void exit_fx() {}
