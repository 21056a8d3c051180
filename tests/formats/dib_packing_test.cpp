// DIB row packing: the run-length codes of RLE8 and RLE4 on the cases that decide their form,
// the fall-back to plain rows when coding would not pay, and narrow pictures that must not
// write past the packed buffer.
#include "formats/dib_packing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

struct Packed {
  std::vector<uint8_t> bytes;
  uint16_t bits;
  uint32_t compression;
};

Packed pack(Status (*packer)(DibImage*), std::vector<uint32_t> pixels, int32_t w, int32_t h,
            int32_t mode = kDibSave) {
  DibImage d{};
  d.mode = mode;
  d.width = w;
  d.height = h;
  d.pixel_count = w * h;
  d.pixels = pixels.data();
  EXPECT_EQ(packer(&d), STATUS_OK);
  Packed out{std::vector<uint8_t>(d.packed, d.packed + d.packed_length), d.bits, d.compression};
  dib_release(&d);
  return out;
}

std::vector<uint32_t> noisy(int32_t n, int32_t modulo) {
  std::vector<uint32_t> out;
  for (int32_t i = 0; i < n; ++i) out.push_back(uint32_t((i * 37 + i / 3) % modulo));
  return out;
}

TEST(DibPack8, RunLengthCodes) {
  std::vector<uint32_t> five = {1, 2, 3, 4, 5};
  std::vector<uint32_t> mixed = {9, 4, 4, 4, 4, 7, 8};
  const struct Case {
    const char* name;
    std::vector<uint32_t> row;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"ten equal", std::vector<uint32_t>(10, 7), {10, 7, 0, 1}},
      {"five different", five, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}},
      {"one before a run", mixed, {1, 9, 4, 4, 1, 7, 1, 8, 0, 1}},
      {"300 equal", std::vector<uint32_t>(300, 3), {254, 3, 46, 3, 0, 1}},
  };
  for (const Case& c : cases) {
    // A key picture's buffer has room for the codes of a single short row.
    Packed p = pack(dib_pack8, c.row, int32_t(c.row.size()), 1, kDibAviKey);
    EXPECT_EQ(p.compression, kDibRle8) << c.name;
    EXPECT_EQ(p.bits, 8) << c.name;
    EXPECT_EQ(p.bytes, c.expected) << c.name;
  }
}

TEST(DibPack8, BottomRowFirstAndRowEnds) {
  std::vector<uint32_t> pixels(20, 1);
  pixels.resize(40, 2);  // top row 1s, bottom row 2s
  Packed p = pack(dib_pack8, pixels, 20, 2, kDibAviKey);
  EXPECT_EQ(p.bytes, (std::vector<uint8_t>{20, 2, 0, 0, 20, 1, 0, 1}));
}

TEST(DibPack8, NoisyPictureIsWrittenPlain) {
  Packed p = pack(dib_pack8, noisy(3 * 5, 251), 3, 5);
  EXPECT_EQ(p.compression, kDibPlain);
  EXPECT_EQ(p.bytes.size(), 4u * 5);  // 3-pixel rows take 4 bytes
  // Bottom row first.
  EXPECT_EQ(p.bytes[0], uint8_t(noisy(15, 251)[12]));
}

TEST(DibPack8, NarrowPicturesStayInTheirBuffer) {
  for (int32_t w : {1, 2}) {
    Packed p = pack(dib_pack8, noisy(w * 50, 200), w, 50);
    EXPECT_EQ(p.compression, kDibPlain) << w;
    EXPECT_EQ(p.bytes.size(), 4u * 50) << w;
  }
}

TEST(DibPack8, AviKeyPictureHasRoomForItsCodes) {
  Packed p = pack(dib_pack8, noisy(64 * 8, 256), 64, 8, kDibAviKey);
  EXPECT_EQ(p.compression, kDibRle8);
}

// The case row is the picture's top row, coded last; the rows below are one colour and
// leave the buffer room for it.
TEST(DibPack4, RunsLiteralsAndRowEnds) {
  const struct Case {
    const char* name;
    std::vector<uint32_t> row;
    std::vector<uint8_t> codes;
  } cases[] = {
      {"ten equal", std::vector<uint32_t>(10, 5), {10, 0x55}},
      {"alternating pairs", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, {12, 0x12}},
      {"odd literal padded", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 9, 0x12, 0x34, 0x56, 0x78, 0x90, 0}},
      {"literal closed by three", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       {0, 11, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBA}},
  };
  for (const Case& c : cases) {
    const int32_t w = int32_t(c.row.size());
    std::vector<uint32_t> pixels = c.row;
    pixels.resize(size_t(w) * 30, 0);
    Packed p = pack(dib_pack4, pixels, w, 30);
    EXPECT_EQ(p.bits, 4) << c.name;
    ASSERT_EQ(p.compression, kDibRle4) << c.name;
    std::vector<uint8_t> tail = c.codes;
    tail.push_back(0);
    tail.push_back(1);
    ASSERT_GE(p.bytes.size(), tail.size()) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(p.bytes.end() - long(tail.size()), p.bytes.end()), tail)
        << c.name;
  }
}

TEST(DibPack4, NoisyAndNarrowPicturesArePlain) {
  Packed noise = pack(dib_pack4, noisy(9 * 4, 16), 9, 4);
  EXPECT_EQ(noise.compression, kDibPlain);
  EXPECT_EQ(noise.bytes.size(), 8u * 4);
  // An odd last pixel sits in the high nibble.
  Packed narrow = pack(dib_pack4, std::vector<uint32_t>(30, 0xA), 1, 30);
  EXPECT_EQ(narrow.bytes.size(), 4u * 30);
  EXPECT_EQ(narrow.bytes[0], 0xA0);
}

TEST(DibPack1And24, PlainRows) {
  Packed one = pack(dib_pack1, {1, 0, 1, 1, 0, 0, 0, 0, 1}, 9, 1);
  EXPECT_EQ(one.bits, 1);
  EXPECT_EQ(one.bytes, (std::vector<uint8_t>{0xB0, 0x80, 0, 0}));
  Packed colour = pack(dib_pack24, {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0}, 2, 2);
  EXPECT_EQ(colour.bits, 24);
  EXPECT_EQ(colour.bytes, (std::vector<uint8_t>{0x90, 0x80, 0x70, 0xC0, 0xB0, 0xA0, 0, 0,
                                                0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0, 0}));
}

}  // namespace
