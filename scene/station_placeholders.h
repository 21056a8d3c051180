// What the scene store needs of the movie database's station services before they exist: the
// station's user number and the lock registry of open scenes. Until the movie database installs
// them, the station has no user number (0): it holds no per-user lock file, takes no part in the
// registry, and its temporary file names carry user number 0. Each call logs one remark the
// first time it answers for the missing service.
#pragma once
#include <cstdint>

struct StationHooks {
  uint32_t (*user_number)();        // 1-255, or 0 for none
  void (*registry_update)();        // rewrites the registry after a change of the changed scenes
  void (*registry_pending_reset)(); // marks the station's registry entries as to be written
};

// Installs the station services (null puts the placeholders back).
void station_hooks_set(const StationHooks* hooks);

uint32_t station_user_number();
// True when the station takes part in the lock registry (it has a user number).
bool lock_registry_in_use();
void lock_registry_update();
void lock_registry_pending_reset();
