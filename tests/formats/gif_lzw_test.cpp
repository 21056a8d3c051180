// GIF LZW coding: the hashed encoder against a plain table search written out here, round trips
// through our decoder, the code-size and table-reset rules seen in the code stream, the
// sub-block layout, interlaced placement, and damaged data.
#include "formats/gif_lzw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

// The encoder as a plain search of the string table in code order.
std::vector<uint8_t> reference_encode(const std::vector<uint32_t>& px, int32_t bits) {
  const int32_t size = bits < 2 ? 2 : bits, clear = 1 << size, end = clear + 1;
  std::vector<int32_t> prefix(4096), last(4096);
  std::vector<uint8_t> data;  // packed bytes, blocked below
  uint64_t acc = 0;
  int32_t count = 0;
  auto put = [&](int32_t code, int32_t width) {
    acc |= uint64_t(code) << count;
    count += width;
    while (count >= 8) {
      data.push_back(uint8_t(acc));
      acc >>= 8;
      count -= 8;
    }
  };
  int32_t width = size + 1, next = clear + 2, previous = -1;
  int64_t window = 2000, spent = 0;
  put(clear, width);
  const int64_t n = int64_t(px.size());
  int64_t i = 0;
  while (i < n) {
    const int64_t start = i;
    int32_t code = int32_t(px[i++] & (clear - 1));
    while (i < n) {
      int32_t found = -1;
      for (int32_t e = clear + 2; e < next; ++e) {
        if (prefix[e] == code && last[e] == int32_t(px[i] & (clear - 1))) {
          found = e;
          break;
        }
      }
      if (found < 0) break;
      code = found;
      ++i;
    }
    put(code, width);
    spent += width;
    window -= i - start;
    if (previous >= 0) {
      prefix[next] = previous;
      last[next] = int32_t(px[start] & (clear - 1));
      ++next;
    }
    previous = code;
    if (i >= n) break;
    bool reset = false;
    if (next == 1 << width && width < 12) {
      ++width;
    } else if (width == 12 && next >= 4095) {
      reset = true;
    }
    if (!reset && window <= 0) {
      if (spent > 20000) {
        reset = true;
      } else {
        spent = 20000 - spent / 4;
        window = 400;
      }
    }
    if (reset) {
      put(clear, width);
      width = size + 1;
      next = clear + 2;
      previous = -1;
      window = 2000;
      spent = 0;
    }
  }
  put(end, width);
  if (count > 0) data.push_back(uint8_t(acc));
  std::vector<uint8_t> out{uint8_t(size)};
  for (size_t at = 0; at < data.size(); at += 254) {
    const size_t k = std::min<size_t>(254, data.size() - at);
    out.push_back(uint8_t(k));
    out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + k));
  }
  out.push_back(0);
  return out;
}

std::vector<uint8_t> encode(const std::vector<uint32_t>& px, int32_t bits) {
  GifBytes out{};
  EXPECT_EQ(gif_lzw_encode(px.data(), int64_t(px.size()), bits, &out), STATUS_OK);
  std::vector<uint8_t> bytes(out.data, out.data + out.size);
  gif_bytes_free(&out);
  return bytes;
}

Status decode(const std::vector<uint8_t>& bytes, int32_t w, int32_t h, bool interlaced,
              std::vector<uint32_t>* canvas) {
  canvas->assign(size_t(w) * h, 0xEEEE);
  GifInput* input = static_cast<GifInput*>(std::malloc(sizeof(GifInput)));
  gif_input_init(input, -1, bytes.data(), bytes.size());
  GifImagePlace place{canvas->data(), w, 0, 0, w, h, interlaced};
  const Status status = gif_lzw_decode(input, &place);
  std::free(input);
  return status;
}

// The codes of a stream with the width each was read at, as a common decoder reads them.
struct Code {
  int32_t code, width;
};
std::vector<Code> codes_of(const std::vector<uint8_t>& bytes) {
  const int32_t size = bytes[0], clear = 1 << size;
  std::vector<uint8_t> data;
  for (size_t at = 1; at < bytes.size() && bytes[at] != 0; at += bytes[at] + 1) {
    data.insert(data.end(), bytes.begin() + long(at) + 1, bytes.begin() + long(at) + 1 + bytes[at]);
  }
  std::vector<Code> codes;
  int32_t width = size + 1, next = clear + 2;
  bool first = true;
  uint64_t acc = 0;
  int32_t count = 0;
  size_t at = 0;
  for (;;) {
    while (count < width && at < data.size()) {
      acc |= uint64_t(data[at++]) << count;
      count += 8;
    }
    if (count < width) break;
    const int32_t code = int32_t(acc & ((1u << width) - 1));
    acc >>= width;
    count -= width;
    codes.push_back({code, width});
    if (code == clear) {
      width = size + 1;
      next = clear + 2;
      first = true;
      continue;
    }
    if (code == clear + 1) break;
    if (!first && next < 4096) ++next;
    first = false;
    if (next == 1 << width && width < 12) ++width;
  }
  return codes;
}

std::vector<uint32_t> noise(int64_t n, uint32_t colours, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> px(static_cast<size_t>(n));
  for (uint32_t& p : px) p = random() % colours;
  return px;
}

TEST(GifLzw, HashedSearchCodesLikeThePlainSearchAndRoundTrips) {
  std::vector<uint32_t> gradient(97 * 61), stripes(300 * 200, 3), runs;
  for (size_t i = 0; i < gradient.size(); ++i) gradient[i] = uint32_t((i % 97) * 2 + i / 97) & 0xFF;
  for (size_t i = 0; i < stripes.size(); i += 7) stripes[i] = 1;
  for (uint32_t v = 0; v < 40; ++v) runs.insert(runs.end(), v * 37 + 1, v & 7);
  const struct {
    const char* name;
    std::vector<uint32_t> pixels;
    int32_t bits;
  } cases[] = {
      {"one pixel", {1}, 1},
      {"two colours of noise", noise(5000, 2, 1), 1},
      {"16 colours of noise", noise(40000, 16, 2), 4},
      {"256 colours of noise", noise(120000, 256, 3), 8},
      {"gradient", gradient, 8},
      {"stripes", stripes, 2},
      {"runs", runs, 3},
      {"one colour", std::vector<uint32_t>(1920 * 20, 5), 3},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> ours = encode(c.pixels, c.bits);
    EXPECT_EQ(ours, reference_encode(c.pixels, c.bits)) << c.name;
    std::vector<uint32_t> back;
    const int32_t w = int32_t(c.pixels.size()), h = 1;
    ASSERT_EQ(decode(ours, w, h, false, &back), STATUS_OK) << c.name;
    EXPECT_EQ(back, c.pixels) << c.name;
  }
}

TEST(GifLzw, TwoColoursUseCodeSizeTwoAndClearCodeFour) {
  const std::vector<uint8_t> bytes = encode({0, 1, 1, 0}, 1);
  EXPECT_EQ(bytes[0], 2);
  const std::vector<Code> codes = codes_of(bytes);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front().code, 4);
  EXPECT_EQ(codes.front().width, 3);
  EXPECT_EQ(codes.back().code, 5);
}

TEST(GifLzw, SubBlocksHold254BytesExceptTheLast) {
  const std::vector<uint8_t> bytes = encode(noise(20000, 256, 4), 8);
  std::vector<int> sizes;
  size_t at = 1;
  while (bytes[at] != 0) {
    sizes.push_back(bytes[at]);
    at += bytes[at] + 1;
  }
  EXPECT_EQ(at, bytes.size() - 1);
  ASSERT_GT(sizes.size(), 2u);
  for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 254);
  EXPECT_LE(sizes.back(), 254);
}

TEST(GifLzw, AFullTableIsClearedInTwelveBitsAndTheEndCodeFollowsAtTheLastWidth) {
  // Noise fills the table long before the code-rate monitor would judge it.
  const std::vector<Code> codes = codes_of(encode(noise(200000, 256, 5), 8));
  int clears_at_12 = 0;
  for (size_t i = 1; i < codes.size(); ++i) {
    if (codes[i].code == 256) {
      EXPECT_EQ(codes[i].width, 12);
      ++clears_at_12;
    }
  }
  EXPECT_GT(clears_at_12, 0);
  EXPECT_EQ(codes.back().code, 257);
}

TEST(GifLzw, ACostlyStartStartsAFreshTableBeforeItFills) {
  // No pair of neighbours repeats: every code stands for one pixel, more than 10 bits a pixel
  // over the first 2,000, which the code-rate monitor answers with a clear code.
  std::vector<uint32_t> px(30000);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t((i % 256) * (2 * (i / 256) + 1)) & 0xFF;
  const std::vector<uint8_t> bytes = encode(px, 8);
  const std::vector<Code> codes = codes_of(bytes);
  ASSERT_GT(codes.size(), 2002u);
  EXPECT_EQ(codes[1 + 1998].code, px[1998]);
  size_t clear_at = 0;
  for (size_t i = 1; i < codes.size() && !clear_at; ++i) {
    if (codes[i].code == 256) clear_at = i;
  }
  EXPECT_EQ(clear_at, 2001u) << "after the 2,000th pixel";
  EXPECT_EQ(codes[clear_at].width, 12) << "the table is not full yet: 2,257 codes";
  std::vector<uint32_t> back;
  ASSERT_EQ(decode(bytes, int32_t(px.size()), 1, false, &back), STATUS_OK);
  EXPECT_EQ(back, px);
}

TEST(GifLzw, InterlacedImagesFillEveryRowOnce) {
  for (int32_t h = 1; h <= 19; ++h) {
    const int32_t w = 3;
    // Rows in file order: passes 0, 8, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
    std::vector<int32_t> order;
    for (int32_t y = 0; y < h; y += 8) order.push_back(y);
    for (int32_t y = 4; y < h; y += 8) order.push_back(y);
    for (int32_t y = 2; y < h; y += 4) order.push_back(y);
    for (int32_t y = 1; y < h; y += 2) order.push_back(y);
    std::vector<uint32_t> stream;
    for (int32_t y : order) {
      for (int32_t x = 0; x < w; ++x) stream.push_back(uint32_t(y * 3 + x) & 0x3F);
    }
    std::vector<uint32_t> canvas;
    ASSERT_EQ(decode(encode(stream, 6), w, h, true, &canvas), STATUS_OK) << h;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        EXPECT_EQ(canvas[size_t(y * w + x)], uint32_t(y * 3 + x) & 0x3F) << h << " " << y;
      }
    }
  }
}

TEST(GifLzw, DamagedDataIsRefused) {
  const std::vector<uint32_t> px = noise(64, 4, 7);
  std::vector<uint32_t> canvas;
  std::vector<uint8_t> bytes = encode(px, 2);
  // The data ending exactly at the last row is a whole image.
  EXPECT_EQ(decode(bytes, 8, 8, false, &canvas), STATUS_OK);
  // One row more than the data holds: the end code came, the rows reached are kept.
  ASSERT_EQ(decode(bytes, 8, 9, false, &canvas), STATUS_OK);
  EXPECT_EQ(canvas[64], 0xEEEEu);
  // The same without the end code: the data ends before the last row.
  // One pixel's code, then the terminator: size 2, clear (4) and 1 in 3 bits each.
  const std::vector<uint8_t> no_end = {2, 1, uint8_t(4 | 1 << 3), 0};
  EXPECT_EQ(decode(no_end, 8, 8, false, &canvas), STATUS_DAMAGED);
  // One row fewer: pixels past the last row.
  EXPECT_EQ(decode(bytes, 8, 7, false, &canvas), STATUS_DAMAGED);
  // The file ends inside the data.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
  EXPECT_EQ(decode(cut, 8, 8, false, &canvas), STATUS_DAMAGED);
  // A code not yet defined without a code before it: clear (4), then 6, in 3 bits each.
  const std::vector<uint8_t> undefined = {2, 1, uint8_t(4 | 6 << 3), 0};
  EXPECT_EQ(decode(undefined, 2, 2, false, &canvas), STATUS_DAMAGED);
  // A code size no GIF uses.
  EXPECT_EQ(decode({9, 1, 0, 0}, 2, 2, false, &canvas), STATUS_DAMAGED);
  // The end code before the last row: the rows reached are kept.
  const std::vector<uint8_t> early_end = {2, 2, uint8_t(4 | 1 << 3 | 5 << 6), 1, 0};
  ASSERT_EQ(decode(early_end, 2, 2, false, &canvas), STATUS_OK);
  EXPECT_EQ(canvas[0], 1u);
}

TEST(GifLzw, BlockInputMovesOverTheBufferEdge) {
  std::vector<uint8_t> bytes(kGifInputSize * 2 + 17);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  auto* input = static_cast<GifInput*>(std::malloc(sizeof(GifInput)));
  gif_input_init(input, -1, bytes.data(), bytes.size());
  size_t at = 0;
  for (int32_t n : {1, 5999, 3, 5000, 1014}) {
    const uint8_t* p = gif_read_bytes(input, n);
    ASSERT_NE(p, nullptr) << n;
    EXPECT_EQ(std::vector<uint8_t>(p, p + n),
              std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + size_t(n))));
    at += size_t(n);
  }
  EXPECT_EQ(gif_read_bytes(input, 1), nullptr);
  EXPECT_EQ(input->status, STATUS_DAMAGED);
  std::free(input);
}

}  // namespace
