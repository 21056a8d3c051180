// Reading printed files back: whole files, command output, and Ghostscript's verdict on a
// PostScript file (its exit status, its page count).
#pragma once
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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
