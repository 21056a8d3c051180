// A private movie database for the movie tests: a data root (also the program folder, where the
// rights file is looked for) made once per test process with the admin, lock and movies folders, removed with everything in it when the process ends. The
// write-back device keeps the program's own file syncs; its waits (the database lock's retries)
// last a tenth of the time asked, and it counts the seconds it was asked to wait.
#pragma once
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "foundation/data_tree.h"
#include "foundation/locked_file.h"

inline int movie_db_remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

inline uint32_t& movie_db_waited_seconds() {
  static uint32_t seconds = 0;
  return seconds;
}

inline const std::string& movie_db_folder() {
  static const std::string& root = *new std::string([] {
    const char* base = std::getenv("TAMLO_TEST_OUTPUT");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/movie-db-XXXXXX";
    std::string made(pattern);
    if (!mkdtemp(made.data())) made = "/tmp";
    const std::string folder = made + "/";
    for (const char* sub : {"var", "var/admin", "var/lock", "movies", "home"}) {
      mkdir((folder + sub).c_str(), 0775);
    }
    setenv("HOME", (folder + "home").c_str(), 1);
    data_root_set(folder.c_str(), 1);
    static const pid_t owner = getpid();
    std::atexit([] {
      if (getpid() == owner) nftw(movie_db_folder().c_str(), movie_db_remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    });
    WriteBackDevice* device = write_back_device();
    device->wait_seconds = [](uint32_t seconds) {
      movie_db_waited_seconds() += seconds;
      usleep(100000 * seconds);
    };
    return folder;
  }());
  return root;
}
