// The placeholder station services: no user number, no lock registry.
#include "scene/station_placeholders.h"

#include "foundation/log.h"

namespace {
// Forwards the station calls through a table pointer that is never null: it leads to the installed
// hooks, or to built-in ones that answer 0, leave the registry alone and share one logged remark.
bool g_told = false;

void tell_once() {
  if (g_told) return;
  g_told = true;
  log_remark("station services not available: no user number, no lock registry");
}

uint32_t no_user_number() {
  tell_once();
  return 0;
}

void no_registry() { tell_once(); }

const StationHooks kPlaceholders = {no_user_number, no_registry, no_registry};
const StationHooks* g_hooks = &kPlaceholders;
}  // namespace

// The table is kept by pointer, so it must outlive its use here.
void station_hooks_set(const StationHooks* hooks) { g_hooks = hooks ? hooks : &kPlaceholders; }

uint32_t station_user_number() { return g_hooks->user_number() & 0xFF; }
bool lock_registry_in_use() { return station_user_number() != 0; }
void lock_registry_update() { g_hooks->registry_update(); }
void lock_registry_pending_reset() { g_hooks->registry_pending_reset(); }
