// Test pictures and the Debian JPEG tools (cjpeg, djpeg) that make and check our files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture {
  int32_t width = 0, height = 0;
  int32_t channels = 3;        // 1 for grey
  std::vector<uint8_t> bytes;  // width * height * channels
};

// A picture with smooth gradients and, unless smooth, a saturated square with hard edges.
RgbPicture test_picture(int32_t width, int32_t height, bool grey, bool smooth = false);
std::string temp_path(const std::string& name);
bool write_pnm(const std::string& path, const RgbPicture& picture);
bool read_pnm(const std::string& path, RgbPicture* picture);
std::vector<uint8_t> read_file(const std::string& path);
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
// Runs a shell command line; true when it exits with 0.
bool run(const std::string& command);
// The largest and the mean difference of two pictures of one size; words are 0xAARRGGBB.
struct Difference {
  int max = 0;
  double mean = 0;
};
Difference compare(const RgbPicture& reference, const uint32_t* words, int32_t stride);
