// A file request filled for the format presets tests: three extension lists (the last one's
// first extension longer than a preset keeps), the caller's name pattern, gamma mode 8.
#pragma once
#include <cstring>

#include "foundation/file_request.h"

namespace presets_request {

inline const char* const kLists[] = {"bmp", "jpeg/jpg/jpe", "abcdefghijkl/x", nullptr};

inline void fill(FileRequest* r, char* pattern) {
  std::memset(r, 0, sizeof *r);
  r->extension_lists = kLists;
  r->name_pattern = pattern;
  r->gamma_mode = 8;
}

}  // namespace presets_request
