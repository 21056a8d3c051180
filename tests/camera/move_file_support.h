// Test support for the camera-move and morph files: loading a text or bytes through the
// stepped load with a given handler into an item, and saving an item back to bytes.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/stepped_transfer.h"
#include "scene/attribute_chain.h"

// A temporary file holding the bytes, positioned at its start; closed with the object.
struct TempFile {
  std::FILE* file = std::tmpfile();
  explicit TempFile(const std::string& bytes = "") {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    lseek(fd(), 0, SEEK_SET);
  }
  ~TempFile() { std::fclose(file); }
  int fd() const { return fileno(file); }
  std::string contents() const {
    std::string out;
    lseek(fd(), 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd(), buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    return out;
  }
};

inline Status load_bytes(const std::string& bytes, AttributeRecord* item, uint32_t kind_flag,
                         const FileHandler* handler) {
  TempFile file(bytes);
  return load_file_fd(file.fd(), kFileLevelItem | kind_flag, 0, item, nullptr, "test", handler,
                      nullptr, nullptr);
}

// Saves the item; the status, and the bytes written in *out.
inline Status save_bytes(AttributeRecord* item, uint32_t kind_flag, const FileHandler* handler,
                         std::string* out) {
  TempFile file;
  Status status = save_file_fd(file.fd(), kFileLevelItem | kind_flag, 0, item, nullptr, 0, 0,
                               "test", handler, nullptr);
  *out = file.contents();
  return status;
}
