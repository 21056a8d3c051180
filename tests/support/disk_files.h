// Files on disk as the tests see them: read and written whole as text, and whether a path names
// anything or a folder.
#pragma once
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

inline void text_file_write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The file's bytes; "" when it cannot be read.
inline std::string text_file_read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool path_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

inline bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
