// Locked writes of the shared data files (movie list, lock files, the registry of open scenes):
// the file is created, locked exclusively for the writer without waiting, emptied, written,
// unlocked and closed. The locked file's write-back (the file and its folder) is forced at a
// limited rate so that other stations see new contents soon: counted writes (flag 1) are the
// small writes of a batch, an uncounted one (flag 0) ends the batch and forces a write-back at
// most once every 4 seconds. The write-back is an fsync of that file alone, so it neither waits
// for other programs' writes nor needs a pause after it: once it has returned the file is on the
// disk. Files are created and left with mode 0664 under the user's own umask.
#pragma once
#include <cstdint>

// Clock, write-back of one open file and wait used by the locked writes and the database lock's
// retries; tests replace them.
struct WriteBackDevice {
  int64_t (*seconds_now)();
  void (*sync_file)(int descriptor);
  void (*wait_seconds)(uint32_t seconds);
};

struct WriteBackState {
  int32_t count;
  int64_t last;  // whole seconds of the last write-back or reset
};

WriteBackDevice* write_back_device();
WriteBackState* write_back_state();

// A descriptor open for writing under an exclusive lock, the file emptied; -1 when the file
// cannot be opened or another process holds the lock (its contents are then untouched).
int locked_create(const char* path, int counted);
// Unlocks, sets the mode 0664 under the process's file-creation mask, may force the file's
// write-back, and closes. -1 is ignored.
void locked_close(int descriptor, int counted);
// Whether the lock file cannot be opened for writing at all (no rights to it or its folder, a
// read-only folder, something else in its place): a lock that waiting will never bring.
bool locked_file_refused(const char* path);
