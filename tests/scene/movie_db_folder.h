// A private movie database for the movie tests: a data root (also the program folder, where the
// rights file is looked for) made once per test process with the admin, lock and movies folders,
// removed with everything in it when the process ends. Each test finds it empty: the first call
// in a test removes what the tests before it left (the data root of a process cannot change, so
// the folder stays). The write-back device keeps the program's own file syncs; its waits (the
// database lock's retries) last a tenth of the time asked, and it counts the seconds it was asked
// to wait.
#pragma once
#include <gtest/gtest.h>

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

inline void movie_db_folders_make(const std::string& folder) {
  for (const char* sub : {"var", "var/admin", "var/lock", "movies", "home"}) {
    mkdir((folder + sub).c_str(), 0775);
  }
}

inline int movie_db_remove_below(const char* path, const struct stat*, int, struct FTW* at) {
  return at->level > 0 ? remove(path) : 0;
}

inline const std::string& movie_db_folder_made() {
  static const std::string& root = *new std::string([] {
    const char* base = std::getenv("TAMLO_TEST_OUTPUT");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/movie-db-XXXXXX";
    std::string made(pattern);
    if (!mkdtemp(made.data())) made = "/tmp";
    const std::string folder = made + "/";
    movie_db_folders_make(folder);
    setenv("HOME", (folder + "home").c_str(), 1);
    data_root_set(folder.c_str(), 1);
    static const pid_t owner = getpid();
    std::atexit([] {
      if (getpid() == owner) nftw(movie_db_folder_made().c_str(), movie_db_remove_entry, 16, FTW_DEPTH | FTW_PHYS);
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

inline const std::string& movie_db_folder() {
  const std::string& root = movie_db_folder_made();
  static const ::testing::TestInfo* emptied_for = nullptr;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test && test != emptied_for) {
    // Never empty the shared /tmp the folder falls back to when it cannot be made.
    if (emptied_for && root != "/tmp/") {
      nftw(root.c_str(), movie_db_remove_below, 16, FTW_DEPTH | FTW_PHYS);
      movie_db_folders_make(root);
    }
    emptied_for = test;
  }
  return root;
}
