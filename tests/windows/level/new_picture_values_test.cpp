// The Create new picture dialog's computations: field shapes of sizes against an exact model,
// sizes from a selection, percent fields and the 'NPIC' settings record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/byte_order.h"
#include "tests/support/source_paths.h"
#include "windows/level/new_picture_values.h"

namespace {

// Checks the pure calculations behind a new picture's size, shape, offsets and saved settings. A
// shape is the width's share of width plus height, scaled to 65536, and the slider position is
// that shape less 100, held within the slider's ends. The tests go from sizes to shapes and back,
// then to opening sizes, typed numbers and canvas selections. The last three build a settings
// record in memory, parse it and apply it to a values struct, so a parse has to succeed before its
// result is applied.
TEST(NewPictureShape, MatchesExactFractionModel) {
  const std::vector<std::pair<uint32_t, uint32_t>> sizes = {
      {1920, 1080}, {720, 576}, {640, 480}, {768, 576}, {1, 1}, {1, 32000}, {32000, 1},
      {32000, 32000}, {31999, 17}, {3, 7}, {1280, 720}, {2048, 858}, {100, 30000}, {29999, 2}};
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's input.
  const std::string input = testing::TempDir() + "/field_shape_sizes_" + std::to_string(getpid()) + ".txt";
  FILE* f = std::fopen(input.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (auto [w, h] : sizes) std::fprintf(f, "%u %u\n", w, h);
  // Closing flushes the buffered lines; the model started below could otherwise read an empty or
  // partial file.
  std::fclose(f);
  const std::string command = "python3 '" + source_path("tests/windows/level/field_shape_model.py") + "' < " + input;
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  for (auto [w, h] : sizes) {
    unsigned expected = 0;
    // The model's numbers are read in the order the sizes were written, so a missing one stops the
    // test before later sizes are compared with the wrong answers. A model that fails to start
    // also shows here, since popen succeeds once the shell runs.
    ASSERT_EQ(std::fscanf(p, "%u", &expected), 1);
    EXPECT_EQ(new_picture_shape_of_size(w, h), expected) << w << "x" << h;
  }
  // pclose waits for the model and returns its exit status, so an error after the last number
  // still fails the test.
  EXPECT_EQ(pclose(p), 0);
  // Fixed values that don't depend on the model: 1920 / 3000 of 65536 is 41943.04, kept as 41943.
  EXPECT_EQ(new_picture_shape_of_size(1920, 1080), 41943u);
  EXPECT_EQ(new_picture_shape_of_size(720, 576), 36408u);
  EXPECT_EQ(new_picture_shape_of_size(640, 480), 37449u);
  // The slider stops at 65434 - 100; a side of 0 has no shape.
  EXPECT_EQ(new_picture_slider_of_size(32000, 1), kNewPictureSliderMost);
  // The shape of 1 x 32000 is about 2, so taking off 100 would go below zero; the slider is held
  // at 0 instead.
  EXPECT_EQ(new_picture_slider_of_size(1, 32000), 0u);
  EXPECT_EQ(new_picture_shape_of_size(0, 480), 0u);
}

TEST(NewPictureShape, SizeFromShapeRoundTrips) {
  struct Case { uint32_t w, h; };
  for (Case c : {Case{1920, 1080}, Case{640, 480}, Case{720, 576}, Case{333, 777}}) {
    const uint32_t shape = new_picture_shape_of_size(c.w, c.h);
    // The width has to come back exactly. For 640 x 480 the plain quotient 37449 x 480 / 28087 is
    // 639.99, so simply dropping the fraction would give 639.
    EXPECT_EQ(new_picture_width_of_shape(c.h, shape), c.w) << c.w << "x" << c.h;
    const uint32_t h = new_picture_height_of_shape(c.w, shape);
    EXPECT_LE(h, c.h);
    // The height may come back one pixel short, because the shape was already rounded, but never
    // too large.
    EXPECT_GE(h + 1, c.h);
  }
  // A height of 0 still gives a width of 1, not an empty picture.
  EXPECT_EQ(new_picture_width_of_shape(0, 37449), 1u);
}

TEST(NewPictureShape, FirstOpeningSizes) {
  // The first four fields are inputs, where a side of 0 means unknown; width, height and slider
  // are the expected results. Two known sides are kept whatever the shape says, and one known side
  // gives the other through the shape.
  struct Case { bool movie; uint32_t w, h, shape, width, height, slider; };
  const Case cases[] = {
      {true, 768, 576, 37449, 768, 576, 37349},
      {false, 0, 0, 0, 640, 480, 37349},
      {true, 0, 576, 37449, 767, 576, 37349},   // 37449 x 576 / 28087, rounded down
      {true, 0, 0, 41943, 640, 360, 41843},     // 23593 x 640 / 41943
      {true, 1920, 0, 41943, 1920, 1080, 41843},
      {true, 640, 480, 50, 640, 480, 0},         // a shape below 100 is held
  };
  for (const Case& c : cases) {
    NewPictureValues v{};
    new_picture_first_size(c.movie, c.w, c.h, c.shape, &v);
    EXPECT_EQ(v.width, c.width) << c.w << "x" << c.h << " " << c.shape;
    EXPECT_EQ(v.height, c.height) << c.w << "x" << c.h << " " << c.shape;
    EXPECT_EQ(v.slider, c.slider) << c.w << "x" << c.h << " " << c.shape;
  }
}

TEST(NewPictureFields, PercentAndSignedNumbers) {
  // base is the length a percentage is taken of; plain numbers ignore it, so those rows pass 0.
  struct Case { const char* text; uint32_t base; bool is_signed; Status status; uint32_t value; bool negative; };
  const Case cases[] = {
      {"50%", 720, false, STATUS_OK, 360, false},
      {"33%", 100, false, STATUS_OK, 33, false},
      {"1%", 150, false, STATUS_OK, 2, false},  // (150 + 50) / 100
      {"640", 0, false, STATUS_OK, 640, false},
      {"99999999999", 0, false, STATUS_OK, 32000, false},
      {"-40", 0, true, STATUS_OK, 40, true},
      {"-40", 0, false, STATUS_NONE, 0, false},
      {"-0", 0, true, STATUS_OK, 0, false},
      {"12x", 0, false, STATUS_NONE, 0, false},
      {"", 0, false, STATUS_NONE, 0, false},
  };
  for (const Case& c : cases) {
    // Starting at 7, which no row expects, shows up a parse that reports success without writing
    // the value.
    uint32_t value = 7;
    bool negative = false;
    ASSERT_EQ(new_picture_number_parse(c.text, c.base, c.is_signed, &value, &negative), c.status) << c.text;
    if (c.status != STATUS_OK) continue;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(negative, c.negative) << c.text;
  }
  // Half of the spare length: (1000 - 640) / 2 = 180.
  EXPECT_EQ(new_picture_offset_base(1000, 640), 180u);
  // A spare of 3 gives 0, so a small excess is not simply halved to 1.
  EXPECT_EQ(new_picture_offset_base(643, 640), 0u);
  // A canvas smaller than the picture gives 0; an unsigned difference would wrap to a huge offset.
  EXPECT_EQ(new_picture_offset_base(100, 640), 0u);
}

TEST(NewPictureSizes, FromCanvasAndSelection) {
  struct Case {
    bool selection, expand;
    uint32_t width, height, x, y;
    bool xn, yn;
  };
  const Case cases[] = {
      {false, false, 640, 480, 0, 0, false, false},
      {true, false, 100, 50, 260, 195, false, false},
      {true, true, 4096, 4608, 1664, 1872, true, true},
  };
  for (const Case& c : cases) {
    // The last four numbers are the selection's left, top, right and bottom, with right and bottom
    // exclusive: 110 - 10 = 100 wide and 70 - 20 = 50 high.
    NewPictureCanvas canvas{640, 480, 37449, c.selection, 10, 20, 110, 70};
    NewPictureValues v{};
    new_picture_sizes_from_canvas(&canvas, c.expand, &v);
    EXPECT_EQ(v.width, c.width);
    EXPECT_EQ(v.height, c.height);
    // Offsets are distances between centres: the selection's is (60, 45) and the canvas's (320,
    // 240), giving 260 and 195. With expand the canvas is scaled by 640 / 100 = 6.4 and 480 / 50 =
    // 9.6, so the size becomes 4096 x 4608 and the offsets 1664 and 1872, both negative.
    EXPECT_EQ(v.x_offset, c.x);
    EXPECT_EQ(v.y_offset, c.y);
    EXPECT_EQ(v.x_negative, c.xn);
    EXPECT_EQ(v.y_negative, c.yn);
    EXPECT_EQ(v.slider + 100, new_picture_shape_of_size(c.width, c.height));
  }
  // A canvas of non-square pixels keeps its pixel shape: half the width at full height of a
  // 720 x 576 canvas shown as 4:3 is a frame of about 2:3.
  NewPictureCanvas wide{720, 576, 37449, true, 0, 0, 360, 576};
  NewPictureValues v{};
  new_picture_sizes_from_canvas(&wide, false, &v);
  // Square pixels would give 360 / 936 of 65536, about 25206, far outside the tolerance of 40
  // around 26214.
  EXPECT_NEAR(double(v.slider + 100), 65536.0 * 2 / 5, 40.0);
  // A selection of no area counts as one pixel.
  NewPictureCanvas dot{640, 480, 37449, true, 5, 5, 5, 5};
  new_picture_sizes_from_canvas(&dot, false, &v);
  EXPECT_EQ(v.width, 1u);
  EXPECT_EQ(v.height, 1u);
}

TEST(NewPictureFile, RecordLayoutAndRoundTrip) {
  NewPictureValues v{1920, 1080, 41843, 12, 300, true, false, false, true, false, false, true, false};
  uint8_t record[kNewPictureFileBytes];
  new_picture_file_build(&v, record);
  // Eight letters, then the version as a little-endian word; the numbers after it are big-endian.
  // memcmp is used because the version holds zero bytes.
  EXPECT_EQ(std::memcmp(record, "ZEMBNPIC\x05\0\0\0", 12), 0);
  // The slider position and the option flags share one word.
  EXPECT_EQ(be32_read(record + 12), 41843u | kNewPictureFilePegs | kNewPictureFileCopy);
  EXPECT_EQ(be32_read(record + 16), 1920u);
  // The values struct keeps a magnitude and a sign flag, while the record stores one signed
  // number: 12 with x_negative becomes -12.
  EXPECT_EQ(int32_t(be32_read(record + 24)), -12);
  EXPECT_EQ(int32_t(be32_read(record + 28)), 300);
  NewPictureFile file{};
  ASSERT_EQ(new_picture_file_parse(record, sizeof record, &file), STATUS_OK);
  // Starts with other values than the record in the fields checked below, so a field that apply
  // skips is noticed.
  NewPictureValues back{640, 480, 37349, 0, 0, false, false, false, false, false, false, false, false};
  const uint32_t changed = new_picture_file_apply(&file, &back);
  EXPECT_EQ(changed & kNewPictureChangedCopy, kNewPictureChangedCopy);
  EXPECT_EQ(back.width, 1920u);
  EXPECT_EQ(back.slider, 41843u);
  EXPECT_EQ(back.x_offset, 12u);
  EXPECT_TRUE(back.x_negative);
  EXPECT_EQ(back.y_offset, 300u);
  EXPECT_TRUE(back.with_pegs);
  EXPECT_TRUE(back.copy);
  EXPECT_FALSE(back.fill);
}

TEST(NewPictureFile, FillKeepsCopyAsItWas) {
  NewPictureValues saved{800, 600, 37349, 0, 0, false, false, false, false, false, true, true, false};
  uint8_t record[kNewPictureFileBytes];
  new_picture_file_build(&saved, record);
  EXPECT_EQ(be32_read(record + 12) & kNewPictureFileCopy, 0u);  // Copy is not written with Fill
  NewPictureFile file{};
  ASSERT_EQ(new_picture_file_parse(record, sizeof record, &file), STATUS_OK);
  // Both starting states are tried, since a single one could match by chance if apply overwrote
  // Copy.
  for (bool copy : {false, true}) {
    NewPictureValues target{};
    target.copy = copy;
    new_picture_file_apply(&file, &target);
    EXPECT_TRUE(target.fill);
    EXPECT_EQ(target.copy, copy);
  }
}

TEST(NewPictureFile, DamagedRecordsAreRefused) {
  NewPictureValues v{640, 480, 37349, 0, 0, false, false, false, false, false, false, false, false};
  uint8_t good[kNewPictureFileBytes];
  new_picture_file_build(&v, good);
  struct Case { int offset; uint8_t value; uint32_t length; };
  const Case cases[] = {
      {-1, 0, 31},       // short
      {0, 'X', 32},      // magic
      {7, 'X', 32},      // kind
      {8, 0, 32},        // version 0
      {12, 0x40, 32},    // bit 30
      {12, 0x80, 32},    // bit 31
      {19, 0, 32},       // width 0 (640 -> 512, so clear both low bytes below)
      {17, 0x7D, 32},    // width above 32000
      {20, 0xFF, 32},    // height far above
  };
  for (const Case& c : cases) {
    uint8_t bytes[kNewPictureFileBytes];
    std::memcpy(bytes, good, sizeof bytes);
    // 640 is 0x0280, so clearing byte 19 alone leaves 512, a valid width; both low bytes must go
    // to make it 0.
    if (c.offset == 19) bytes[18] = bytes[19] = 0;
    else if (c.offset >= 0) bytes[c.offset] = c.value;
    NewPictureFile file{};
    EXPECT_EQ(new_picture_file_parse(bytes, c.length, &file), STATUS_DAMAGED) << c.offset;
  }
  // Any non-zero byte of the little-endian version word will do; the offsets are held to 32000.
  uint8_t bytes[kNewPictureFileBytes];
  std::memcpy(bytes, good, sizeof bytes);
  bytes[8] = 0;
  bytes[11] = 1;
  // Unlike a bad width or height, an offset out of range does not refuse the record; its magnitude
  // is cut to 32000 and its sign kept.
  be32_write(bytes + 24, uint32_t(-100000));
  NewPictureFile file{};
  ASSERT_EQ(new_picture_file_parse(bytes, sizeof bytes, &file), STATUS_OK);
  NewPictureValues t{};
  new_picture_file_apply(&file, &t);
  EXPECT_EQ(t.x_offset, 32000u);
  EXPECT_TRUE(t.x_negative);
}

}  // namespace
