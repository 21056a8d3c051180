// The display frame delta codec: exact control bytes for the coding rules, plain frames when the
// code is not shorter, and round trips of random changes (with a row stride wider than the row)
// decoded onto the previous frame.
#include "image/frame_delta_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Words = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

// Coded frame as the encoder lays it out: data[0] holds the number of control words, then come the
// control bytes padded with zeros to whole words, then the data words. A zero in data[0] marks a
// plain frame. The member words is the total in use, which may be less than the vector's size.
struct Coded {
  Words data;
  int64_t words;
  Bytes controls() const {
    const uint8_t* c = reinterpret_cast<const uint8_t*>(data.data() + 1);
    return Bytes(c, c + data[0] * 4);
  }
};

Coded encode(const Words& current, const Words* previous, int rw, int rows) {
  FrameCodecState s;
  frame_codec_init(&s);
  // One header word and the plain pixels are the longest result, so rw * rows + 1 words are enough
  // for any frame.
  Coded out{Words(size_t(rw) * rows + 1, 0xDEADBEEF), 0};
  s.current = const_cast<uint32_t*>(current.data());
  s.previous = previous ? previous->data() : nullptr;
  s.data = out.data.data();
  s.row_words = rw;
  s.rows = rows;
  s.stride = int64_t(rw) * 4;
  out.words = frame_encode_delta(&s);
  frame_codec_free(&s);
  return out;
}

Words decode(const Coded& coded, Words onto, int rw, int rows) {
  FrameCodecState s;
  frame_codec_init(&s);
  s.current = onto.data();
  s.data = const_cast<uint32_t*>(coded.data.data());
  s.row_words = rw;
  s.rows = rows;
  s.stride = int64_t(rw) * 4;
  frame_decode(&s);
  // The decoder moves s.data past what it reads, so the distance must equal the length the encoder
  // reported.
  EXPECT_EQ(s.data - coded.data.data(), coded.words);
  return onto;
}

TEST(FrameDeltaCodec, IdenticalFramesCodeOneByteAColumn) {
  const Words f(5 * 4, 0x11223344);
  const Coded c = encode(f, &f, 5, 4);
  // Five columns give five zero bytes, padded to two words; with the header that makes 3, and no
  // data word follows.
  EXPECT_EQ(c.words, 3);
  EXPECT_EQ(c.controls(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
  Words buffer(20, 7);
  EXPECT_EQ(decode(c, buffer, 5, 4), buffer);
}

TEST(FrameDeltaCodec, FlatFrameBecomesHorizontalRuns) {
  const int rw = 66, rows = 2;
  const Words f(size_t(rw) * rows, 0xFF00FF00);
  const Coded c = encode(f, nullptr, rw, rows);
  // Row 0: 33 words with the data word, then 33 more; row 1 likewise, all without data.
  const Bytes controls = c.controls();
  // The two bytes differ by 0x20, the data flag: the second run repeats the colour already loaded
  // and takes no word of its own.
  EXPECT_EQ(controls[0], 0xFF);
  EXPECT_EQ(controls[1], 0xDF);
  EXPECT_EQ(c.words, 1 + int64_t(controls.size() / 4) + 1);
  EXPECT_EQ(decode(c, Words(f.size(), 0), rw, rows), f);
}

TEST(FrameDeltaCodec, SkipsAndLongVerticalRuns) {
  // One column of 66 rows: 64 unchanged, then two different words.
  Words prev(66, 5), cur = prev;
  cur[64] = 9;
  cur[65] = 10;
  const Coded skip = encode(cur, &prev, 1, 66);
  // 63 + 1 skips the 64 unchanged rows, 0x41 takes two literal words (0x40 takes one), and the
  // last 0 is padding.
  EXPECT_EQ(skip.controls(), (Bytes{63, 1, 0x41, 0}));
  EXPECT_EQ(decode(skip, prev, 1, 66), cur);
  // 40 equal changed words in the last column: 0x1F with the data flag, then 0x87.
  const Words run(40, 0xABCDEF01);
  const Coded v = encode(run, nullptr, 1, 40);
  EXPECT_EQ(v.controls(), (Bytes{0xBF, 0x87, 0, 0}));
  EXPECT_EQ(v.words, 3);
}

TEST(FrameDeltaCodec, LiteralsStayInTheirColumn) {
  const int rw = 2, rows = 40;
  Words f(size_t(rw) * rows);
  for (int r = 0; r < rows; ++r) {
    f[r * rw] = r < 39 ? 0xA : 0xB;
    f[r * rw + 1] = r == 0 ? 0xC : 0xD;
  }
  const Coded c = encode(f, nullptr, rw, rows);
  // Column 0 is 39 equal words and a literal, column 1 a literal and 39 equal words. The two
  // literals meet at the column border yet stay two codes of 0x40 and are not joined into 0x41.
  // Runs of 39 end in 0x86, one less than the 0x87 of 40.
  EXPECT_EQ(c.controls(), (Bytes{0xBF, 0x86, 0x40, 0x40, 0xBF, 0x86, 0, 0}));
  EXPECT_EQ(Words(c.data.begin() + 3, c.data.begin() + 7), (Words{0xA, 0xB, 0xC, 0xD}));
  EXPECT_EQ(decode(c, Words(f.size(), 0), rw, rows), f);
}

TEST(FrameDeltaCodec, LongerCodesAreWrittenPlain) {
  std::mt19937 rng(1);
  Words f(12);
  for (auto& w : f) w = rng();
  const Coded c = encode(f, nullptr, 4, 3);
  // Twelve unrelated words would need control bytes on top of their data, so the plain form of 1 +
  // 12 words wins.
  EXPECT_EQ(c.data[0], 0u);
  EXPECT_EQ(c.words, 13);
  EXPECT_EQ(Words(c.data.begin() + 1, c.data.end()), f);
  EXPECT_EQ(decode(c, Words(12, 0), 4, 3), f);
}

TEST(FrameDeltaCodec, RoundTripsOntoThePreviousFrame) {
  std::mt19937 rng(7);
  for (int t = 0; t < 200; ++t) {
    const int rw = 1 + int(rng() % 40), rows = 1 + int(rng() % 70);
    Words prev(size_t(rw) * rows);
    for (auto& w : prev) w = rng() % 3;
    Words cur = prev;
    const int changes = int(rng() % (rw * rows + 1));
    for (int i = 0; i < changes; ++i) {
      const size_t at = rng() % cur.size();
      const uint32_t v = rng() % 4;
      // Blocks and stripes as well as single words.
      const int len = 1 + int(rng() % 40);
      for (int k = 0; k < len && at + k < cur.size(); ++k) cur[at + k] = v;
    }
    // Every fifth round codes without a previous frame. It is still decoded onto prev, so a word
    // left out of the code would show as an old value.
    const Coded c = encode(cur, t % 5 ? &prev : nullptr, rw, rows);
    ASSERT_LE(c.words, int64_t(rw) * rows + 1);
    ASSERT_EQ(decode(c, prev, rw, rows), cur) << t << " " << rw << "x" << rows;
  }
}

TEST(FrameDeltaCodec, RowStrideWiderThanTheRow) {
  const int rw = 3, rows = 4, stride_words = 5;
  Words prev(size_t(stride_words) * rows, 1), cur = prev;
  cur[1 * stride_words + 2] = 8;
  // Decoding must leave this position at the 1 of the previous frame, which proves that the gap
  // between rows is neither read nor written.
  cur[1 * stride_words + 4] = 99;  // beyond the row: never coded
  FrameCodecState s;
  frame_codec_init(&s);
  Words data(size_t(rw) * rows + 1);
  s.current = cur.data();
  s.previous = prev.data();
  s.data = data.data();
  s.row_words = rw;
  s.rows = rows;
  s.stride = stride_words * 4;
  const int64_t n = frame_encode_delta(&s);
  // Shorter than the plain 13 words, so the stride is exercised in the delta code and not in a
  // plain copy.
  EXPECT_LT(n, rw * rows + 1);
  Words onto = prev;
  s.current = onto.data();
  // The same state now serves the decoder, so its data pointer is set to the start of the code
  // again.
  s.data = data.data();
  frame_decode(&s);
  EXPECT_EQ(onto[1 * stride_words + 2], 8u);
  EXPECT_EQ(onto[1 * stride_words + 4], 1u);
  frame_codec_free(&s);
}

}  // namespace
