// The lock registry of open scenes: each running station holds the lock file of its user number
// and publishes the scenes it is changing in the shared file 'BREG' of the admin folder (guarded
// by the lock file 'RBLK'). A station that finds another running user's entry for a scene it
// changes warns its user once per editing period. The registry also carries requests that other
// users leave the program.
#pragma once
#include <cstdint>

#include "files/user_quit_request.h"
#include "foundation/status.h"

struct SceneRecord;

constexpr uint32_t kRegistryCode = 0x42524547;      // 'BREG'
constexpr uint32_t kRegistryLockCode = 0x52424C4B;  // 'RBLK'

// The main window's exit-request question: the question's object, its owner window and whether
// it is open.
struct ExitRequestRecord {
  UserQuitRequest quit;  // the quit question's object; its owner sets the callback
  void* owner_window;
  int question_open;
};

// The registry takes part when the station has a user number; the sheet module's start sets it.
void lock_registry_start(bool in_use);
bool lock_registry_in_use();
// Marks the station's entries as to be written at the next update.
void lock_registry_pending_reset();
void lock_registry_update();
// Whether the station's entries still wait to be written.
bool lock_registry_pending();
void registry_exit_request(uint32_t mode);
void registry_scene_unlink(SceneRecord* scene);
// 0 when that user is running (the exit question was shown), 8 otherwise.
Status user_lock_probe(ExitRequestRecord* request, uint32_t user);
void exit_requests_check(ExitRequestRecord* request);
// Whether the user number asks this station to leave (from the last registry read).
bool exit_requested_by(uint32_t user);
// Whether another running user has published a changed scene of the movie in the registry.
bool lock_registry_movie_elsewhere(uint32_t movie_id);
// The display name the registry gives a user number ("" when none).
const char* registry_user_name(uint32_t user);
