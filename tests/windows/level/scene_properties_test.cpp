// The figures of the scene and item properties: memory figures switch unit above 8 of the next
// unit and round half up; thumbnails are 64 pixels on their long side; a thumbnail record whose
// header counts more words than it holds is refused; the header attributes of pictures and
// sounds are read only as far as they reach.
#include <gtest/gtest.h>

#include <vector>

#include "windows/level/scene_properties.h"

namespace {

TEST(MemoryFigures, SwitchAboveEightOfTheNextUnitAndRoundHalfUp) {
  const uint64_t kB = 1024, MB = kB * kB, GB = MB * kB, TB = GB * kB, PB = TB * kB;
  const struct {
    uint64_t bytes;
    uint64_t figure;
    uint32_t unit;
  } cases[] = {
      {0, 0, kUnitBytes},
      {8192, 8192, kUnitBytes},
      {8193, 8, kUnitKB},
      {8 * kB + 511, 8, kUnitKB},
      {8 * kB + 512, 9, kUnitKB},
      {8 * MB, 8192, kUnitKB},
      {8 * MB + 1, 8, kUnitMB},
      {8 * MB + 512 * kB, 9, kUnitMB},
      {8 * GB + 1, 8, kUnitGB},
      {8 * TB + 1, 8, kUnitTB},
      {8 * PB + 1, 8, kUnitPB},
      {8 * PB + PB / 2, 9, kUnitPB},
      {UINT64_MAX, 16384, kUnitPB},
  };
  for (const auto& c : cases) {
    uint32_t unit = 99;
    EXPECT_EQ(memory_figure(c.bytes, &unit), c.figure) << c.bytes;
    EXPECT_EQ(unit, c.unit) << c.bytes;
  }
  // The cache figure of the scene summary stops at GB.
  uint32_t unit = 0;
  EXPECT_EQ(memory_figure(9 * TB, &unit, kUnitGB), 9 * kB);
  EXPECT_EQ(unit, kUnitGB);
}

TEST(ThumbnailSizes, LongSideOf64FromTheFieldAspect) {
  const struct {
    uint32_t aspect;
    int32_t width, height;
  } cases[] = {
      {0x8000, 64, 64},    // square
      {37449, 64, 48},     // 4:3
      {0x4000, 21, 64},    // 1:3, taller than wide
      {0xC000, 64, 21},    // 3:1
      {0x7FFF, 63, 64},    // just under square: portrait
      {0xFFFF, 64, 1},     // the thinnest still has a row
      {1, 1, 64},
  };
  for (const auto& c : cases) {
    int32_t w = 0, h = 0;
    thumbnail_size(c.aspect, &w, &h);
    EXPECT_EQ(w, c.width) << c.aspect;
    EXPECT_EQ(h, c.height) << c.aspect;
  }
}

TEST(ThumbnailRecords, TheWordCountMustFitTheRecord) {
  std::vector<uint32_t> record(1 + 10, 0);
  record[0] = thumbnail_header(64, 48, 10);
  EXPECT_EQ(record[0], kThumbnailHeaderMark | (47u << 12) | 9u);
  EXPECT_EQ(thumbnail_record_words(record.data(), 44), 10u);
  EXPECT_EQ(thumbnail_record_words(record.data(), 43), 0u) << "one byte short";
  EXPECT_EQ(thumbnail_header(21, 64, 1), kThumbnailHeaderMark | kThumbnailPortrait | (20u << 12));
  // The count never spills into the size bits.
  EXPECT_EQ(thumbnail_header(64, 64, 5000) & 0xFFF, 0xFFFu);
  EXPECT_EQ(thumbnail_header(64, 64, 5000) & 0x3F000, 63u << 12);
  record[0] = 0x0FFF;  // no mark
  EXPECT_EQ(thumbnail_record_words(record.data(), 44), 0u);
  record[0] = kThumbnailHeaderMark | 0xFFF;  // 4096 words in a record of 10
  EXPECT_EQ(thumbnail_record_words(record.data(), 44), 0u);
  EXPECT_EQ(thumbnail_record_words(record.data(), 4), 0u);
}

TEST(HeaderAttributes, ReadOnlyWhatTheAttributeHolds) {
  std::vector<uint8_t> picture(164, 0);
  picture[0] = 0x07, picture[1] = 0x80;  // 1920
  picture[2] = 0x04, picture[3] = 0x38;  // 1080
  picture[4] = 0x92, picture[5] = 0x49;
  picture[6] = 0x40;
  picture[160] = 0x03, picture[161] = 0xC0;  // 960
  picture[162] = 0x02, picture[163] = 0x1C;  // 540
  PictureSizes p{};
  ASSERT_TRUE(picture_header_sizes(picture.data(), 164, &p));
  EXPECT_EQ(p.width, 1920u);
  EXPECT_EQ(p.height, 1080u);
  EXPECT_EQ(p.aspect, 0x9249u);
  EXPECT_TRUE(p.second);
  EXPECT_EQ(p.second_width, 960u);
  EXPECT_EQ(p.second_height, 540u);
  ASSERT_TRUE(picture_header_sizes(picture.data(), 163, &p));
  EXPECT_FALSE(p.second) << "163 bytes do not reach the second size";
  ASSERT_TRUE(picture_header_sizes(picture.data(), 6, &p));
  EXPECT_FALSE(p.second);
  EXPECT_FALSE(picture_header_sizes(picture.data(), 5, &p));

  const uint8_t sound[16] = {0, 0, 0xAC, 0x44, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2};
  SoundSizes s = sound_header_sizes(sound, 16);
  EXPECT_EQ(s.rate, 44100u);
  EXPECT_EQ(s.samples, 65536u);
  EXPECT_EQ(s.category, 2);
  EXPECT_TRUE(s.stereo);
  s = sound_header_sizes(sound, 15);
  EXPECT_EQ(s.rate, 44100u);
  EXPECT_EQ(s.category, 0) << "15 bytes hold no category";
  EXPECT_FALSE(s.stereo);
  s = sound_header_sizes(sound, 11);
  EXPECT_EQ(s.rate, 22050u);
  EXPECT_EQ(s.samples, 0u);
}

}  // namespace
