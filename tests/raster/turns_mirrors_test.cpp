// Turns, mirrors and rectangle copies: every word lands where the mapping puts it (checked by an
// independent numpy implementation over a table of odd and even sizes), the edge cases leave
// pictures alone, and results do not depend on the thread count.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "raster/turns_mirrors.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/thread_count.h"
#include "tests/support/source_paths.h"

namespace {

// A picture whose words are all different, so any misplaced word shows.
Words distinct_picture(int64_t n, uint32_t seed = 1) {
  Words p(size_t(n > 0 ? n : 0));
  for (int64_t i = 0; i < n; ++i) p[size_t(i)] = 0x01000000u + uint32_t(i) * 7919u + seed;
  return p;
}

Words turned(const Words& p, int w, int h, bool clockwise) {
  Words out(p.size(), 0);
  rotate_quarter(p.data(), out.data(), w, h, clockwise);
  return out;
}

const int kSizes[][2] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {2, 3}, {3, 2}, {4, 7}, {8, 8},
                         {9, 4}, {17, 33}, {64, 65}, {65, 64}, {130, 71}};

// Writes, per size and operation, the input picture and the result; the numpy script rebuilds
// every result with rot90, fliplr, flipud and flip and compares.
TEST(TurnsMirrors, MatchIndependentImplementation) {
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-numpy is not installed (scripts/setup installs it)";
  }
  const std::string path = testing::TempDir() + "turns_cases_" + std::to_string(getpid()) + ".txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  auto write = [&](const char* name, int w, int h, const Words& in, const Words& out) {
    std::fprintf(f, "%s %d %d", name, w, h);
    for (uint32_t v : in) std::fprintf(f, " %x", v);
    for (uint32_t v : out) std::fprintf(f, " %x", v);
    std::fprintf(f, "\n");
  };
  for (auto [w, h] : kSizes) {
    const Words p = distinct_picture(int64_t(w) * h, uint32_t(w * 31 + h));
    write("clockwise", w, h, p, turned(p, w, h, true));
    write("anticlockwise", w, h, p, turned(p, w, h, false));
    Words m = p, fl = p, r = p;
    mirror_rows(m.data(), w, h);
    flip_rows(fl.data(), w, h);
    reverse_pixels(r.data(), int64_t(w) * h);
    write("mirror", w, h, p, m);
    write("flip", w, h, p, fl);
    write("reverse", w, h, p, r);
  }
  std::fclose(f);
  const std::string command = "/usr/bin/python3 " + test_folder("raster") + "/turns_mirrors_check.py " + path;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::remove(path.c_str());
}

// The same mapping checked word by word in C++, so that the mapping is covered where numpy is
// missing too.
TEST(TurnsMirrors, QuarterTurnMapping) {
  for (auto [w, h] : kSizes) {
    const Words p = distinct_picture(int64_t(w) * h);
    const Words cw = turned(p, w, h, true), acw = turned(p, w, h, false);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t v = p[size_t(y) * w + x];
        ASSERT_EQ(cw[size_t(x) * h + (h - 1 - y)], v) << w << "x" << h << " at " << x << "," << y;
        ASSERT_EQ(acw[size_t(w - 1 - x) * h + y], v) << w << "x" << h << " at " << x << "," << y;
      }
  }
}

TEST(TurnsMirrors, IdentitiesBetweenOperations) {
  for (auto [w, h] : kSizes) {
    const Words p = distinct_picture(int64_t(w) * h);
    // Four clockwise turns give the picture back; a clockwise then an anticlockwise turn too.
    Words q = p;
    int cw = w, ch = h;
    for (int k = 0; k < 4; ++k) {
      q = turned(q, cw, ch, true);
      std::swap(cw, ch);
    }
    EXPECT_EQ(q, p) << w << "x" << h;
    EXPECT_EQ(turned(turned(p, w, h, true), h, w, false), p) << w << "x" << h;
    // Mirror then flip is a half turn; two clockwise turns are one too.
    Words mf = p, r = p;
    mirror_rows(mf.data(), w, h);
    flip_rows(mf.data(), w, h);
    reverse_pixels(r.data(), int64_t(w) * h);
    EXPECT_EQ(mf, r) << w << "x" << h;
    EXPECT_EQ(turned(turned(p, w, h, true), h, w, true), r) << w << "x" << h;
  }
}

TEST(TurnsMirrors, EdgeCases) {
  // Odd n keeps the middle word.
  Words odd = {1, 2, 3, 4, 5};
  reverse_pixels(odd.data(), 5);
  EXPECT_EQ(odd, (Words{5, 4, 3, 2, 1}));
  // Jobs that do nothing leave the buffer as it was.
  const Words p = distinct_picture(12);
  Words q = p;
  reverse_pixels(q.data(), 1);
  reverse_pixels(q.data(), 0);
  reverse_pixels(q.data(), -3);
  mirror_rows(q.data(), 1, 12);
  mirror_rows(q.data(), 12, 0);
  flip_rows(q.data(), 12, 1);
  flip_rows(q.data(), 0, 12);
  copy_rect_rows(p.data(), q.data(), 0, 3, 4, 4);
  copy_rect_rows(p.data(), q.data(), 4, -1, 4, 4);
  EXPECT_EQ(q, p);
  Words out(12, 0xABCDu);
  rotate_quarter(p.data(), out.data(), 0, 12, true);
  rotate_quarter(p.data(), out.data(), 12, -1, false);
  EXPECT_EQ(out, Words(12, 0xABCDu));
  // A one-pixel-high row turns into a column: top to bottom clockwise, bottom to top otherwise.
  const Words row = {10, 20, 30};
  EXPECT_EQ(turned(row, 3, 1, true), (Words{10, 20, 30}));
  EXPECT_EQ(turned(row, 3, 1, false), (Words{30, 20, 10}));
}

TEST(TurnsMirrors, CopyRectRowsHonoursStrides) {
  // A 3 x 2 rectangle from a stride-5 source into a stride-4 destination: words outside the
  // rectangle of the destination stay.
  const Words src = distinct_picture(10);
  Words dst(8, 0);
  copy_rect_rows(src.data() + 1, dst.data() + 1, 3, 2, 5, 4);
  EXPECT_EQ(dst, (Words{0, src[1], src[2], src[3], 0, src[6], src[7], src[8]}));
  // Equal strides copy the whole block in one piece.
  Words whole(6, 0);
  copy_rect_rows(src.data(), whole.data(), 3, 2, 3, 3);
  EXPECT_EQ(whole, Words(src.begin(), src.begin() + 6));
}

// Sizes large enough to split on every thread count, with band seams off row ends and odd
// counts of swaps.
TEST(TurnsMirrors, IndependentOfThreadCount) {
  const int w = 517, h = 299;
  const int64_t n = int64_t(w) * h;
  const Words p = distinct_picture(n);
  std::vector<std::pair<const char*, std::function<Words()>>> ops = {
      {"reverse", [&] { Words q = p; reverse_pixels(q.data(), n); return q; }},
      {"reverse_odd", [&] { Words q = p; reverse_pixels(q.data(), n - 2); return q; }},
      {"clockwise", [&] { return turned(p, w, h, true); }},
      {"anticlockwise", [&] { return turned(p, w, h, false); }},
      {"mirror", [&] { Words q = p; mirror_rows(q.data(), w, h); return q; }},
      {"flip", [&] { Words q = p; flip_rows(q.data(), w, h); return q; }},
      {"flip_odd_rows", [&] { Words q = p; flip_rows(q.data(), w, h - 2); return q; }},
  };
  for (auto& [name, op] : ops) {
    Words serial;
    {
      Threads one(1);
      serial = op();
    }
    for (int threads : {2, 3, 8}) {
      Threads many(threads);
      EXPECT_EQ(op(), serial) << name << " on " << threads << " threads";
    }
  }
}

}  // namespace
