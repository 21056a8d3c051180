// Reading printed files back: whole files, command output, Ghostscript's verdict on a
// PostScript file (its exit status, its page count), and waiting for the print commands, which
// run beside the program.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>

#include "files/printer_output.h"

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs until the condition holds, the printer taking the status of the print commands that
// have ended as it does when it is next used; false when it never held within a minute.
inline bool print_commands_until(const std::function<bool()>& done) {
  for (int i = 0; i < 60000; ++i) {
    printer_remembered_command();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

inline std::string run_command(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  pclose(pipe);
  return out;
}

// Ghostscript's exit status interpreting the file without output.
inline int ghostscript_status(const std::string& path) {
  const int status =
      std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + path + "' >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The pages Ghostscript shows: the bounding-box device reports one box a page.
inline int ghostscript_page_count(const std::string& path) {
  const std::string out =
      run_command("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + path + "' 2>&1");
  int pages = 0;
  for (size_t at = out.find("%%BoundingBox:"); at != std::string::npos; at = out.find("%%BoundingBox:", at + 1))
    ++pages;
  return pages;
}
