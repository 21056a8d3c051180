/*
 * Builds a synthetic picture in memory, moves it to and from disk as binary PGM or PPM, runs shell
 * commands on such files and measures how far decoded pixels lie from a reference. The functions
 * share no state; an RgbPicture, rows packed without padding, carries the data between them.
 */
#include "tests/codecs/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

RgbPicture test_picture(int32_t width, int32_t height, bool grey, bool smooth) {
  RgbPicture p;
  p.width = width;
  p.height = height;
  p.channels = grey ? 1 : 3;
  p.bytes.resize(size_t(width) * height * p.channels);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // The ramp runs from 0 to 255 across the width; the divisor of 1 for a single column avoids
      // dividing by zero.
      uint8_t r = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
      uint8_t g = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
      // Unless smooth, blue wraps modulo 256: x + y = 63 gives 252 and 64 gives 0, a hard diagonal
      // edge.
      uint8_t b = uint8_t(smooth ? (x + y) * 255 / (width + height) : (x + y) * 4);
      if (!smooth && x > width / 2 && y > height / 2) r = 250, g = 20, b = 30;  // a saturated square
      uint8_t* out = &p.bytes[(size_t(y) * width + x) * p.channels];
      if (grey) out[0] = uint8_t((r + 2 * g + b) / 4);
      else out[0] = r, out[1] = g, out[2] = b;
    }
  return p;
}

// The process id keeps test processes running at the same time from overwriting each other's
// files.
std::string temp_path(const std::string& name) {
  return testing::TempDir() + "tamlo_codecs_" + std::to_string(getpid()) + "_" + name;
}

bool write_pnm(const std::string& path, const RgbPicture& p) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P%d\n%d %d\n255\n", p.channels == 1 ? 5 : 6, p.width, p.height);
  bool ok = std::fwrite(p.bytes.data(), 1, p.bytes.size(), f) == p.bytes.size();
  // Closing comes first so that the file is closed even after a short write; it also reports
  // errors from flushing buffered bytes.
  return std::fclose(f) == 0 && ok;
}

bool read_pnm(const std::string& path, RgbPicture* p) {
  std::vector<uint8_t> bytes = read_file(path);
  int kind = 0, w = 0, h = 0, max = 0, used = 0;
  std::string text(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
  if (std::sscanf(text.c_str(), "P%d %d %d %d%n", &kind, &w, &h, &max, &used) != 4) return false;
  if ((kind != 5 && kind != 6) || max != 255) return false;
  p->width = w;
  p->height = h;
  p->channels = kind == 5 ? 1 : 3;
  size_t size = size_t(w) * h * p->channels;
  // One whitespace byte separates the header from the samples: for "P6\n67 45\n255\n" used is 12
  // and the samples start at 13.
  size_t start = size_t(used) + 1;
  if (bytes.size() < start + size) return false;
  p->bytes.assign(bytes.begin() + long(start), bytes.begin() + long(start + size));
  return true;
}

// A file that cannot be opened gives an empty vector, which read_pnm then rejects for want of a
// header.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The stride counts words, not bytes, and alpha is ignored. A grey reference sample is compared
// with all three colours, so a tinted result shows up as a difference.
Difference compare(const RgbPicture& reference, const uint32_t* words, int32_t stride) {
  Difference d;
  int64_t sum = 0, count = 0;
  for (int32_t y = 0; y < reference.height; ++y)
    for (int32_t x = 0; x < reference.width; ++x) {
      uint32_t w = words[int64_t(y) * stride + x];
      const uint8_t* ref = &reference.bytes[(size_t(y) * reference.width + x) * reference.channels];
      int got[3] = {int(w >> 16 & 255), int(w >> 8 & 255), int(w & 255)};
      for (int c = 0; c < 3; ++c) {
        int diff = std::abs(got[c] - ref[reference.channels == 1 ? 0 : c]);
        d.max = std::max(d.max, diff);
        sum += diff;
        ++count;
      }
    }
  d.mean = count ? double(sum) / double(count) : 0;
  return d;
}
