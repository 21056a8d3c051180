// Stereoscopic and field combination: anaglyphs and side by side against an independent numpy
// computation on tables of pixel pairs, the edge cases of every mode, field rows in both forms
// and directions, and the interleaves.
#include "raster/stereo_fields.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "image/pixel_word.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/source_paths.h"

namespace {

// The two calls of a mode; answers the combined second picture.
Words combine(Words first, Words second, int w, int h, uint32_t mode) {
  // The buffer carries the first picture's result into the second call. It starts with a nonzero
  // pattern, so a result that depended on words the first call left unwritten would not pass for
  // black or transparent.
  Words buffer(size_t(w) * h, 0x1234);
  field_convert(first.data(), buffer.data(), w, h, mode);
  // The second call needs the same mode, size and buffer as the first. It writes its result over
  // the second picture, which is this function's own copy, so callers can reuse their inputs.
  field_convert(second.data(), buffer.data(), w, h, mode | kFieldSecondCall);
  return second;
}

uint32_t random_pixel(std::mt19937& rng) {
  // 255 is listed twice, so opaque pixels come up in two of seven draws. Alpha 0 yields the one
  // transparent word, never a colour hidden under zero alpha.
  const uint32_t alphas[] = {0, 255, 255, 128, 1, 254, 77};
  const uint32_t a = alphas[rng() % 7];
  return a == 0 ? kPixelTransparent : (a << 24) | (rng() & 0xFFFFFF);
}

TEST(StereoFields, MatchIndependentImplementation) {
  // A missing numpy skips the test instead of failing it, because without the script there is
  // nothing to compare with.
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-numpy is not installed (scripts/setup installs it)";
  }
  // The process id keeps test processes running at the same time from overwriting each other's
  // case file.
  const std::string path = testing::TempDir() + "stereo_cases_" + std::to_string(getpid()) + ".txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::mt19937 rng(11);
  // Anaglyphs over a table of pixel pairs: every alpha class against every other, raw.
  const int n = 20000;
  Words left(n), right(n);
  for (int i = 0; i < n; ++i) {
    left[i] = random_pixel(rng);
    right[i] = random_pixel(rng);
  }
  for (uint32_t mode : {4u, 5u, 6u}) {
    for (uint32_t flags : {0u, kFieldKeepAlpha}) {
      // The picture size must multiply to n: 200 * 100 = 20000.
      const Words got = combine(left, right, 200, 100, mode | flags | kFieldRaw);
      // One case is one line: the tag, the mode in decimal, the flags in hex, the pixel count,
      // then n left, n right and n result words in hex. The script has to read them in this order.
      std::fprintf(f, "ana %u %x %d", mode, flags, n);
      for (uint32_t v : left) std::fprintf(f, " %x", v);
      for (uint32_t v : right) std::fprintf(f, " %x", v);
      for (uint32_t v : got) std::fprintf(f, " %x", v);
      std::fprintf(f, "\n");
    }
  }
  // Side by side on opaque rows of odd and even widths.
  for (int w : {2, 3, 5, 6, 9, 16, 33}) {
    for (uint32_t mode : {10u, 11u, 12u}) {
      Words a(w), b(w);
      for (int i = 0; i < w; ++i) {
        a[i] = 0xFF000000 | (rng() & 0xFFFFFF);
        b[i] = 0xFF000000 | (rng() & 0xFFFFFF);
      }
      // The result is expanded before it is written, so that the line holds exactly w result
      // words. The odd widths cover the middle column, which belongs to neither half.
      const Words got = runs_expanded(combine(a, b, w, 1, mode | kFieldRaw), w, 1);
      // These lines have no flags field, and the width doubles as the word count of the three
      // lists.
      std::fprintf(f, "sbs %u %d", mode, w);
      for (uint32_t v : a) std::fprintf(f, " %x", v);
      for (uint32_t v : b) std::fprintf(f, " %x", v);
      for (uint32_t v : got) std::fprintf(f, " %x", v);
      std::fprintf(f, "\n");
    }
  }
  // Closing flushes the cases to disk; the script started below could otherwise read a truncated
  // file.
  std::fclose(f);
  const std::string command = "/usr/bin/python3 " + test_folder("raster") + "/stereo_check.py " + path;
  // The script reports a mismatch through a nonzero exit status. EXPECT rather than ASSERT lets
  // the test go on to remove the file after a failure.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::remove(path.c_str());
}

TEST(StereoFields, AnaglyphRunCodedMatchesRaw) {
  std::mt19937 rng(4);
  const int w = 40, h = 30;
  const Words a = blocky_picture(w, h, 1), b = blocky_picture(w, h, 2);
  for (uint32_t mode : {4u, 5u, 6u}) {
    for (uint32_t flags : {0u, kFieldKeepAlpha}) {
      const Words raw = combine(a, b, w, h, mode | flags | kFieldRaw);
      const Words runs = combine(compressed(a, w, h), compressed(b, w, h), w, h, mode | flags);
      // The form is checked first and ends the test on an error, since expanding a malformed
      // picture would give no meaningful pixels.
      ASSERT_EQ(runs_form_error(runs, w, h), "");
      EXPECT_EQ(runs_expanded(runs, w, h), raw) << mode << " " << flags;
    }
  }
  // White on white stays white; a black picture under a white buffer gives red.
  Words white(4, 0xFFFFFFFF), black(4, 0xFF000000);
  EXPECT_EQ(combine(white, white, 2, 2, 4 | kFieldRaw), white);
  // The red channel comes from the first picture, green and blue from the second.
  EXPECT_EQ(combine(white, black, 2, 2, 4 | kFieldRaw), Words(4, 0xFFFF0000));
}

TEST(StereoFields, SameResultForOneAndManyThreads) {
  const int w = 300, h = 200;
  const Words a = blocky_picture(w, h, 8), b = blocky_picture(w, h, 9);
  auto run = [&](int threads) {
    // The scope object lives until the lambda returns, so all the combinations of one run fall
    // within it.
    ThreadScope scope(threads);
    std::vector<Words> out;
    for (uint32_t mode : {3u, 4u, 6u, 11u, 13u}) {
      out.push_back(combine(a, b, w, h, mode | kFieldRaw));
      // The run-coded pass also keeps alpha, so the two calls per mode cover both codings and both
      // alpha settings.
      out.push_back(runs_expanded(combine(compressed(a, w, h), compressed(b, w, h), w, h, mode | kFieldKeepAlpha), w, h));
    }
    return out;
  };
  EXPECT_EQ(run(1), run(4));
}

TEST(StereoFields, MixedEyes) {
  Words a = {0xFF000000, 0xFF000000}, b = {0xFFFFFFFF, 0xFFFFFFFF};
  const Words raw = combine(a, b, 2, 1, kFieldMixedEyes | kFieldRaw);
  // The mean of 0 and 255 is 127.5 and is rounded down to 127, or 0x7F; alpha stays 255.
  EXPECT_EQ(raw[0], 0xFF7F7F7Fu);
  const Words runs = combine(compressed(a, 2, 1), compressed(b, 2, 1), 2, 1, kFieldMixedEyes);
  EXPECT_EQ(runs_expanded(runs, 2, 1), raw);
}

TEST(StereoFields, InterlacedRowsRunCoded) {
  const int w = 3, h = 5;
  Words a(w * h), b(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Each pixel encodes its own position, row in green and column in blue, and 0x10 in red
      // marks the second picture. A misplaced row or column therefore shows in the value.
      a[y * w + x] = 0xFF000000 | uint32_t(y << 8 | x);
      b[y * w + x] = 0xFF100000 | uint32_t(y << 8 | x);
    }
  Words buffer(w * h, 0);
  Words ca = compressed(a, w, h), cb = compressed(b, w, h);
  // The first call packs rows 0, 2 and 4 into the buffer. Five rows give three even ones, so only
  // the first 3 * w words are looked at.
  field_convert(ca.data(), buffer.data(), w, h, kFieldInterlacedRows);
  EXPECT_EQ(runs_expanded(Words(buffer.begin(), buffer.begin() + 3 * w), w, 3),
            (Words{a[0], a[1], a[2], a[6], a[7], a[8], a[12], a[13], a[14]}));
  // The second call puts the packed rows back at rows 0, 2 and 4 and leaves rows 1 and 3 of the
  // second picture.
  field_convert(cb.data(), buffer.data(), w, h, kFieldInterlacedRows | kFieldSecondCall);
  const Words got = runs_expanded(cb, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(got[y * w + x], (y % 2 == 0 ? a : b)[y * w + x]) << x << "," << y;
}

TEST(StereoFields, SideBySideExamples) {
  // Width 5: A gives [3 transparent, avg(A0,A1), avg(A2,A3)]; B becomes
  // [avg(B0,B1), avg(B2,B3), B3, avg(A0,A1), avg(A2,A3)].
  auto avg = [](uint32_t p, uint32_t q) {
    uint32_t out = 0xFF000000;
    for (int s = 0; s < 24; s += 8) {
      const uint32_t x = (p >> s) & 255, y = (q >> s) & 255;
      out |= ((x >> 1) + (y >> 1) + (x & y & 1)) << s;
    }
    return out;
  };
  const Words a = {0xFF101010, 0xFF303030, 0xFF505050, 0xFF707070, 0xFF909090};
  const Words b = {0xFF020406, 0xFF080A0C, 0xFF0E1012, 0xFF141618, 0xFF1A1C1E};
  Words buffer(5, 0);
  Words first = a;
  field_convert(first.data(), buffer.data(), 5, 1, kFieldRightLeft);
  EXPECT_EQ(runs_expanded(buffer, 5, 1), (Words{kPixelTransparent, kPixelTransparent, kPixelTransparent,
                                                 avg(a[0], a[1]), avg(a[2], a[3])}));
  Words second = b;
  // Two pairs fill two columns on each side, and the column between them takes b[3] unaveraged.
  // The fifth pixels a[4] and b[4] appear nowhere. The first column averages 0x020406 and 0x080A0C
  // to 0x050709.
  field_convert(second.data(), buffer.data(), 5, 1, kFieldRightLeft | kFieldSecondCall);
  EXPECT_EQ(runs_expanded(second, 5, 1),
            (Words{avg(b[0], b[1]), avg(b[2], b[3]), b[3], avg(a[0], a[1]), avg(a[2], a[3])}));
  // Width 6, mirrored.
  const Words a6 = {0xFF010101, 0xFF030303, 0xFF050505, 0xFF070707, 0xFF090909, 0xFF0B0B0B};
  const Words b6 = {0xFF202020, 0xFF404040, 0xFF606060, 0xFF808080, 0xFFA0A0A0, 0xFFC0C0C0};
  // The second picture's pairs run from last to first, while the first picture's pairs keep their
  // order. The leftmost column is the mean of 0xA0 and 0xC0, which is 0xB0.
  const Words m = runs_expanded(combine(a6, b6, 6, 1, kFieldLeftMirroredRight), 6, 1);
  EXPECT_EQ(m, (Words{avg(b6[4], b6[5]), avg(b6[2], b6[3]), avg(b6[0], b6[1]), avg(a6[0], a6[1]),
                      avg(a6[2], a6[3]), avg(a6[4], a6[5])}));
  // Runs stay runs, row repeats stay, and the form stays valid with transparency kept.
  const int w = 24, h = 12;
  const Words pa = compressed(blocky_picture(w, h, 5), w, h), pb = compressed(blocky_picture(w, h, 6), w, h);
  for (uint32_t flags : {0u, kFieldKeepAlpha}) {
    // Only the validity of the coding is checked here, not the pixels.
    const Words got = combine(pa, pb, w, h, kFieldLeftRight | flags);
    EXPECT_EQ(runs_form_error(got, w, h), "") << flags;
  }
}

TEST(StereoFields, OverUnderKeepsTheOddLastRow) {
  const int w = 2, h = 7;
  Words a(w * h), b(w * h);
  // The first picture varies in blue only and the second in green only, so a result pixel shows
  // its source. The largest value, 13 * 8 = 104, stays within a byte.
  for (int i = 0; i < w * h; ++i) {
    a[i] = 0xFF000000 | uint32_t(i * 8);
    b[i] = 0xFF000000 | uint32_t(i * 8) << 8;
  }
  const Words raw = combine(a, b, w, h, kFieldOverUnder | kFieldRaw);
  // Seven rows make two halves of three rows; words 12 and 13 are row 6, which stays as it was in
  // the second picture.
  EXPECT_EQ(raw[12], b[12]);
  EXPECT_EQ(raw[13], b[13]);
  // Bottom half: b halved plainly; top half: a halved in squared light.
  EXPECT_EQ(raw[3 * w], 0xFF000000u | ((((b[0] >> 8 & 255) + (b[2] >> 8 & 255)) / 2) << 8));
  // The mean of the squares is (0 + 256) / 2 = 128, whose root 11.3 is stored as 0x0B.
  EXPECT_EQ(raw[0], 0xFF00000Bu) << "blues 0 and 16 meet in squared light at 11, not 8";
  // Run-coded: the same pixels; a last row repeating the row above keeps its content.
  Words c = b;
  // With row 6 equal to row 5, the compressed picture can store it as a repeat. Row 5 is
  // overwritten by the combination, so the repeat must be resolved to its old content.
  for (int x = 0; x < w; ++x) c[6 * w + x] = c[5 * w + x];
  const Words rawc = combine(a, c, w, h, kFieldOverUnder | kFieldRaw);
  const Words runs = combine(compressed(a, w, h), compressed(c, w, h), w, h, kFieldOverUnder);
  EXPECT_EQ(runs_expanded(runs, w, h), rawc);
}

TEST(StereoFields, OtherModesAndEmptySizes) {
  Words a = {0xFF111111, 0xFF222222}, b = {0xFF333333, 0xFF444444};
  EXPECT_EQ(combine(a, b, 2, 1, 2 | kFieldRaw), b) << "left eye only: nothing on the second call";
  Words buffer = {7, 7};
  // In mode 2 the first call copies the picture to the buffer unchanged.
  field_convert(a.data(), buffer.data(), 2, 1, 2 | kFieldRaw);
  EXPECT_EQ(buffer, a);
  Words untouched = {7, 7};
  // A width of zero must write nothing, even with a height of one.
  field_convert(a.data(), untouched.data(), 0, 1, 2 | kFieldRaw);
  EXPECT_EQ(untouched, (Words{7, 7}));
}

TEST(FieldCopy, RawRowsAndParities) {
  const int w = 2, h = 5;
  Words frame(w * h);
  for (int i = 0; i < w * h; ++i) frame[i] = 0xFF000000 | uint32_t(i);
  Words even(w * 3, 0), odd(w * 2, 0);
  // Bit 1 copies from frame to field, and bit 0 then picks the odd rows. Five rows hold three even
  // and two odd ones, hence the two field sizes.
  image_field_copy(frame.data(), even.data(), w, h, kFieldRaw | 2);
  image_field_copy(frame.data(), odd.data(), w, h, kFieldRaw | 3);
  EXPECT_EQ(even, (Words{frame[0], frame[1], frame[4], frame[5], frame[8], frame[9]}));
  EXPECT_EQ(odd, (Words{frame[2], frame[3], frame[6], frame[7]}));
  // In place from a null frame.
  Words packed = frame;
  // Without a frame, the second argument is both source and destination. The odd rows move to its
  // front, and only those four words are checked.
  image_field_copy(nullptr, packed.data(), w, h, kFieldRaw | 3);
  EXPECT_EQ(Words(packed.begin(), packed.begin() + 4), odd);
  // Height 1, odd rows: nothing.
  Words one = {7, 7};
  image_field_copy(frame.data(), one.data(), w, 1, kFieldRaw | 3);
  EXPECT_EQ(one, (Words{7, 7}));
  // Field to frame: bit 0 set replaces rows 0, 2, 4; clear replaces rows 1, 3.
  Words f = frame;
  const Words field(w * 3, 0xFFABCDEF);
  // With bit 1 clear the field is the source and the frame is changed. The cast is valid only as
  // long as the call does not write to the field, which is a const object.
  image_field_copy(f.data(), const_cast<uint32_t*>(field.data()), w, h, kFieldRaw | 1);
  for (int y = 0; y < h; ++y) EXPECT_EQ(f[y * w], y % 2 == 0 ? 0xFFABCDEFu : frame[y * w]);
  Words g = frame;
  image_field_copy(g.data(), const_cast<uint32_t*>(field.data()), w, h, kFieldRaw);
  for (int y = 0; y < h; ++y) EXPECT_EQ(g[y * w], y % 2 == 1 ? 0xFFABCDEFu : frame[y * w]);
}

TEST(FieldCopy, RunCodedResolvesRepeats) {
  const int w = 4, h = 6;
  Words raw(w * h, 0xFF00FF00);  // every row equal: one stored row and a repeat word
  for (int x = 0; x < w; ++x) raw[x] = 0xFF00FF00 | uint32_t(x);
  for (int y = 1; y < h; ++y)
    for (int x = 0; x < w; ++x) raw[y * w + x] = raw[x];
  const Words frame = compressed(raw, w, h);
  // The test is pointless unless row 1 really is stored as a repeat, so this is asserted first.
  ASSERT_TRUE(word_is_repeat(frame[w]));
  Words field(w * 3, 0);
  // Rows 1, 3 and 5 are all repeats in the frame. The field's first row has no row above it, so it
  // must receive the real pixels of row 0.
  image_field_copy(const_cast<uint32_t*>(frame.data()), field.data(), w, h, 3);
  ASSERT_EQ(runs_form_error(field, w, 3), "");
  EXPECT_EQ(runs_expanded(field, w, 3), Words(raw.begin(), raw.begin() + 3 * w));
  // Field to frame, bit 0 set: rows 1, 3, 5 replaced; the others keep the repeated content.
  Words back = frame;
  const Words other = compressed(Words(w * 3, 0xFF123456), w, 3);
  // Six rows here against five in the raw case: the same bit replaces odd rows instead of even
  // ones, and in both cases the last row is among those replaced.
  image_field_copy(back.data(), const_cast<uint32_t*>(other.data()), w, h, 1);
  ASSERT_EQ(runs_form_error(back, w, h), "");
  const Words got = runs_expanded(back, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(got[y * w + x], y % 2 ? 0xFF123456u : raw[x]) << x << "," << y;
  // Rows now alternate between two contents, so a repeat word left in place would take the pixels
  // of the wrong neighbour.
  for (int y = 1; y < h; ++y) EXPECT_FALSE(word_is_repeat(back[y * w]));
}

TEST(Interleave, ColumnsAndChecker) {
  const int w = 4, h = 2;
  Words a(w * h, 0xFF000000), b(w * h, 0xFFFFFFFF);
  Words c = a;
  // Bit 0 puts the second picture in the odd columns; the result replaces the first picture.
  image_columns_interleave(c.data(), b.data(), w, h, kFieldRaw | 1);
  EXPECT_EQ(c, (Words{0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}));
  Words k = a;
  // With bit 0 clear, the second picture takes the pixels where x + y is even: columns 0 and 2 in
  // row 0, columns 1 and 3 in row 1.
  image_checker_interleave(k.data(), b.data(), w, h, kFieldRaw);
  EXPECT_EQ(k, (Words{0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}));
  // Run-coded pictures are expanded and stay raw.
  Words ra = compressed(a, w, h), rb = compressed(b, w, h);
  image_checker_interleave(ra.data(), rb.data(), w, h, 0);
  EXPECT_EQ(ra, k);
}

}  // namespace
