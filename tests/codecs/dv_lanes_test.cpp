// The DV codec's passes that take many words at a time: the colour conversion and the 4:2:0
// chroma expansion give every word what its own definition gives, in the wide part of a line
// or an array and in the words after it.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codecs/dv_state.h"
#include "codecs/dv_video_decoder.h"
#include "codecs/dv_video_encoder.h"

TEST(DvLanes, ColourConversionInBulkEqualsWordByWord) {
  // Every colour on a grid of steps of 5 with the extremes, an alpha byte that must not
  // matter, and a count that leaves words after the last whole group.
  std::vector<uint32_t> words;
  std::mt19937 rng(3);
  for (int r = 0; r <= 255; r += 5)
    for (int g = 0; g <= 255; g += 5)
      for (int b = 0; b <= 255; b += 5)
        words.push_back((rng() & 0xFF000000u) | r << 16 | g << 8 | b);
  words.resize(words.size() - words.size() % 8 + 5, 0xFFFFFFFFu);
  std::vector<uint32_t> bulk(words);
  dv_rgb_to_ycrcb(bulk.data(), int64_t(bulk.size()));
  for (size_t i = 0; i < words.size(); ++i) {
    uint32_t one = words[i];
    dv_rgb_to_ycrcb(&one, 1);
    ASSERT_EQ(bulk[i], one) << std::hex << "colour " << words[i];
  }
  uint32_t black = 0xFF000000u;
  dv_rgb_to_ycrcb(&black, 1);
  EXPECT_EQ(black, 0x80801000u) << "black: Y 16, Cr and Cb 128";
}

TEST(DvLanes, ChromaExpansion420MixesTheTwoNearestSamples) {
  constexpr int kLines = 2;
  std::vector<uint32_t> map(size_t(kDvWidth) * kLines), out(map.size());
  std::mt19937 rng(5);
  for (uint32_t& w : map) w = rng();
  dv_chroma_expand_420(map.data(), kLines, out.data());
  auto channel = [](uint32_t w, int shift) { return (w >> shift) & 0xFFu; };
  for (int line = 0; line < kLines; ++line) {
    const uint32_t* in = map.data() + line * kDvWidth;
    const uint32_t* o = out.data() + line * kDvWidth;
    for (int x = 0; x < kDvWidth; ++x) {
      // Odd columns lie a quarter of the way from the sample on their left, even ones (after
      // the first) three quarters; the last column takes the last sample.
      uint32_t expected = in[x] & 0x0000FF00u;
      for (int shift : {16, 24}) {
        uint32_t c;
        if (x == 0)
          c = channel(in[0], shift);
        else if (x == kDvWidth - 1)
          c = channel(in[x - 1], shift);
        else if (x % 2 == 1)
          c = (3 * channel(in[x - 1], shift) + channel(in[x + 1], shift) + 2) >> 2;
        else
          c = (channel(in[x - 2], shift) + 3 * channel(in[x], shift) + 2) >> 2;
        expected |= c << shift;
      }
      ASSERT_EQ(o[x], expected) << "line " << line << " column " << x;
    }
  }
}
