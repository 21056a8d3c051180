// Independent picture tools for the format tests: Pillow and ImageMagick decode a file into
// RGBA words, Pillow draws small source pictures, and shell commands run the Debian tools
// (libtiff's, ffmpeg) that make fixtures and check written files. Tests skip when a tool is
// missing on the machine; CI installs them all.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/source_paths.h"


inline int shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

inline bool tool_present(const std::string& name) {
  return shell("command -v " + name) == 0;
}

inline bool pillow_present() { return shell("/usr/bin/python3 -c 'import PIL, numpy'") == 0; }

// A decoded picture: 0xAARRGGBB words, rows top first.
struct Rgba {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

inline Rgba rgba_from_bytes(int32_t w, int32_t h, const std::vector<uint8_t>& bytes,
                            size_t at) {
  Rgba out{w, h, {}};
  if (bytes.size() < at + size_t(w) * h * 4) return Rgba{};
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    const uint8_t* p = bytes.data() + at + 4 * i;
    out.pixels.push_back(uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
  }
  return out;
}

inline std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string support_script(const char* name) {
  return "/usr/bin/python3 " + source_path(std::string("tests/support/") + name);
}

// Several files decoded by one run of Pillow. A file Pillow cannot read gives an empty picture.
inline std::vector<Rgba> pillow_decode_all(const std::vector<std::string>& paths) {
  std::string command = support_script("image_decode.py");
  for (const std::string& p : paths) command += " '" + p + "' '" + p + ".pil'";
  shell(command);
  std::vector<Rgba> out;
  for (const std::string& p : paths) {
    std::vector<uint8_t> bytes = file_bytes(p + ".pil");
    std::remove((p + ".pil").c_str());
    int32_t w = 0, h = 0;
    size_t end = 0;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    std::istringstream(std::string(bytes.begin(), bytes.begin() + long(end))) >> w >> h;
    out.push_back(rgba_from_bytes(w, h, bytes, end + 1));
  }
  return out;
}

inline Rgba pillow_decode(const std::string& path) {
  return pillow_decode_all({path})[0];
}

// The output of a command, or "" when it fails.
inline std::string command_output(const std::string& command) {
  const std::string out = testing::TempDir() + "tamlo_command_" + std::to_string(getpid());
  if (std::system((command + " > '" + out + "' 2>/dev/null").c_str()) != 0) return "";
  std::vector<uint8_t> bytes = file_bytes(out);
  std::remove(out.c_str());
  return std::string(bytes.begin(), bytes.end());
}

inline Rgba magick_decode(const std::string& path) {
  const std::string out = path + ".rgba";
  if (shell("convert '" + path + "' -depth 8 rgba:'" + out + "'") != 0) return {};
  int32_t w = 0, h = 0;
  std::istringstream(command_output("identify -format '%w %h' '" + path + "'")) >> w >> h;
  Rgba result = rgba_from_bytes(w, h, file_bytes(out), 0);
  std::remove(out.c_str());
  return result;
}

// A small source picture drawn by Pillow (kinds in image_fixtures.py).
inline bool fixture_png(const std::string& kind, int32_t w, int32_t h, const std::string& out) {
  return shell(support_script("image_fixtures.py") + " " + kind + " " + std::to_string(w) + " " +
               std::to_string(h) + " '" + out + "'") == 0;
}

// Counts the pixels that differ; pixels transparent in both count as equal.
inline int64_t pixels_differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return -1;
  int64_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if ((a[i] >> 24) == 0 && (b[i] >> 24) == 0) continue;
    if (a[i] != b[i]) ++n;
  }
  return n;
}
