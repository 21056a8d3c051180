// Grey and capture conversions: row modes, grey from colour and colour from grey, tints in bands
// against one thread, and the dark-pixel mask with its threshold and protection.
#include "image/grey_conversions.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "foundation/handle_memory.h"
#include "image/pixel_word.h"

namespace {

using Words = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

uint32_t grey_in(uint32_t g) { return g << 8; }

TEST(GreyRowConvert, Modes) {
  struct Case {
    int32_t mode;
    uint32_t a;
    uint32_t g;
    uint32_t expect;
  };
  const uint32_t ref = 0x00FF0305;  // strength 255, page 3, index 5
  const Case cases[] = {
      {0, 0x80000000, 100, 0x80646464},
      {0, 0x00000000, 100, kPixelTransparent},  // no alpha given: never a palette lookalike
      {1, 0xFF102060, 0, 0xFF102060},
      {1, 0xFF102060, 255, kPixelTransparent},
      {1, 0xFF102060, 55, 0xC8102060},
      {1, ref, 55, 0x00C80305},
      {3, 0xFF112233, 127, kPixelTransparent},
      {3, 0xFF112233, 128, 0xFF112233},
      {11, 0x00FF0300, 9, 0x00FF0309},
  };
  for (const Case& c : cases) {
    Words row = {grey_in(c.g)};
    grey_row_convert(row.data(), 1, c.mode, c.a, nullptr);
    EXPECT_EQ(row[0], c.expect) << c.mode << " " << c.g;
  }
  // Luma grey of the word itself.
  Words luma = {0x00C86432};
  grey_row_convert(luma.data(), 1, 2, 0xFF000000, nullptr);
  EXPECT_EQ(luma[0], 0xFF767676u);
  // Level tables: mode 4 has 2 levels (g >> 7), mode 10 128 (g >> 1).
  Words table(128);
  for (int i = 0; i < 128; ++i) table[i] = 0xFF000000u | uint32_t(i);
  Words t4 = {grey_in(200)}, t10 = {grey_in(200)};
  grey_row_convert(t4.data(), 1, 4, 0, table.data());
  grey_row_convert(t10.data(), 1, 10, 0, table.data());
  EXPECT_EQ(t4[0], 0xFF000001u);
  EXPECT_EQ(t10[0], 0xFF000064u);
  Words untouched = {grey_in(200)};
  grey_row_convert(untouched.data(), 1, 5, 0, nullptr);
  EXPECT_EQ(untouched[0], grey_in(200));
}

TEST(GreyConversions, LumaAndColourFromGrey) {
  Words p = {0xFFC86432};
  raw_luma_low_bytes(p.data(), 1);
  EXPECT_EQ(p[0], 0x00007676u);
  Words c = {grey_in(100), grey_in(255), grey_in(100) | 0x0A000000 | 0x00140000};
  raw_colour_from_grey(c.data(), 3, 0);
  EXPECT_EQ(c[0], 0x9B646464u);  // R = B = 100, G = ((100 - 25 - 12) * 409) >> 8 = 100, alpha 155
  EXPECT_EQ(c[1], kPixelTransparent);
  EXPECT_EQ(c[2] & 0x00FF00FF, 0x0078006Eu);  // R 120, B 110
  Words d = {grey_in(100)};
  raw_colour_from_grey(d.data(), 1, 0x80000000);
  EXPECT_EQ(d[0], 0x80646464u);
}

TEST(GreyConversions, TintVisibleInBands) {
  const int w = 100, h = 300;
  Words base(w * h);
  for (int i = 0; i < w * h; ++i) base[i] = (uint32_t(i % 256) << 24) | 0x123456;
  auto run = [&](int threads) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    Words p = base;
    raw_tint_visible(p.data(), 0x00FF8000, 10, w, h);
    omp_set_num_threads(saved);
    return p;
  };
  const Words one = run(1);
  EXPECT_EQ(one, run(4));
  EXPECT_EQ(one[258], 0x21FF8000u) << "alpha 2 gives 33";
  EXPECT_EQ(one[255], 0xFFFF8000u);
  EXPECT_EQ(one[256], base[256]) << "alpha 0 stays";
  EXPECT_EQ(one[5], base[5]) << "columns before the first stay";
}

TEST(GreyConversions, DarkPixels) {
  const int w = 6, h = 2;
  Words uniform(w * h, 0xFF808080);
  Bytes m(w * h, 9);
  bytemask_dark_pixels(uniform.data(), m.data(), nullptr, w, h, 0);
  EXPECT_EQ(m, Bytes(w * h, 0));
  // Black lines over white: the lines are selected.
  Words lines(w * h, 0xFFFFFFFF);
  lines[1] = lines[7] = lines[4] = 0xFF000000;
  bytemask_dark_pixels(lines.data(), m.data(), nullptr, w, h, 0);
  for (int i = 0; i < w * h; ++i) EXPECT_EQ(m[i], (i == 1 || i == 7 || i == 4) ? 64 : 0) << i;
  // A protected black pixel counts as white.
  ASSERT_EQ(init_mem(), STATUS_OK);
  Bitmask protect;
  bitmask_init(&protect);
  ASSERT_EQ(bitmask_alloc(&protect, w, h), STATUS_OK);
  protect.buffer[0] = 1u << 4;
  bytemask_dark_pixels(lines.data(), m.data(), &protect, w, h, 0);
  EXPECT_EQ(m[4], 0);
  EXPECT_EQ(m[1], 64);
  // Type 6: green byte not 0, or protected.
  Words greens = {0xFF000100, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
  Bytes m6(6, 9);
  bytemask_dark_pixels(greens.data(), m6.data(), &protect, 6, 1, 6);
  EXPECT_EQ(m6, (Bytes{64, 0, 0, 0, 64, 0}));
  // Type 7 reads 255 - alpha and ignores the protection.
  Words alphas = {0xFF000000, 0x00000000, 0x00000000, 0x00000000, 0xFF000000, 0x00000000};
  bytemask_dark_pixels(alphas.data(), m6.data(), &protect, 6, 1, 7);
  EXPECT_EQ(m6, (Bytes{64, 0, 0, 0, 64, 0}));
  bitmask_free(&protect);
  exit_mem();
}

}  // namespace
