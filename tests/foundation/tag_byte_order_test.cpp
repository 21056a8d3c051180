/*
 * Checks that a four-letter tag is a 32-bit number with its first letter in the top byte, the same
 * order in which the byte order functions store numbers.
 */
#include <gtest/gtest.h>

#include "foundation/byte_order.h"
#include "foundation/tag.h"

TEST(Tag, MakesBigEndianValue) {
  static_assert(make_tag("NAMS") == 0x4E414D53);
  EXPECT_EQ(make_tag("MEMO"), 0x4D454D4Fu);
  // Four letters and the terminator fill the five bytes.
  char text[5];
  tag_to_text(make_tag("HWFB"), text);
  EXPECT_STREQ(text, "HWFB");
}

TEST(ByteOrder, ReadsAndWritesMostSignificantFirst) {
  uint8_t buffer[6] = {};
  be32_write(buffer, 0x4E414D53);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "NAMS");
  EXPECT_EQ(be32_read(buffer), 0x4E414D53u);
  be16_write(buffer + 4, 0xBEEF);
  EXPECT_EQ(buffer[4], 0xBE);
  EXPECT_EQ(buffer[5], 0xEF);
  EXPECT_EQ(be16_read(buffer + 4), 0xBEEF);
  be32_write(buffer, 0xFFFFFFFF);
  EXPECT_EQ(be32_read(buffer), 0xFFFFFFFFu);
}
