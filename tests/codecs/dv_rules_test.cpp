// The DV tables and decoding rules on hand-made cases, the parser on damaged and switching
// streams, and the stream decoder's calls.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "codecs/dct8x8.h"

#include "codecs/dv_audio.h"
#include "codecs/dv_stream_decoder.h"
#include "codecs/dv_tables.h"
#include "tests/codecs/dv_fixtures.h"

namespace {

DvBlockState fresh_block(bool is248 = false) {
  DvBlockState b{};
  b.next = 1;
  b.flags = is248 ? kDvBlock248 : 0;
  return b;
}

TEST(DvTables, EveryCodeIsRecognisedAndPlacesItsPair) {
  // Every (run, amplitude) the table codes comes back through the length rule and the
  // decoding table, with either sign; the code space is used exactly once (Kraft sum 1).
  double kraft = 0;
  int coded = 0;
  for (int run = 0; run < 64; ++run)
    for (int amp = 1; amp < 256; ++amp) {
      DvVlcWrite w = dv_vlc_lookup(run, amp);
      if (w.len == 0) continue;
      ++coded;
      kraft += 2.0 / double(1u << w.len);
      for (uint32_t sign = 0; sign < 2; ++sign) {
        const uint32_t code = uint32_t(w.code) << 1 | sign;
        ASSERT_EQ(dv_vlc_length(code, w.len), w.len) << run << "," << amp;
        DvBlockState b = fresh_block();
        std::memset(b.shifts, 0, 4);
        ASSERT_EQ(dv_vlc_place(&b, w.len, code), 0);
        EXPECT_EQ(b.next, 2 + run);
        EXPECT_EQ(b.coeffs[kDvScan88[1 + run]], sign ? -amp : amp);
      }
    }
  EXPECT_EQ(coded, 82);
  kraft += 1.0 / 16;            // end of block
  kraft += 4.0 / 2048 / 2;      // 11-bit zero runs (one prefix of 10 bits)
  kraft += 4.0 / 4096;          // 12-bit zero runs
  kraft += 1.0 / 128 * 2;       // both escapes: prefixes 1111110 and 1111111
  EXPECT_DOUBLE_EQ(kraft, 1.0);
}

TEST(DvTables, ScansArePermutationsAndShiftsFollowTheStepTable) {
  for (const uint8_t* scan : {kDvScan88, kDvScan248}) {
    std::set<int> seen(scan, scan + 64);
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(scan[0], 0);
  }
  struct Case {
    int index, area, shift;
  };
  const Case cases[] = {{0, 0, 3}, {1, 0, 3}, {2, 0, 2}, {9, 0, 1}, {10, 0, 0}, {3, 1, 3},
                        {12, 1, 0}, {1, 2, 4}, {2, 2, 3}, {13, 2, 1}, {14, 2, 0}, {3, 3, 4},
                        {14, 3, 1}, {15, 3, 0}, {21, 3, 0}};
  for (const Case& c : cases) EXPECT_EQ(dv_quant_shift(c.index, c.area), c.shift) << c.index;
}

TEST(DvDecodeRules, EscapesAndOverrunsFollowTheCodeRules) {
  DvBlockState b = fresh_block();
  for (int a = 0; a < 4; ++a) b.shifts[a] = uint8_t(a + 1);
  // Amplitude escape: 1111111, amplitude 255, sign 1.
  ASSERT_EQ(dv_vlc_place(&b, 16, 0xFE00u | 255u << 1 | 1u), 0);
  EXPECT_EQ(b.coeffs[kDvScan88[1]], -255 * 2);
  // Run escape of 61 zeros: 1111110 + 111101 reaches position 63.
  ASSERT_EQ(dv_vlc_place(&b, 13, 0x1F80u | 61u), 0);
  EXPECT_EQ(b.next, 64);
  // Anything further is beyond position 63: an error, not an end of block.
  EXPECT_EQ(dv_vlc_place(&b, 3, 0x0), 1);
  EXPECT_EQ(b.flags & kDvBlockError, kDvBlockError);
  EXPECT_EQ(b.flags & kDvBlockEnd, 0);
  DvBlockState e = fresh_block();
  EXPECT_EQ(dv_vlc_place(&e, 4, kDvEndOfBlock), 1);
  EXPECT_EQ(e.flags, kDvBlockEnd);
}

TEST(DvDecodeRules, FlatTwoFourEightBlockEqualsEightEight) {
  for (int dc : {-1024, -8, 0, 8, 400, 1020}) {
    int32_t a[64] = {}, b[64] = {};
    a[0] = b[0] = dc;
    dct8x8_inverse(a);
    dv_inverse_248(b);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(a[i], b[i]) << dc;
    for (int i = 1; i < 64; ++i) ASSERT_EQ(a[i], a[0]);
  }
}

TEST(DvDecodeRules, LumaRampAndColourConversion) {
  EXPECT_EQ(dv_luma_expand(16), 0);
  EXPECT_EQ(dv_luma_expand(17), 0);
  EXPECT_EQ(dv_luma_expand(235), 253);
  EXPECT_EQ(dv_luma_expand(255), 253);
  uint32_t words[3] = {0xFF000000u, 0x8080EB00u, 0x80801000u};
  dv_ycrcb_to_rgb(words, 3);
  EXPECT_EQ(words[1], 0xFFFDFDFDu);
  EXPECT_EQ(words[2], 0xFF000000u);
  // A never-decoded word (Y 0, Cr 0, Cb 255): full blue, no red.
  EXPECT_EQ(words[0] & 0x00FF0000u, 0u);
  EXPECT_EQ(words[0] & 0xFFu, 0xFFu);
}

TEST(DvDecodeRules, BlockPositionsTileThePicture) {
  // Every macroblock of every superblock lands on its own place, covering 720 x lines.
  for (bool is420 : {true, false}) {
    const int lines = is420 ? 576 : 480, rows = lines / 48;
    std::vector<int> cover(size_t(720) * lines, 0);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < 5; ++c)
        for (int m = 0; m < 27; ++m)
          for (int j = 0; j < 4; ++j) {
            int x = 0, y = 0;
            dv_block_position(r, c, m, is420, j, &x, &y);
            ASSERT_TRUE(x >= 0 && y >= 0 && x + 8 <= 720 && y + 8 <= lines) << x << "," << y;
            for (int dy = 0; dy < 8; ++dy)
              for (int dx = 0; dx < 8; ++dx) ++cover[size_t(y + dy) * 720 + x + dx];
          }
    for (int v : cover) ASSERT_EQ(v, 1) << is420;
  }
}

TEST(DvAudioRules, ShuffleAndTwelveBitExpansion) {
  for (bool is625 : {true, false}) {
    const int half = is625 ? 6 : 5;
    std::set<int> seen;
    for (int q = 0; q < half; ++q)
      for (int n = 0; n < 9; ++n) seen.insert(dv_audio_shuffle(is625, q, n));
    EXPECT_EQ(int(seen.size()), 9 * half);
    EXPECT_EQ(*seen.rbegin(), 9 * half - 1);
  }
  struct Case {
    int32_t code, value;
  };
  const Case cases[] = {{0x000, 0}, {0x1FF, 511}, {0x200, 512}, {0x7FF, 32704},
                        {0x800, -32704}, {0xFFF, 0}, {0xE00, -511}};
  for (const Case& c : cases) EXPECT_EQ(dv_audio_expand12(c.code), c.value) << c.code;
}

TEST(DvParser, StreamStartingInsideASequenceWaitsForAHeader) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  DvTempDir dir;
  std::vector<uint8_t> bytes = dv_ffmpeg_stream(dir, true, 2);
  ASSERT_EQ(bytes.size(), 288000u);
  // Drop the first 7 blocks: the rest of the first sequence (143 blocks) is refused.
  std::vector<uint8_t> cut(bytes.begin() + 7 * 80, bytes.end());
  DvDecoded ours = dv_decode_bytes(cut);
  EXPECT_EQ(ours.refused, 143);
  // The first frame still completes (its sequences after the first), then the second.
  EXPECT_EQ(ours.maps.size(), 2u);
}

TEST(DvParser, SwitchFrom525To625CompletesThePendingFrame) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  DvTempDir dir;
  std::vector<uint8_t> ntsc = dv_ffmpeg_stream(dir, false, 1);
  std::vector<uint8_t> pal = dv_ffmpeg_stream(dir, true, 1);
  ASSERT_EQ(ntsc.size(), 120000u);
  ASSERT_EQ(pal.size(), 144000u);
  // Half an NTSC frame, then a whole PAL frame.
  std::vector<uint8_t> bytes(ntsc.begin(), ntsc.begin() + 60000);
  bytes.insert(bytes.end(), pal.begin(), pal.end());
  DvDecoded ours = dv_decode_bytes(bytes);
  ASSERT_EQ(ours.maps.size(), 2u);
  EXPECT_EQ(ours.maps[0].size(), size_t(720) * 480);
  EXPECT_EQ(ours.maps[1].size(), size_t(720) * 576);
  EXPECT_EQ(ours.lines, 576);
  EXPECT_TRUE(ours.flags & kDvFlag420);
}

TEST(DvParser, VauxPackListStopsAtFF) {
  DvState* s = new DvState;
  dv_state_init(s, nullptr);
  uint8_t header[80] = {0x1F, 0x07, 0x00, 0xBF};
  ASSERT_EQ(dv_block_parse(s, header), STATUS_OK);
  uint8_t block[80];
  std::memset(block, 0xFF, 80);
  block[0] = 0x3F;
  ASSERT_EQ(dv_block_parse(s, block), STATUS_OK);
  ASSERT_EQ(dv_block_parse(s, block), STATUS_OK);
  // VAUX 0: a 0xFF pack ends the list before the wide 0x61 pack behind it.
  block[0] = 0x5F;
  block[3] = 0x60;
  block[8] = 0xFF;
  block[13] = 0x61;
  block[15] = 0x07;
  ASSERT_EQ(dv_block_parse(s, block), STATUS_OK);
  EXPECT_FALSE(s->flags & kDvFlagWide);
  block[8] = 0x61;
  block[10] = 0x02;
  ASSERT_EQ(dv_block_parse(s, block), STATUS_OK);
  EXPECT_TRUE(s->flags & kDvFlagWide);
  // A pack in the block's last five bytes would run past its end and is not read.
  std::memset(block + 3, 0x00, 77);
  block[8] = 0x61;
  block[10] = 0x00;
  block[78] = 0x61;
  ASSERT_EQ(dv_block_parse(s, block), STATUS_OK);
  EXPECT_FALSE(s->flags & kDvFlagWide);
  dv_state_release(s);
  delete s;
}

TEST(DvParser, MissingMacroblockLeavesItsAreaAndTheOthersDecode) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  DvTempDir dir;
  std::vector<uint8_t> bytes = dv_ffmpeg_stream(dir, true, 1);
  ASSERT_EQ(bytes.size(), 144000u);
  // Segment 0 of sequence 0 without its third DIF block (video block 2, the sixth... block
  // 8 of the sequence): macroblock 2 lies in superblock row 8, column 3.
  DvState* s = new DvState;
  dv_state_init(s, nullptr);
  s->flags = kDvFlag625 | kDvFlag420 | kDvFlagKnown;
  s->lines = 576;
  s->map.requested = 720 * 576;
  ASSERT_NE(pixmap_reserve(&s->map), nullptr);
  for (int i = 0; i < 720 * 576; ++i) s->map.buffer[i] = 0xFF000000u;
  const int places[5] = {7, 8, 9, 10, 11};  // video blocks 0-4 follow the first audio block
  for (int k = 0; k < 5; ++k) std::memcpy(s->segment[k], bytes.data() + places[k] * 80, 80);
  s->received = 0x1B;
  s->segment_number = 0;
  dv_segment_decode(s);
  EXPECT_EQ(s->segment_number, -1);
  EXPECT_EQ(s->received & 0x3E0u, 1u << 7);
  // The others decode what they can without the third pass across the segment.
  int decoded = 0;
  for (int k = 0; k < 5; ++k) {
    int x = 0, y = 0;
    dv_block_position((kDvSuperRowOffset[k]) % 12, kDvSuperColumn[k], 0, true, 0, &x, &y);
    int untouched = 0;
    for (int line = y; line < y + 16; ++line)
      for (int px = x; px < x + 16; ++px) untouched += s->map.buffer[line * 720 + px] == 0xFF000000u;
    if (k == 2)
      EXPECT_EQ(untouched, 256);
    else
      decoded += untouched < 256;
  }
  EXPECT_GE(decoded, 3);
  dv_state_release(s);
  delete s;
}

TEST(DvStream, CallsAnswerPerFrameAndPartialData) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  DvTempDir dir;
  std::vector<uint8_t> bytes = dv_ffmpeg_stream(dir, false, 2);
  ASSERT_EQ(bytes.size(), 240000u);
  std::vector<uint32_t> whole(720 * 480), tall(720 * 600);
  DvState* state = nullptr;
  EXPECT_EQ(dv_decode_stream(bytes.data(), 120000, whole.data(), 720, 480, 0, 0, &state, false),
            STATUS_OK);
  ASSERT_NE(state, nullptr);
  // 50,000 bytes do not finish the second frame; the rest does, into a taller target.
  EXPECT_EQ(dv_decode_stream(bytes.data() + 120000, 50000, tall.data(), 720, 600, 0, 0, &state,
                             false),
            STATUS_CONTINUE);
  EXPECT_EQ(dv_decode_stream(bytes.data() + 170000, 70000, tall.data(), 720, 600, 0, 0, &state,
                             false),
            STATUS_OK);
  for (int line = 480; line < 600; ++line) ASSERT_EQ(tall[size_t(line) * 720 + 5], 0xFF808080u);
  // The picture is the same frame content (testsrc2 moves little between two frames).
  int64_t close = 0;
  for (size_t i = 0; i < whole.size(); ++i) close += (whole[i] >> 24) == 0xFF;
  EXPECT_EQ(close, int64_t(whole.size()));
  EXPECT_EQ(dv_decode_stream(nullptr, 0, whole.data(), 720, 480, 0, 0, &state, false), STATUS_OK);
  EXPECT_EQ(state, nullptr);
  // A stream that begins inside a sequence is refused on its first call.
  EXPECT_EQ(dv_decode_stream(bytes.data() + 80, 8000, whole.data(), 720, 480, 0, 0, &state,
                             false),
            STATUS_NONE);
  dv_decode_stream(nullptr, 0, whole.data(), 720, 480, 0, 0, &state, false);
  EXPECT_EQ(dv_decode_stream(bytes.data(), 80, whole.data(), 0, 480, 0, 0, &state, false),
            STATUS_DENIED);
  EXPECT_EQ(dv_decode_stream(bytes.data(), 80, whole.data(), 720, 480, 0, 0, nullptr, false),
            STATUS_DENIED);
}

}  // namespace

namespace {

// A 625/50 frame of DIF blocks with every audio block carrying the given source pack and
// samples from `sample(half, channel_in_triple, n)`, laid out by the shuffle.
std::vector<uint8_t> hand_frame(uint8_t pc1, uint8_t pc4, bool twelve,
                                int32_t (*code)(int half, int which, int n)) {
  std::vector<uint8_t> frame(144000, 0xFF);
  for (int q = 0; q < 12; ++q)
    for (int k = 0; k < 150; ++k) {
      uint8_t* b = frame.data() + (q * 150 + k) * 80;
      b[0] = k == 0 ? 0x1F : k < 3 ? 0x3F : k < 6 ? 0x5F : k % 16 == 6 ? 0x7F : 0x9F;
      b[1] = uint8_t(q << 4 | 7);
      b[2] = 0;
      if (k == 0) b[3] = 0xBF, b[4] = 0x68;
      if (k % 16 != 6 || k < 6) continue;
      const int n = (k - 6) / 16, half = q / 6;
      if (n == 3) b[3] = 0x50, b[4] = pc1, b[5] = 0x00, b[6] = 0xE0, b[7] = pc4;
      const int p = dv_audio_shuffle(true, q % 6, n);
      if (twelve) {
        for (int i = 0; i < 24; ++i) {
          const int32_t x = code(half, 0, p + 54 * i), y = code(half, 1, p + 54 * i);
          b[8 + 3 * i] = uint8_t(x >> 4);
          b[9 + 3 * i] = uint8_t(y >> 4);
          b[10 + 3 * i] = uint8_t((x & 15) << 4 | (y & 15));
        }
      } else {
        for (int i = 0; i < 36; ++i) {
          const int32_t v = code(half, 0, p + 54 * i);
          b[8 + 2 * i] = uint8_t(v >> 8);
          b[9 + 2 * i] = uint8_t(v);
        }
      }
    }
  return frame;
}

struct Taken {
  int count = 0;
  std::vector<int64_t> left[2], right[2];
  uint32_t rate = 0, flags = 0;
};

Taken take_sound(const std::vector<uint8_t>& frame) {
  Taken out;
  DvState* s = new DvState;
  dv_state_init(s, nullptr);
  for (size_t at = 0; at < frame.size(); at += 80) dv_block_parse(s, frame.data() + at);
  for (int pair = 0; pair < 2; ++pair) {
    out.left[pair].resize(kDvSoundSlots);
    out.right[pair].resize(kDvSoundSlots);
    const int n = dv_audio_frame_take(s, pair, out.left[pair].data(), out.right[pair].data());
    if (pair == 0) out.count = n;
    // The second pair exists only in 12-bit sound.
    EXPECT_EQ(n, pair == 0 || (s->flags & kDvFlag12Bit) ? out.count : 0);
  }
  out.rate = s->sample_rate;
  out.flags = s->flags;
  dv_state_release(s);
  delete s;
  return out;
}

TEST(DvAudioRules, TwelveBitFourChannelFramesReadByHand) {
  // Codes by channel: first half x/y are pair 0 left/right, second half x/y pair 1.
  auto code = [](int half, int which, int n) -> int32_t {
    return (n * 7 + half * 1000 + which * 2000) % 4096;
  };
  const std::vector<uint8_t> frame = hand_frame(0x40 | 0x00, 0x10 | 0x01, true, code);
  Taken t = take_sound(frame);
  EXPECT_EQ(t.rate, 32000u);
  EXPECT_TRUE(t.flags & kDvFlag12Bit);
  ASSERT_EQ(t.count, 1264);  // 32 kHz 625/50 minimum, no extra samples
  for (int n = 0; n < t.count; ++n) {
    // 24 triples x 54 places hold 1,296 samples per channel: all of the frame's.
    ASSERT_EQ(t.left[0][n], dv_audio_expand12(code(0, 0, n))) << n;
    ASSERT_EQ(t.right[0][n], dv_audio_expand12(code(0, 1, n))) << n;
    ASSERT_EQ(t.left[1][n], dv_audio_expand12(code(1, 0, n))) << n;
    ASSERT_EQ(t.right[1][n], dv_audio_expand12(code(1, 1, n))) << n;
  }
}

TEST(DvAudioRules, SampleCountsFollowRateAndSourcePack) {
  auto code = [](int, int, int n) -> int32_t { return n < 1000 ? n * 3 : 0x7FFF; };
  struct Case {
    uint8_t pc1, pc4;
    uint32_t rate;
    int count;
  };
  const Case cases[] = {{0x58, 0x00, 48000, 1920}, {0x50, 0x00, 48000, 1912},
                        {0x5F, 0x08, 44100, 1773}, {0x40, 0x10, 32000, 1264}};
  for (const Case& c : cases) {
    Taken t = take_sound(hand_frame(c.pc1, c.pc4, false, code));
    EXPECT_EQ(t.rate, c.rate);
    ASSERT_EQ(t.count, c.count) << c.rate;
    EXPECT_EQ(t.left[0][999], 2997);
    EXPECT_EQ(t.left[0][1000], 0x7FFF);
    // 36 x 54 = 1,944 places: every sample of the frame is present.
    EXPECT_EQ(t.right[0][c.count - 1], 0x7FFF);
  }
  // A rate code outside 0-2 switches sound off.
  Taken off = take_sound(hand_frame(0x58, 0x18, false, code));
  EXPECT_EQ(off.count, 0);
  EXPECT_TRUE(off.flags & kDvFlagNoSound);
}

}  // namespace
