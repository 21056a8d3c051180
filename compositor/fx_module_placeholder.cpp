// The placeholder fx module: makes the state record at the first start, frees it at the last
// exit, and registers no settings.
#include "compositor/fx_module_placeholder.h"

#include "compositor/fx_state.h"
#include "foundation/log.h"

namespace {
int g_references = 0;
}  // namespace

Status init_fx() {
  if (g_references == 0) {
    static bool told = false;
    if (!told) log_remark("fx module not available: compositor settings not registered");
    told = true;
    if (Status status = fx_state_create(); status != STATUS_OK) return status;
  }
  g_references += 1;
  return STATUS_OK;
}

void exit_fx() {
  if (g_references == 0) return;
  if (--g_references == 0) fx_state_free();
}
