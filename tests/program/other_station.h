// Another station working on the program's movie, as a second process on the program's data
// tree: it takes the database's lock, makes its changes to the movie it read (none by default)
// and writes the movie's contents under the next serial, as each of its saves does; or it holds
// the lock while the program tries a change.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/data_tree.h"
#include "foundation/handle_memory.h"
#include "foundation/locked_file.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_record.h"

// The exit status of the other station's process: 0 when it wrote the contents, -1 when it
// could not be run.
inline int contents_written_elsewhere(MovieRecord* movie, void (*change)(MovieRecord*) = nullptr) {
  const pid_t pid = fork();
  if (pid == 0) {
    char path[kPathSize];
    const int lock = movie_db_lock(path, movie, 0);
    if (lock < 0) std::_Exit(30);
    if (change) change(movie);
    movie->flags |= kMovieContentsChanged;
    const Status written = movie_contents_write(movie);
    locked_close(lock, 0);
    std::_Exit(written == STATUS_OK ? 0 : 31);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another station that holds the database's lock until it is told to let go: a process of its
// own on the program's data tree. Told a name, it first lists a new scene of that name in the
// movie it read (an entry of its own user's, written into the movie's contents), as its "New
// scene" does under the lock.
class LockHoldingStation {
 public:
  bool start(MovieRecord* movie) {
    if (pipe(ready_) != 0 || pipe(go_) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      char path[kPathSize];
      if (tagged_file_path(path, make_tag("LOCK"), kDatabaseLockCode) != STATUS_OK) std::_Exit(20);
      const int lock = locked_create(path, 1);
      char byte = lock >= 0 ? 1 : 0;
      if (write(ready_[1], &byte, 1) != 1 || lock < 0) std::_Exit(21);
      char name[64] = {};
      if (read(go_[0], name, sizeof name - 1) < 1) std::_Exit(22);
      if (name[0] != '-') {
        movie_cache_read(movie);
        SceneEntry* entry = scene_entry_new();
        if (!entry) std::_Exit(23);
        entry->key = movie->id | kOtherUserByte;
        entry->scene_id = 1;
        const size_t n = std::strlen(name);
        void* buffer = nullptr;
        entry->catalogue = static_cast<char*>(mem4_resize_buffer(&buffer, uint32_t(n + 2)));
        std::memcpy(entry->catalogue, name, n);
        entry->catalogue[n] = entry->catalogue[n + 1] = 0;
        movie_scene_entry_insert(movie, entry);
        movie->flags |= kMovieContentsChanged;
        if (movie_contents_write(movie) != STATUS_OK) std::_Exit(24);
      }
      locked_close(lock, 0);
      std::_Exit(0);
    }
    char byte = 0;
    return pid_ > 0 && read(ready_[0], &byte, 1) == 1 && byte == 1;
  }

  // Lets the lock go, having listed a scene of the name first (none: nothing changed); the
  // station's exit status, 0 when it did so.
  int release(const char* name = nullptr) {
    if (pid_ <= 0) return -1;
    const std::string told = name ? name : "-";
    if (write(go_[1], told.c_str(), told.size() + 1) != ssize_t(told.size() + 1)) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) close(fd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ~LockHoldingStation() {
    if (pid_ > 0) release();
  }

 private:
  static constexpr uint32_t kOtherUserByte = 200;
  int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
};
