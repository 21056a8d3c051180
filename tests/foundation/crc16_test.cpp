/*
 * Checks a 16-bit CRC with polynomial 0x1021, start value 0 and the high bit first, by known
 * results, table entries and a bit-by-bit calculation.
 */
#include "foundation/crc16.h"

#include <gtest/gtest.h>

#include <string>

TEST(Crc16, KnownValues) {
  struct Case {
    std::string input;
    uint16_t crc;
  } cases[] = {
      {"123456789", 0x31C3},
      {"abc", 0x9DD6},
      {"", 0x0000},
      {std::string(1, '\0'), 0x0000},
      {"A", 0x58E5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(crc16_buffer(c.input.data(), c.input.size()), c.crc) << c.input;
  }
}

TEST(Crc16, TableEntries) {
  const uint16_t* table = crc16_table();
  EXPECT_EQ(table[0], 0x0000);
  EXPECT_EQ(table[1], 0x1021);
  EXPECT_EQ(table[255], 0x1EF0);
}

TEST(Crc16, MatchesBitwiseDefinitionOverAllBytes) {
  uint8_t data[1024];
  // The i >> 3 term shifts the pattern by 32 after 256 bytes, so the four blocks differ.
  for (size_t i = 0; i < sizeof data; ++i) data[i] = uint8_t(i * 131 + (i >> 3));
  uint16_t expected = 0;
  for (uint8_t byte : data) {
    expected ^= uint16_t(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
      expected = (expected & 0x8000) ? uint16_t((expected << 1) ^ 0x1021) : uint16_t(expected << 1);
  }
  EXPECT_EQ(crc16_buffer(data, sizeof data), expected);
}
