// Pixel converters against images written pixel by pixel with Xlib's own XPutPixel (images set
// up with XInitImage in every byte order, bit order, bitmap unit and colour layout).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/display_framebuffer.h"
#include "display/pixel_converters.h"
#include "image/palette_cube.h"

namespace {

// A device whose image is an Xlib image of the test's own.
struct TestImage {
  FramebufferDevice device{};
  FramebufferImage state{};
  XImage reference{};
  std::vector<char> data, expected;
  std::vector<uint8_t> table = std::vector<uint8_t>(kPaletteTableSize);

  TestImage(int32_t w, int32_t h, int format, int depth, int bits_per_pixel, int byte_order,
            int unit = 8, int bit_order = MSBFirst, int pad = 32) {
    fb_device_init(&device);
    device.head.width = w;
    device.head.height = h;
    device.device_data = &state;
    // The device points at members of this object. A copy would still refer to the original's
    // table and state, so a TestImage is built in place and its address kept.
    device.spare_pointer = table.data();
    XImage& r = reference;
    r.width = w;
    r.height = h;
    r.format = format;
    r.byte_order = byte_order;
    r.bitmap_unit = unit;
    r.bitmap_bit_order = bit_order;
    r.bitmap_pad = pad;
    r.depth = depth;
    r.bits_per_pixel = format == ZPixmap ? bits_per_pixel : 1;
    // Zero lets XInitImage work out the row length from the width, the bits per pixel and the pad.
    r.bytes_per_line = 0;
    EXPECT_NE(XInitImage(&r), 0);
    size_t plane = size_t(r.bytes_per_line) * size_t(h);
    size_t size = format == XYPixmap ? plane * size_t(depth) : plane;
    // The two images start with different bytes, so a byte the converter fails to write shows up
    // as 0x5A in the comparison, even where the reference has 0.
    data.assign(size, char(0x5A));
    expected.assign(size, 0);
    r.data = expected.data();
    if (byte_order == MSBFirst) state.flags |= FB_IMAGE_MSB_BYTES;
    if (bit_order == MSBFirst) state.flags |= FB_IMAGE_MSB_BITS;
    if (format == ZPixmap) {
      device.output = data.data();
      device.row_stride = r.bytes_per_line;
      state.bytes_per_pixel = bits_per_pixel / 8;
    } else {
      state.plane_row_bytes = r.bytes_per_line;
      state.planes = depth;
      state.unit_bits = unit;
      // Xlib keeps the plane of the highest bit first, while the device starts at the lowest bit
      // and steps back one plane at a time. With 8 planes of 24 bytes the output starts at byte
      // 168 and the stride is -24.
      device.output = data.data() + plane * size_t(depth - 1);
      device.row_stride = -int64_t(plane);
    }
  }
  ~TestImage() {
    // The state starts with null pointers and the converters fill in the row and value buffers
    // when they need them; freeing a null pointer does nothing.
    std::free(state.row_buffer);
    std::free(state.value_buffer);
  }
  // Needs the constructor's bytes per pixel and byte order to decide on the standard layout, and
  // has to come before run for the direct colour converters.
  void masks(uint32_t red, uint32_t green, uint32_t blue, bool high15 = false) {
    state.red_mask = red;
    state.green_mask = green;
    state.blue_mask = blue;
    state.standard_layout = fb_layout_standard(state.bytes_per_pixel, red, green, blue,
                                               reference.byte_order == MSBFirst, high15);
  }
  void run(void (*converter)(FramebufferDevice*), std::vector<uint32_t>& words,
           uint32_t form = 0) {
    device.head.picture.words = words.data();
    device.head.picture.form = form;
    converter(&device);
  }
  // The converted image's bytes equal the reference's, except the padding of chunky rows.
  void expect_same() {
    XImage& r = reference;
    if (r.format == XYPixmap) {
      // Whole units of every plane row; the row's pad after them is not the converters'.
      size_t used = size_t((r.width + r.bitmap_unit - 1) / r.bitmap_unit * (r.bitmap_unit / 8));
      // The rows of all planes lie one after the other, so height times depth rows are compared.
      // At width 37 with units of 16 that is three units, 6 bytes of each 8-byte row.
      for (int row = 0; row < r.height * r.depth; ++row)
        EXPECT_EQ(std::memcmp(data.data() + size_t(row) * size_t(r.bytes_per_line),
                              expected.data() + size_t(row) * size_t(r.bytes_per_line), used),
                  0)
            << "plane row " << row;
      return;
    }
    // For example 13 pixels of 3 bytes use 39 bytes of a 40-byte row; the last one is not
    // compared.
    size_t used = size_t(r.width) * size_t(r.bits_per_pixel / 8);
    for (int y = 0; y < r.height; ++y)
      EXPECT_EQ(std::memcmp(data.data() + size_t(y) * size_t(r.bytes_per_line),
                            expected.data() + size_t(y) * size_t(r.bytes_per_line), used),
                0)
          << "row " << y;
  }
};

// Keeps the top bits of an 8-bit channel and moves them under the mask: 0x20 with mask 0x7E0
// becomes 0x20 >> 2 = 8, then 8 << 5 = 0x100. The mask must be one unbroken run of at most 8 bits.
// An empty mask returns early because __builtin_ctz is undefined for 0.
unsigned long place(uint32_t c, uint32_t mask) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask), bits = __builtin_popcount(mask);
  return (unsigned long)(c >> (8 - bits)) << shift;
}

// The same sequence on every run, so a failure can be repeated. The unsigned product wraps around
// by design of the type, and the top byte is set to 0xFF.
std::vector<uint32_t> colours(int32_t n) {
  std::vector<uint32_t> words(static_cast<size_t>(n));
  uint32_t v = 0x12345678;
  for (auto& w : words) {
    v = v * 1103515245u + 12345u;
    w = v | 0xFF000000u;
  }
  return words;
}

TEST(PixelConverters, EdgeValuesOfTheFormats) {
  std::vector<uint32_t> one = {0xFF102030u};
  TestImage high16(1, 1, ZPixmap, 16, 16, LSBFirst);
  high16.masks(0xF800, 0x7E0, 0x1F);
  high16.run(fb_convert_highcolor16, one);
  uint16_t v;
  std::memcpy(&v, high16.data.data(), 2);
  // Red 0x10 >> 3 = 2 gives 0x1000, green 0x20 >> 2 = 8 gives 0x100 and blue 0x30 >> 3 = 6 stays,
  // together 0x1106.
  EXPECT_EQ(v, 0x1106);
  TestImage high15(1, 1, ZPixmap, 15, 16, LSBFirst);
  high15.masks(0x7C00, 0x3E0, 0x1F, true);
  high15.run(fb_convert_highcolor15, one);
  std::memcpy(&v, high15.data.data(), 2);
  // With five bits for green, 0x20 >> 3 = 4 gives 0x80; red gives 0x800 and blue 6.
  EXPECT_EQ(v, 0x0886);
  std::vector<uint32_t> two = {0x80112233u};
  TestImage true24(1, 1, ZPixmap, 24, 24, LSBFirst);
  true24.masks(0xFF0000, 0xFF00, 0xFF);
  true24.run(fb_convert_truecolor24, two);
  // Least significant byte first puts blue at the start, and the word's top byte 0x80 is dropped.
  EXPECT_EQ(uint8_t(true24.data[0]), 0x33);
  EXPECT_EQ(uint8_t(true24.data[1]), 0x22);
  EXPECT_EQ(uint8_t(true24.data[2]), 0x11);
  // A cell number is made of the high four bits of red, green and blue: F3, 25 and 9C give F, 2
  // and 9.
  EXPECT_EQ(colour_cell(0xFFF3259Cu), 0xF29u);
  EXPECT_EQ(grey_level(0xFFFFFFFFu), 253u);
  EXPECT_EQ(grey_level(0xFF000000u), 0u);
}

TEST(PixelConverters, DirectColourFollowsMasksAndByteOrder) {
  struct Case {
    void (*converter)(FramebufferDevice*);
    int depth, bits;
    uint32_t red, green, blue;
    bool high15;
  };
  const Case cases[] = {
      {fb_convert_truecolor32, 24, 32, 0xFF0000, 0xFF00, 0xFF, false},
      {fb_convert_truecolor32, 24, 32, 0xFF, 0xFF00, 0xFF0000, false},
      {fb_convert_truecolor24, 24, 24, 0xFF0000, 0xFF00, 0xFF, false},
      {fb_convert_truecolor24, 24, 24, 0xFF, 0xFF00, 0xFF0000, false},
      {fb_convert_highcolor16, 16, 16, 0xF800, 0x7E0, 0x1F, false},
      {fb_convert_highcolor16, 16, 16, 0x1F, 0x7E0, 0xF800, false},
      {fb_convert_highcolor15, 15, 16, 0x7C00, 0x3E0, 0x1F, true},
      {fb_convert_highcolor15, 15, 16, 0x1F, 0x3E0, 0x7C00, true},
  };
  // An odd width leaves pad bytes at the end of the 16-bit and 24-bit rows, so a mistaken row
  // stride shows.
  const int32_t w = 13, h = 5;
  for (const Case& c : cases)
    for (int order : {LSBFirst, MSBFirst}) {
      TestImage t(w, h, ZPixmap, c.depth, c.bits, order);
      t.masks(c.red, c.green, c.blue, c.high15);
      auto words = colours(w * h);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          uint32_t p = words[size_t(y * w + x)];
          unsigned long value = place(p >> 16 & 255, c.red) | place(p >> 8 & 255, c.green) |
                                place(p & 255, c.blue);
          // In the standard layout the source word goes over unchanged, with 0xFF in its top byte.
          // In the other layouts the pixel is put together from its channels and that byte is 0.
          if (c.bits == 32 && t.state.standard_layout) value = p;  // the word whole
          XPutPixel(&t.reference, x, y, value);
        }
      t.run(c.converter, words);
      SCOPED_TRACE(testing::Message() << "bits " << c.bits << " red " << std::hex << c.red
                                      << " order " << order);
      t.expect_same();
    }
}

TEST(PixelConverters, PalettePixelsPlainDitheredAndGrey) {
  const int32_t w = 6, h = 4;
  TestImage t(w, h, ZPixmap, 8, 8, LSBFirst);
  // The table has three parts of kPaletteCubeCells each: the cell's first pixel value, its second
  // one, and the dither level that decides how often the second is used. Values wrap at a byte.
  for (int32_t cell = 0; cell < kPaletteCubeCells; ++cell) {
    t.table[size_t(cell)] = uint8_t(cell * 7);
    t.table[size_t(kPaletteCubeCells + cell)] = uint8_t(cell * 7 + 1);
    t.table[size_t(2 * kPaletteCubeCells + cell)] = uint8_t(cell & 1 ? 2 : 1);
  }
  // Level 1 on the cell of colour A, level 2 on that of B.
  const uint32_t a = 0xFF102020u, b = 0xFF102010u;
  ASSERT_EQ(colour_cell(a) & 1, 0u);
  ASSERT_EQ(colour_cell(b) & 1, 1u);
  std::vector<uint32_t> words(size_t(w * h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) words[size_t(y * w + x)] = x < 3 ? a : b;
  t.run(fb_convert_chunky8_dither, words);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t cell = colour_cell(x < 3 ? a : b);
      // Both levels use the second value where x and y are even, one pixel in four. Level 2 adds
      // the places where both are odd, which makes half of the pixels, in a checkerboard.
      bool second = (x % 2 == 0 && y % 2 == 0) || (x >= 3 && x % 2 == 1 && y % 2 == 1);
      uint8_t want = uint8_t(cell * 7 + (second ? 1 : 0));
      EXPECT_EQ(uint8_t(t.data[size_t(y * t.reference.bytes_per_line + x)]), want)
          << x << "," << y;
    }
  // The repeated rows of a run-coded source take their own rows' place in the pattern.
  std::vector<uint32_t> coded(words);
  // The first word of row 1 now says that the row above repeats: the low bits 2 stand for 3 rows,
  // which are rows 1 to 3. All rows of words are equal, so the result must match the plain
  // picture.
  coded[size_t(w)] = 0x8002;
  TestImage u(w, h, ZPixmap, 8, 8, LSBFirst);
  u.table = t.table;
  // Set again after the table is assigned, as the device holds a raw pointer to the vector's
  // storage.
  u.device.spare_pointer = u.table.data();
  u.run(fb_convert_chunky8_dither, coded, kPictureRunCoded);
  EXPECT_EQ(u.data, t.data);

  // For grey the table is indexed by the grey level alone. The falling values tell a looked-up
  // byte from the level itself: white has level 253 and gives 2.
  for (int32_t level = 0; level < 256; ++level) t.table[size_t(level)] = uint8_t(255 - level);
  std::vector<uint32_t> greys = {0xFFFFFFFFu, 0xFF000000u, 0xFF808080u};
  TestImage g(3, 1, ZPixmap, 8, 8, LSBFirst);
  g.table = t.table;
  g.device.spare_pointer = g.table.data();
  g.run(fb_convert_chunky8_gray, greys);
  EXPECT_EQ(uint8_t(g.data[0]), 255 - 253);
  EXPECT_EQ(uint8_t(g.data[1]), 255);
  EXPECT_EQ(uint8_t(g.data[2]), 255 - grey_level(0xFF808080u));
}

TEST(PixelConverters, PlanesInEveryUnitAndOrder) {
  struct Case {
    void (*converter)(FramebufferDevice*);
    int unit, depth;
  };
  const Case cases[] = {
      {fb_convert_planar1bpp_8, 8, 1},   {fb_convert_planar_8, 8, 8},
      {fb_convert_planar1bpp_16, 16, 1}, {fb_convert_planar_16, 16, 4},
      {fb_convert_planar1bpp_32, 32, 1}, {fb_convert_planar_32, 32, 8},
      {fb_convert_planar_32, 32, 12},
  };
  // 37 leaves 5 pixels over in units of 8, 16 and 32 alike, so the last unit is never full. Its
  // unused bits are 0 in the reference and are compared as well.
  const int32_t w = 37, h = 3;
  for (const Case& c : cases)
    for (int bytes : {LSBFirst, MSBFirst})
      for (int bits : {LSBFirst, MSBFirst}) {
        TestImage t(w, h, XYPixmap, c.depth, 1, bytes, c.unit, bits, 32);
        for (int32_t cell = 0; cell < kPaletteCubeCells; ++cell)
          t.table[size_t(cell)] = uint8_t(cell * 37 + (cell >> 5));
        auto words = colours(w * h);
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) {
            unsigned long value = t.table[colour_cell(words[size_t(y * w + x)])];
            // A one-plane image takes just the lowest bit of the table's value.
            if (c.depth == 1) value &= 1;
            XPutPixel(&t.reference, x, y, value);
          }
        t.run(c.converter, words);
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " depth " << c.depth
                                        << " bytes " << bytes << " bits " << bits);
        t.expect_same();
      }
}

TEST(PixelConverters, PlanarEdgeCasesOfTheBitLayout) {
  // Ten pixels of value 1 in a unit of 8, MSBFirst: the first byte whole, the top two bits of
  // the second.
  TestImage t(10, 1, XYPixmap, 1, 1, MSBFirst, 8, MSBFirst, 8);
  std::vector<uint32_t> words(10, 0xFF000000u);
  // Black falls into cell 0, so this entry gives each of the ten pixels its value.
  t.table[0] = 1;
  t.run(fb_convert_planar1bpp_8, words);
  EXPECT_EQ(uint8_t(t.data[0]), 0xFF);
  EXPECT_EQ(uint8_t(t.data[1]), 0xC0);
  // Unit 16, byte order MSBFirst: the leftmost pixel is bit 7 of the first byte with the bit
  // order MSBFirst, bit 0 of the second with LSBFirst.
  for (int bits : {MSBFirst, LSBFirst}) {
    TestImage u(16, 1, XYPixmap, 1, 1, MSBFirst, 16, bits, 16);
    std::vector<uint32_t> left(16, 0xFFFFFFFFu);
    // Only the leftmost pixel is black and takes entry 0; the white ones take entry 0xFFF, so a
    // single bit is set in the unit.
    left[0] = 0xFF000000u;
    u.table[0] = 1;
    u.table[0xFFF] = 0;
    u.run(fb_convert_planar1bpp_16, left);
    if (bits == MSBFirst)
      EXPECT_EQ(uint8_t(u.data[0]), 0x80);
    else
      EXPECT_EQ(uint8_t(u.data[1]), 0x01);
  }
  // Eight planes, value 0x81: the pixel's bit in the first and the last plane only.
  TestImage p(8, 1, XYPixmap, 8, 1, MSBFirst, 8, MSBFirst, 8);
  std::vector<uint32_t> one(8, 0xFF000000u);
  p.table[0] = 0x81;
  p.run(fb_convert_planar_8, one);
  // Each plane is one byte here, the highest bit's plane first: bit 7 of 0x81 lands in byte 0 and
  // bit 0 in byte 7.
  for (int plane = 0; plane < 8; ++plane)
    EXPECT_EQ(uint8_t(p.data[size_t(plane)]), plane == 0 || plane == 7 ? 0xFF : 0x00) << plane;
}

TEST(PixelConverters, DamagedRunCodedSourcesStayInsideTheImage) {
  const int32_t w = 7, h = 4;
  // Runs that reach past their row, a count in a row's last word, repeats past the last row.
  std::vector<uint32_t> coded = {
      0x7FFF, 0xFF0000FFu, 0, 0, 0, 0, 0,                         // one run over the row
      0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 5,
      0xFFFD, 0, 0, 0, 0, 0, 0,                                   // 32766 rows repeated
      0xFFFFFFFFu, 0, 0, 0, 0, 0, 0};
  TestImage t(w, h, ZPixmap, 24, 32, LSBFirst);
  t.masks(0xFF0000, 0xFF00, 0xFF);
  // Row 0 must stop its run at the seventh pixel, row 1 ends with a count that has no pixel word
  // after it, and row 2 asks for far more repeats than the single row below it.
  t.run(fb_convert_truecolor32, coded, kPictureRunCoded);
  auto pixel = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, t.data.data() + y * t.reference.bytes_per_line + x * 4, 4);
    return v;
  };
  EXPECT_EQ(pixel(6, 0), 0xFF0000FFu);
  EXPECT_EQ(pixel(5, 1), 0xFF00FF00u);
  EXPECT_EQ(pixel(6, 1), 0u);  // a count without its pixel word gives black
  EXPECT_EQ(pixel(0, 2), pixel(0, 1));
  // Row 3 is a repeat of row 1, including its black last pixel; its own first word, 0xFFFFFFFF, is
  // not used.
  EXPECT_EQ(pixel(6, 3), 0u);
  // Nothing is written for an empty image.
  TestImage e(0, 0, ZPixmap, 24, 32, LSBFirst);
  e.run(fb_convert_truecolor32, coded, kPictureRunCoded);
  TestImage f(3, 3, ZPixmap, 24, 32, LSBFirst);
  // The buffer still has room for 3 by 3 pixels while the device claims width 0, so any write
  // would replace the 0x5A filling.
  f.device.head.width = 0;
  f.run(fb_convert_truecolor32, coded);
  EXPECT_EQ(uint8_t(f.data[0]), 0x5A);
}

TEST(PixelConverters, ConvertingTwiceGivesTheSameImage) {
  TestImage t(9, 9, ZPixmap, 8, 8, LSBFirst);
  for (int32_t i = 0; i < kPaletteTableSize; ++i) t.table[size_t(i)] = uint8_t(i * 13);
  // Overwrites the third part of the table, so that levels 0, 1 and 2 all occur.
  for (int32_t cell = 0; cell < kPaletteCubeCells; ++cell)
    t.table[size_t(2 * kPaletteCubeCells + cell)] = uint8_t(cell % 3);
  auto words = colours(81);
  t.run(fb_convert_chunky8_dither, words);
  auto first = t.data;
  // The second run meets the first one's output and any buffers kept in the state. Neither may
  // influence the pattern, which has to follow from colour and position alone.
  t.run(fb_convert_chunky8_dither, words);
  EXPECT_EQ(first, t.data);
}

}  // namespace
