// Taking the database lock with its retries.
#include "scene/movie_db_lock.h"

#include "files/message_request.h"
#include "foundation/data_tree.h"
#include "foundation/locked_file.h"
#include "foundation/log.h"
#include "scene/locked_change.h"
#include "scene/movie_contents.h"

namespace {
// "Failed to open file "%s" for writing, operation canceled.": the lock file named to the user.
constexpr uint32_t kWriteOpenText = 1048586;
}  // namespace

int movie_db_lock(char* path, MovieRecord* movie, int no_wait) {
  if (tagged_file_path(path, make_tag("LOCK"), kDatabaseLockCode) != STATUS_OK) return -1;
  // A change that met the lock taken takes none before it runs again (scene/locked_change.h).
  if (locked_change_met_busy()) return -1;
  int lock = locked_create(path, 1);
  if (lock < 0 && locked_file_refused(path)) {
    // No waiting brings this lock. The movie's scenes are still read (a read without the lock
    // is safe: the reader compares serials and falls back to the previous version), so that
    // the movie is not shown empty; only changes are refused, and the user is told which file
    // stops them rather than to try again.
    log_error("the movie database's lock file is not writable for you:");
    log_error(path);
    if (!no_wait) message_show_text(kWriteOpenText, path);
    if (movie) movie_cache_read(movie);
    return -1;
  }
  if (lock < 0 && !no_wait && locked_change_running()) {
    // The change backs out and waits for the lock in steps from the main loop.
    locked_change_busy();
    return -1;
  }
  // Eight more tries after waits of 0, 1, 1, 1, 1, 2, 2 and 2 seconds. The holder's writes
  // need no write-back from here: every writer syncs the files it writes before it lets go.
  for (uint32_t n = 8; lock < 0 && !no_wait && n > 0; --n) {
    write_back_device()->wait_seconds(2 - n / 4);
    lock = locked_create(path, 1);
  }
  if (lock < 0) {
    if (!no_wait) {
      message_show(0x100000);
      log_error("locked movie database");
    }
    return -1;
  }
  if (movie) movie_cache_read(movie);
  return lock;
}
