// Sends the log to a temporary file for the life of the object and reads back what was logged.
#pragma once
#include <cstdio>
#include <string>

#include "foundation/log.h"

class LogCapture {
 public:
  explicit LogCapture(int level = 3) : file_(std::tmpfile()) {
    previous_ = log_setup(99, nullptr);
    log_setup(level, file_);
  }
  ~LogCapture() {
    log_setup(2, previous_ ? previous_ : sink());
    std::fclose(file_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const {
    std::fflush(file_);
    long end = std::ftell(file_);
    std::string out(size_t(end > 0 ? end : 0), '\0');
    std::rewind(file_);
    size_t n = std::fread(out.data(), 1, out.size(), file_);
    out.resize(n);
    std::fseek(file_, 0, SEEK_END);
    return out;
  }

 private:
  static FILE* sink() {
    static FILE* f = std::tmpfile();
    return f;
  }
  FILE* file_;
  FILE* previous_;
};
