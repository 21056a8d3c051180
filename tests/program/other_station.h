// Another station working on the program's movie, as a second process on the program's data
// tree: it takes the database's lock, makes its changes to the movie it read (none by default)
// and writes the movie's contents under the next serial, as each of its saves does.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "foundation/data_tree.h"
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
