// The database lock: every change of the movie list or of a movie's scene list is made while
// holding the lock file 'DFLK' in the lock folder, taken with a whole-file record lock without
// waiting (a lock held by a process that dies goes with it). A caller that may wait retries for
// about ten seconds before it tells the user the database is busy; within a change the user
// started (scene/locked_change.h) it is tried once, and the change waits for it in steps.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct MovieRecord;

constexpr uint32_t kDatabaseLockCode = 0x44464C4B;  // 'DFLK'

// The descriptor of the held lock, or -1. With a movie, its scene list is read again under the
// lock. Release with locked_close (flag 1 after reading only, 0 after writing).
int movie_db_lock(char* path, MovieRecord* movie, int no_wait);
