// t64 pictures: probing, loading into picture items, saving from them, round trips that keep
// the 16-bit channels, and damaged files refused before anything is allocated.
#include "formats/t64_handler.h"

#include "tests/formats/format_fixture.h"

namespace {

// Drives the t64 handler with small files built byte by byte, loads them into picture items, saves
// items back, and compares pixel words or whole files. The fixture's builder writes a 12-byte
// head, with width, height and aspect big-endian at bytes 6, 8 and 10, then eight bytes a pixel.
// It does not check the channel count against the size, which lets the damage cases announce
// pixels that are not there. Loads and saves go through the step helper, except that the write
// failure calls create, run and destroy itself.
class T64 : public FormatTest {
 protected:
  // A t64 file of w x h pixels, each given as four 16-bit channels a, r, g, b.
  static std::vector<uint8_t> file(int32_t w, int32_t h, uint16_t aspect,
                                   const std::vector<uint16_t>& channels) {
    std::vector<uint8_t> out = {'P', 'X', 'T', '6', '4', 0, 0, 0, 0, 0, 0, 0};
    be16_write(&out[6], uint16_t(w));
    be16_write(&out[8], uint16_t(h));
    be16_write(&out[10], aspect);
    for (uint16_t c : channels) {
      out.push_back(uint8_t(c >> 8));
      out.push_back(uint8_t(c));
    }
    return out;
  }
};

// The byte after PXT64 must be 0: the same head with a 1 there scores 0. With no transfer to look
// at, the probe answers 880, below the 1000 of a recognised head.
TEST_F(T64, Probe) {
  const struct {
    const char* head;
    int32_t score;
  } cases[] = {{"PXT64\0\0\0\0\0\0", 1000}, {"PXT64\1\0\0\0\0\0", 0}, {"PXT65\0\0\0\0\0\0", 0},
               {"\x89PNG\r\n\x1a\n\0\0\0", 0}};
  for (const auto& c : cases) {
    FileTransfer t{};
    // Each literal spells 11 bytes and its closing zero is the twelfth, so copying 12 stays inside
    // it.
    std::memcpy(t.head, c.head, 12);
    EXPECT_EQ(t64_probe(&t), c.score) << c.head;
  }
  EXPECT_EQ(t64_probe(nullptr), 880);
}

// A channel keeps its high byte, so 0xFFFF, 0x1234, 0x5678, 0x9ABC becomes 0xFF12569A. Alpha
// 0x00FF has the high byte 0, and that pixel becomes the transparent word 0x0000FFFF, its colour
// channels dropped. Alpha 0x01AA still counts as 1 and keeps its colours.
TEST_F(T64, LoadTakesTheHighBytes) {
  std::string p = path("load.t64");
  // Opaque, half-transparent, transparent with colour bytes, and alpha only in the low byte.
  write_all(p, file(2, 2, 0x9249,
                    {0xFFFF, 0x1234, 0x5678, 0x9ABC, 0x80FF, 0xFF00, 0x00FF, 0x7F7F,
                     0x00FF, 0xFFFF, 0xFFFF, 0xFFFF, 0x01AA, 0x0000, 0x0100, 0x0200}));
  AttributeRecord* item = new_item();
  ASSERT_EQ(step(&kT64Handler, p, kLoadPicture, item), STATUS_OK);
  EXPECT_EQ(item->tag, 'P');
  int32_t w, h;
  uint32_t aspect;
  EXPECT_EQ(picture_words(item, &w, &h, &aspect),
            (std::vector<uint32_t>{0xFF12569A, 0x80FF007F, 0x0000FFFF, 0x01000102}));
  EXPECT_EQ(aspect, 0x9249u);
}

TEST_F(T64, ZeroAspectBecomesSquare) {
  std::string p = path("square.t64");
  write_all(p, file(100, 100, 0, std::vector<uint16_t>(100 * 100 * 4, 0xFFFF)));
  AttributeRecord* item = new_item();
  ASSERT_EQ(step(&kT64Handler, p, kLoadPicture, item), STATUS_OK);
  int32_t w, h;
  uint32_t aspect;
  picture_words(item, &w, &h, &aspect);
  EXPECT_EQ(aspect, 32767u);
}

// 1025 pixels are one more than a step takes, so the load needs a second run for the last pixel.
TEST_F(T64, StepsOf1024Pixels) {
  std::string p = path("steps.t64");
  write_all(p, file(1025, 1, 0, std::vector<uint16_t>(1025 * 4, 0xFFFF)));
  AttributeRecord* item = new_item();
  int runs = 0;
  ASSERT_EQ(step(&kT64Handler, p, kLoadPicture, item, 255, 0, &runs), STATUS_OK);
  EXPECT_EQ(runs, 2);
}

TEST_F(T64, DamagedFilesAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Status status;
  };
  std::vector<uint8_t> full = file(3, 2, 0, std::vector<uint16_t>(3 * 2 * 4, 0xFFFF));
  // The head asks for 12 + 3 * 2 * 8 = 60 bytes and the file has 59.
  std::vector<uint8_t> cut(full.begin(), full.end() - 1);
  // A head announcing 65535 x 65535 pixels (34 GB of pixel data) in a 20-byte file.
  std::vector<uint8_t> huge = file(0xFFFF, 0xFFFF, 0, {1, 2, 3, 4});
  // The two zero-size files are as long as their heads ask, 12 bytes, so it is the zero itself
  // that must be refused.
  const Case cases[] = {{"zero width", file(0, 2, 0, {}), STATUS_DAMAGED},
                        {"zero height", file(2, 0, 0, {}), STATUS_DAMAGED},
                        {"one byte short", cut, STATUS_DAMAGED},
                        {"huge head", huge, STATUS_DAMAGED}};
  for (const Case& c : cases) {
    std::string p = path("damaged.t64");
    write_all(p, c.bytes);
    // A new item for each case, so a next of 0 speaks for this load alone.
    AttributeRecord* item = new_item();
    EXPECT_EQ(step(&kT64Handler, p, kLoadPicture, item), c.status) << c.name;
    EXPECT_EQ(item->next, 0u) << c.name << ": nothing stored";
  }
}

// The file is a sound 1 x 1 picture, so the load refusals come from the request: an item tagged S,
// a sound read, no item at all. The last line saves an item that holds no picture.
TEST_F(T64, RequestsAreChecked) {
  std::string p = path("request.t64");
  write_all(p, file(1, 1, 0, {0xFFFF, 0, 0, 0}));
  AttributeRecord* sound = new_item();
  sound->tag = 'S';
  EXPECT_EQ(step(&kT64Handler, p, kLoadPicture, sound), STATUS_DENIED);
  EXPECT_EQ(step(&kT64Handler, p, kFileSound | kFileReads, new_item()), STATUS_DENIED);
  EXPECT_EQ(step(&kT64Handler, p, kLoadPicture, nullptr), STATUS_DAMAGED);
  EXPECT_EQ(step(&kT64Handler, path("empty.t64"), kSavePicture, new_item()), STATUS_DENIED);
}

// A byte c is written as c * 257, as 0x12 becomes 0x1212, so a later load that takes the high byte
// finds c again.
TEST_F(T64, SaveDoublesEachByte) {
  // The transparent word has colour bytes set and alpha 0: all eight bytes are written 0.
  std::vector<uint32_t> words = {0xFF123456, 0x80FF0001, 0x0000FFFF, 0xFF000000};
  AttributeRecord* item = picture_item(words, 2, 2, square_aspect(2, 2));
  std::string p = path("save.t64");
  ASSERT_EQ(step(&kT64Handler, p, kSavePicture, item), STATUS_OK);
  std::vector<uint8_t> expected =
      file(2, 2, 0,  // a square aspect is written as 0
           {0xFFFF, 0x1212, 0x3434, 0x5656, 0x8080, 0xFFFF, 0x0000, 0x0101, 0, 0, 0, 0, 0xFFFF,
            0, 0, 0});
  std::vector<uint8_t> got = read_all(p);
  // The loop indexes both vectors by the length of the first, so the lengths must agree before it
  // runs.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "byte " << i;
}

TEST_F(T64, RoundTripsKeepEverySixteenBitValue) {
  // Every 16-bit value a picture channel can hold (c x 257) comes back from a load and a save.
  std::vector<uint16_t> channels;
  for (int i = 0; i < 256; ++i) {
    const uint16_t c = uint16_t(i * 257);
    // Alpha runs from 0xFFFF at i = 1 down to 0x0101 at i = 255 and never reaches 0, which would
    // lose the pixel's colours. At i = 0 the formula would wrap to 0x0100, hence the exception.
    // The last channel still meets all 256 bytes, since 7 is odd.
    channels.insert(channels.end(), {uint16_t(i ? 0xFFFF - c + 257 : 0xFFFF), c,
                                     uint16_t(0xFFFF - c), uint16_t((i * 7 % 256) * 257)});
  }
  std::string first = path("first.t64"), second = path("second.t64");
  write_all(first, file(16, 16, 0, channels));
  AttributeRecord* item = new_item();
  ASSERT_EQ(step(&kT64Handler, first, kLoadPicture, item), STATUS_OK);
  ASSERT_EQ(step(&kT64Handler, second, kSavePicture, item), STATUS_OK);
  // The heads must match too: the aspect 0 becomes a square one on loading and is written as 0
  // again.
  EXPECT_EQ(read_all(second), read_all(first));

  // And a picture saved and loaded again is the same picture.
  AttributeRecord* again = new_item();
  ASSERT_EQ(step(&kT64Handler, second, kLoadPicture, again), STATUS_OK);
  int32_t w1, h1, w2, h2;
  EXPECT_EQ(picture_words(again, &w2, &h2), picture_words(item, &w1, &h1));
}

TEST_F(T64, SaveAtARequestedSize) {
  AttributeRecord* item = picture_item(std::vector<uint32_t>(8 * 4, 0xFF204060), 8, 4,
                                       square_aspect(8, 4));
  std::string p = path("sized.t64");
  // The requested size packs the width in the high 16 bits and the height in the low ones, here 4
  // x 2. The picture is one flat colour, so scaling cannot change the values read below.
  ASSERT_EQ(step(&kT64Handler, p, kSavePicture, item, 255, 4 << 16 | 2), STATUS_OK);
  std::vector<uint8_t> bytes = read_all(p);
  ASSERT_EQ(bytes.size(), 12u + 4 * 2 * 8);
  EXPECT_EQ(be16_read(&bytes[6]), 4);
  EXPECT_EQ(be16_read(&bytes[8]), 2);
  EXPECT_EQ(be16_read(&bytes[12]), 0xFFFF);
  EXPECT_EQ(be16_read(&bytes[14]), 0x2020);
}

TEST_F(T64, FailedWriteAnswers1008) {
  AttributeRecord* item = picture_item(std::vector<uint32_t>(4, 0xFF000000), 2, 2, 0x9249);
  FileTransfer t{};
  // Linux opens /dev/full for writing but fails each write with a no-space error, so the failure
  // comes in the run and not in the create.
  t.file = open("/dev/full", O_WRONLY);
  ASSERT_GE(t.file, 0);
  t.flags = kSavePicture;
  t.object = item;
  ASSERT_EQ(t64_create(&t), STATUS_OK);
  EXPECT_EQ(t64_handler_run(&t), STATUS_IO);
  t64_destroy(&t);
  close(t.file);
}

}  // namespace
