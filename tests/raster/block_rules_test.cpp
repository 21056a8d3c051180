// The block forms of over, over onto an opaque picture and blend copy give the words of the
// one-pixel rules, in every form this processor runs (SSE2, and AVX2 where present): every
// pair of alphas, pictures with transparent, opaque and mixed blocks, and every length from 0
// past two blocks at every start offset. The reciprocal table divides exactly.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raster/block_rows.h"
#include "raster/pixel_rules.h"
#include "raster/reciprocal_table.h"
#include "raster/runs_compositing.h"
#include "tests/raster/picture_fixture.h"

using namespace tamlo::rules;

namespace {

std::vector<const BlockRows*> forms() {
  std::vector<const BlockRows*> all{&block_rows_sse2()};
  if (block_rows_avx2()) all.push_back(block_rows_avx2());
  return all;
}

template <class Rule>
void one_by_one(const Rule& rule, uint32_t* d, const uint32_t* s, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (!rule.neutral(s[i])) d[i] = rule.pixel(d[i], s[i]);
}

void blend_copy_one_by_one(uint32_t* d, const uint32_t* s, int32_t depth, int64_t n) {
  const BlendCopy rule{depth};
  for (int64_t i = 0; i < n; ++i) d[i] = rule.pixel(d[i], s[i]);
}

// A word of the given alpha: alpha 0 is the transparent word or a palette reference.
uint32_t word_of(uint32_t alpha, std::mt19937& rng) {
  if (alpha == 0) return rng() % 2 ? kPixelTransparent : 0x00010000u | (rng() & 0xFFFFFFu);
  return alpha << 24 | (rng() & 0xFFFFFFu);
}

// Every (first alpha, second alpha) pair, colours random, one pair in four of equal colours.
void all_alpha_pairs(Words* first, Words* second) {
  std::mt19937 rng(5);
  first->resize(65536);
  second->resize(65536);
  for (uint32_t i = 0; i < 65536; ++i) {
    (*first)[i] = word_of(i >> 8, rng);
    (*second)[i] = word_of(i & 0xFF, rng);
    if (rng() % 4 == 0 && (i >> 8) != 0 && (i & 0xFF) != 0)
      (*second)[i] = ((*second)[i] & 0xFF000000u) | ((*first)[i] & 0xFFFFFFu);
  }
}

constexpr int32_t kDepths[] = {2, 3, 64, 128, 129, 201, 255};

TEST(BlockRules, EveryAlphaPairMatchesTheOnePixelRules) {
  Words d, s;
  all_alpha_pairs(&d, &s);
  const int64_t n = int64_t(d.size());
  Words over = d, flat = d;
  one_by_one(Over{}, over.data(), s.data(), n);
  one_by_one(OverFlatten{}, flat.data(), s.data(), n);
  for (const BlockRows* f : forms()) {
    SCOPED_TRACE(f->name);
    Words x = d;
    f->over(x.data(), s.data(), n);
    EXPECT_EQ(x, over);
    x = d;
    f->over_flatten(x.data(), s.data(), n);
    EXPECT_EQ(x, flat);
    for (int32_t depth : kDepths) {
      Words expect = d;
      blend_copy_one_by_one(expect.data(), s.data(), depth, n);
      x = d;
      f->blend_copy(x.data(), s.data(), depth, n);
      EXPECT_EQ(x, expect) << "depth " << depth;
    }
  }
}

// Stretches of transparent, opaque, equal and mixed second pixels, so that blocks are passed
// over, copied and blended; every length from 0 to 40 at start offsets 0 to 8, so that rows
// shorter than a block, odd lengths and tails all occur.
TEST(BlockRules, LengthsAndOffsetsMatchTheOnePixelRules) {
  const int32_t w = 301, h = 3;
  Words d = blocky_picture(w, h, 8), s = blocky_picture(w, h, 9);
  for (int i = 0; i < 40; ++i) s[size_t(100 + i)] = d[size_t(100 + i)];  // equal words
  for (int i = 0; i < 24; ++i) s[size_t(200 + i)] = kPixelTransparent;
  for (int i = 0; i < 24; ++i) s[size_t(240 + i)] = 0xFF000000u | uint32_t(i);
  std::vector<int64_t> lengths;
  for (int64_t n = 0; n <= 40; ++n) lengths.push_back(n);
  lengths.push_back(int64_t(w) * h - 9);
  for (const BlockRows* f : forms()) {
    SCOPED_TRACE(f->name);
    for (int64_t n : lengths) {
      for (int64_t start = 0; start <= 8; ++start) {
        Words x = d, expect = d;
        one_by_one(Over{}, expect.data() + start, s.data() + start, n);
        f->over(x.data() + start, s.data() + start, n);
        ASSERT_EQ(x, expect) << "over, length " << n << " from " << start;
        x = d;
        expect = d;
        one_by_one(OverFlatten{}, expect.data() + start, s.data() + start, n);
        f->over_flatten(x.data() + start, s.data() + start, n);
        ASSERT_EQ(x, expect) << "over onto opaque, length " << n << " from " << start;
        x = d;
        expect = d;
        blend_copy_one_by_one(expect.data() + start, s.data() + start, 100, n);
        f->blend_copy(x.data() + start, s.data() + start, 100, n);
        ASSERT_EQ(x, expect) << "blend copy, length " << n << " from " << start;
      }
    }
  }
}

// The run walk hands stretches of literals facing literals to the block form: a raw first
// picture under a run-coded second one with long literal stretches gives the one-pixel result.
TEST(BlockRules, RunWalkLiteralStretches) {
  const int32_t w = 157, h = 6;
  Words d = blocky_picture(w, h, 12), s(size_t(w) * h);
  std::mt19937 rng(3);
  for (size_t i = 0; i < s.size(); ++i) s[i] = word_of(rng() % 4 == 0 ? 0 : rng() % 256, rng);
  for (int32_t x = 40; x < 90; ++x) s[size_t(w + x)] = s[size_t(w + 40)];  // a run inside row 1
  Words expect = d;
  one_by_one(Over{}, expect.data(), s.data(), int64_t(w) * h);
  Words second = compressed(s, w, h), first = d;
  runs_over(first.data(), second.data(), w, h);
  EXPECT_EQ(runs_expanded(first, w, h), expect);
}

TEST(ReciprocalTable, TruncatedProductsAreExactQuotients) {
  const float* r = reciprocal_table();
  EXPECT_EQ(r[0], 0.0f);
  for (int k = 1; k < kReciprocalCount; ++k) {
    for (int x = 0; x <= 65025; ++x) {
      if (int(float(x) * r[k]) != x / k) {
        ADD_FAILURE() << x << " / " << k;
        return;
      }
    }
  }
}

}  // namespace
