// A private temporary folder ('TEMP') for the tests of temporary and swap files: made once per
// test process under the build folder, its files listed and removed by the tests.
#pragma once
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/data_tree.h"

inline void test_temp_folder_empty();
inline void test_temp_folder_remove();

inline const std::string& test_temp_folder() {
  // Never destroyed: the removal at exit still needs it.
  static const std::string& folder = *new std::string([] {
    const char* base = std::getenv("TAMLO_TEST_OUTPUT");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/scene-temp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    const char* made = mkdtemp(name.data());
    std::string path = made ? made : "/tmp";
    extra_root_set(path.c_str(), 0);
    std::atexit(test_temp_folder_remove);
    return path + "/";
  }());
  return folder;
}

inline std::vector<std::string> test_temp_files() {
  std::vector<std::string> names;
  DIR* dir = opendir(test_temp_folder().c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

inline void test_temp_folder_empty() {
  for (const std::string& name : test_temp_files()) unlink((test_temp_folder() + name).c_str());
}

// Empties and removes the folder (also called by checks that end with _Exit).
inline void test_temp_folder_remove() {
  test_temp_folder_empty();
  rmdir(test_temp_folder().c_str());
}
