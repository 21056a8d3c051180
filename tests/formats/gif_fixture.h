// GIF files put together by the tests: a screen, an optional global table, images with optional
// local tables, control blocks and offsets, coded by our encoder.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/gif_lzw.h"

// Builds a GIF in `bytes` strictly in call order: the constructor writes header, screen descriptor
// and global table, control() must come directly before the image() it governs, and end() adds the
// trailer. Values are not checked, so tests can describe impossible files.
struct HandMade {
  std::vector<uint8_t> bytes;
  HandMade(int32_t w, int32_t h, const std::vector<uint32_t>& global, uint8_t background) {
    bytes = {'G', 'I', 'F', '8', '9', 'a'};
    le16(w);
    le16(h);
    // The low three bits hold the table size as a power of two less one: 5 colours need 3 bits,
    // giving 0xF2 and 8 entries.
    bytes.push_back(global.empty() ? 0 : uint8_t(0xF0 | (bits(global.size()) - 1)));
    bytes.push_back(background);
    bytes.push_back(0);
    table(global);
  }
  static int32_t bits(size_t n) {
    // Starting at 1 gives a single colour two entries, the smallest table a GIF can state.
    int32_t b = 1;
    while ((size_t(1) << b) < n) ++b;
    return b;
  }
  void le16(int32_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
  }
  void table(const std::vector<uint32_t>& colours) {
    if (colours.empty()) return;
    const size_t n = size_t(1) << bits(colours.size());
    for (size_t i = 0; i < n; ++i) {
      // Black fills the table up to the size stated in the packed byte.
      const uint32_t c = i < colours.size() ? colours[i] : 0;
      bytes.insert(bytes.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  }
  void control(uint8_t packed, int32_t delay, uint8_t transparent) {
    bytes.insert(bytes.end(), {0x21, 0xF9, 4, packed});
    le16(delay);
    bytes.insert(bytes.end(), {transparent, 0});
  }
  void image(int32_t left, int32_t top, int32_t w, int32_t h, const std::vector<uint32_t>& indices,
             const std::vector<uint32_t>& local, int32_t code_bits) {
    bytes.push_back(',');
    le16(left);
    le16(top);
    le16(w);
    le16(h);
    bytes.push_back(local.empty() ? 0 : uint8_t(0x80 | (bits(local.size()) - 1)));
    table(local);
    GifBytes out{};
    EXPECT_EQ(gif_lzw_encode(indices.data(), int64_t(indices.size()), code_bits, &out), STATUS_OK);
    // Copied before the encoder's buffer is freed.
    bytes.insert(bytes.end(), out.data, out.data + out.size);
    gif_bytes_free(&out);
  }
  void end() { bytes.push_back(';'); }
};

