// The user's configuration files as a case found them, written back when it ends: the files the
// program saves the user configuration to (its per-user file and the plain one where both
// apply), and the configuration as the program reads it.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>

#include "files/rights_file.h"
#include "foundation/data_tree.h"
#include "tests/support/disk_files.h"

struct UserConfigKept {
  char paths[2][kPathSize] = {};
  int count = 0;
  bool existed[2] = {};
  std::string texts[2];

  // The files as they stand; false when the program names none.
  bool keep() {
    count = config_save_paths(paths, make_tag("DEFA"), make_tag("UCNF"));
    for (int i = 0; i < count; ++i) {
      existed[i] = path_exists(paths[i]);
      texts[i] = text_file_read(paths[i]);
    }
    return count > 0;
  }

  void restore() const {
    for (int i = 0; i < count; ++i) {
      if (existed[i])
        text_file_write(paths[i], texts[i]);
      else
        std::remove(paths[i]);
    }
  }

  // The user's configuration as the program reads it; "" when there is none.
  static std::string text() {
    char path[kPathSize];
    const int file = config_file_open(path, make_tag("DEFA"), make_tag("UCNF"));
    if (file < 0) return "";
    close(file);
    return text_file_read(path);
  }
};
