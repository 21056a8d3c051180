// The drawing-state file of the preset buttons written for one and for six slots, parsed and
// written again by a Python struct reader of its own, and read back by the one-state and
// six-state readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture/capture_settings_files.h"
#include "tests/support/source_paths.h"

namespace {

std::string hex_of(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += {digits[p[i] >> 4], digits[p[i] & 15]};
  return s;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TEST(DrawingStateFile, WrittenParsedByStructAndReadBack) {
  if (std::system("/usr/bin/python3 -c 'import struct' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
  DrawingStateSlots written;
  for (int32_t s = 0; s < kDrawingStateSlots; ++s) {
    for (int32_t i = 0; i < kDrawingStateSize; ++i) written[s][i] = uint8_t(s * 31 + i * 7);
    written[s][14] = written[s][15] = 0;  // a packed drawing state leaves them 0
    // Slots 1 and 4 keep an all-255 extension, so their records are the short ones.
    if (s == 1 || s == 4) std::memset(written[s] + 24, 255, 32);
  }
  const std::string base = testing::TempDir() + "vprs_" + std::to_string(getpid());
  for (int32_t count : {6, 1}) {
    uint8_t out[12 + 6 * 60];
    const int32_t first = count == 6 ? 0 : 4;
    const uint32_t size = drawing_states_encode(written, first, count, out);
    EXPECT_EQ(size, count == 6 ? 12u + 4 * 60 + 2 * 28 : 12u + 28) << count;
    {
      std::ofstream f(base + ".vprs", std::ios::binary);
      f.write(reinterpret_cast<const char*>(out), size);
    }
    const std::string command = "/usr/bin/python3 " + source_path("tests/windows/picture/drawing_state_file.py") +
                                " " + base + ".vprs " + base + ".again " + base + ".txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream report(base + ".txt");
    std::string line;
    int32_t n = 0;
    while (std::getline(report, line)) {
      std::istringstream words(line);
      std::string tag, hex;
      int32_t number = -1;
      words >> tag >> number >> hex;
      EXPECT_EQ(number, n);
      EXPECT_EQ(hex, hex_of(written[first + n], kDrawingStateSize)) << "record " << n;
      ++n;
    }
    EXPECT_EQ(n, count);
    // The Python writer's file reads back through the program's readers.
    const std::vector<uint8_t> again = file_bytes(base + ".again");
    EXPECT_EQ(again, std::vector<uint8_t>(out, out + size)) << "both writers agree byte for byte";
    DrawingStateSlots read;
    std::memset(read, 255, sizeof read);  // slots without a set extension hold 255 there
    if (count == 6) {
      ASSERT_EQ(drawing_states_read_all(again.data(), again.size(), read), STATUS_OK);
      EXPECT_EQ(0, std::memcmp(read, written, sizeof read));
    } else {
      ASSERT_EQ(drawing_state_read_one(again.data(), again.size(), read, 2), STATUS_OK);
      EXPECT_EQ(0, std::memcmp(read[2], written[4], kDrawingStateSize));
    }
  }
  for (const char* ext : {".vprs", ".again", ".txt"}) std::remove((base + ext).c_str());
}

}  // namespace
