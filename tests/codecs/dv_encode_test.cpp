// The DV encoder and frame writer: ffmpeg reads our files as the DV they claim to be and
// decodes them as we do; our own decoder reads them back in place.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/dv_frame_writer.h"
#include "codecs/dv_tables.h"
#include "codecs/dv_video_encoder.h"
#include "tests/codecs/dv_fixtures.h"

namespace {

struct System {
  const char* name;
  bool is625;
  bool wide;
  int lines;
};

// Runs from -10000 to 9999 for t >= 0 and repeats after 20,000 samples, more than the 9,600 of the
// longest stream here, so a lost or shifted sample shows. At t = 541, 20017 wraps to 17 and gives
// -9983.
int16_t left_sample(int64_t t) { return int16_t(t * 37 % 20000 - 10000); }
// Stays within -15999 to 0 and, with its different step and period, tells the right channel from
// the left.
int16_t right_sample(int64_t t) { return int16_t(-(t * 11 % 16000)); }

// Writes `frames` frames of the source picture (bgra words) with two sawtooth channels.
std::vector<uint8_t> write_stream(const System& sys, const std::vector<uint32_t>& source,
                                  int frames) {
  // Used here as the writer's input: the system flags, line count and picture map are filled in by
  // hand, with no frame callback.
  DvState* s = new DvState;
  dv_state_init(s, nullptr);
  s->flags = kDvFlagKnown | (sys.is625 ? kDvFlag625 | kDvFlag420 : 0);
  s->lines = uint32_t(sys.lines);
  // The size is set before the reserve call, which hands back the buffer that the copy below
  // fills; source must not hold more than 720 x lines words.
  s->map.requested = int64_t(kDvWidth) * sys.lines;
  uint32_t* map = pixmap_reserve(&s->map);
  EXPECT_NE(map, nullptr);
  std::memcpy(map, source.data(), source.size() * 4);
  // Converted once, before the loop: all frames are written from this one luma/chroma map, and
  // only the sound and frame number change.
  dv_rgb_to_ycrcb(map, int64_t(source.size()));
  // A frame is 12 sequences (625 lines) or 10 (525 lines) of 150 blocks of 80 bytes: 144,000 or
  // 120,000.
  const size_t frame_bytes = sys.is625 ? 144000 : 120000;
  std::vector<uint8_t> out(frame_bytes * frames);
  DvFrameInfo info{};
  info.wide = sys.wide;
  info.day = 0x16;
  info.month = 0x12;
  info.year = 0x26;
  info.pc2 = 1;
  // Room for the largest frame written here, 1,920 samples; info keeps plain pointers to these
  // buffers, so they must outlive the writes.
  std::vector<int16_t> left(2000), right(2000);
  int64_t t = 0;
  for (int f = 0; f < frames; ++f) {
    // The count depends on the frame number in 525/60, so t runs on across frames instead of being
    // derived from f.
    info.samples = dv_frame_samples(sys.is625, uint32_t(f));
    for (int i = 0; i < info.samples; ++i, ++t) {
      left[i] = left_sample(t);
      right[i] = right_sample(t);
    }
    info.left = left.data();
    info.right = right.data();
    info.frame = uint8_t(f);
    dv_frame_write(s, &info, out.data() + frame_bytes * f);
  }
  dv_state_release(s);
  delete s;
  return out;
}

// One stream per system goes three ways: ffprobe checks what the file declares, ffmpeg's sound and
// picture are compared with the known samples and our decode, and our decode is compared with the
// source picture.
TEST(DvEncode, FfmpegReadsOurFilesAsWeDo) {
  if (!tool_present("ffmpeg") || !tool_present("ffprobe")) GTEST_SKIP() << "ffmpeg missing";
  DvTempDir dir;
  const System systems[] = {{"pal", true, false, 576}, {"ntsc", false, false, 480},
                            {"pal_wide", true, true, 576}};
  for (const System& sys : systems) {
    const std::string src = dir / "source.raw", dv = dir / (std::string(sys.name) + ".dv");
    const std::string raw = dir / "decoded.yuv";
    // The test picture softened a little, as camera pictures are: its saturated one-pixel
    // colour edges are where decoders that weight coefficients and ours differ most.
    ASSERT_EQ(shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x" +
                    std::to_string(sys.lines) + " -vf gblur=sigma=1 -frames:v 1 -pix_fmt bgra"
                    " -f rawvideo '" + src + "'"),
              0);
    const std::vector<uint8_t> src_bytes = file_bytes(src);
    std::vector<uint32_t> source(src_bytes.size() / 4);
    // On a little-endian host the bytes B, G, R, A become words with alpha on top and blue lowest,
    // the order the colour conversion takes.
    std::memcpy(source.data(), src_bytes.data(), source.size() * 4);
    const std::vector<uint8_t> stream = write_stream(sys, source, 5);
    {
      FILE* f = std::fopen(dv.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(stream.data(), 1, stream.size(), f);
      // Closing flushes the file before ffprobe and ffmpeg open it by name.
      std::fclose(f);
    }
    const std::string probe = command_output(
        "ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,"
        "display_aspect_ratio,sample_rate,channels -of compact '" + dv + "'");
    EXPECT_NE(probe.find("codec_name=dvvideo"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=" + std::to_string(sys.lines)), std::string::npos) << probe;
    EXPECT_NE(probe.find(sys.is625 ? "r_frame_rate=25/1" : "r_frame_rate=30000/1001"),
              std::string::npos)
        << probe;
    EXPECT_NE(probe.find(sys.wide ? "display_aspect_ratio=16:9" : "display_aspect_ratio=4:3"),
              std::string::npos)
        << probe;
    EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;
    // The sound comes back sample for sample: 1,920 a frame, or 1,600 then four of 1,602.
    const std::string pcm = dir / "sound.s16";
    ASSERT_EQ(shell("ffmpeg -v error -y -i '" + dv + "' -vn -f s16le -c:a pcm_s16le '" + pcm + "'"),
              0);
    const std::vector<uint8_t> sound = file_bytes(pcm);
    const size_t expected_samples = sys.is625 ? 5 * 1920 : 8008;
    // Four bytes per sample time, two for each channel; the exact size also keeps the reads below
    // inside the buffer.
    ASSERT_EQ(sound.size(), expected_samples * 4) << sys.name;
    int64_t wrong = 0;
    for (size_t t = 0; t < expected_samples; ++t) {
      int16_t l, r;
      std::memcpy(&l, sound.data() + 4 * t, 2);
      std::memcpy(&r, sound.data() + 4 * t + 2, 2);
      wrong += l != left_sample(int64_t(t)) || r != right_sample(int64_t(t));
    }
    EXPECT_EQ(wrong, 0) << sys.name;
    ASSERT_EQ(shell("ffmpeg -v error -y -i '" + dv + "' -an -f rawvideo '" + raw + "'"), 0);
    const std::vector<uint8_t> planes = file_bytes(raw);
    DvDecoded ours = dv_decode_bytes(stream);
    ASSERT_EQ(ours.maps.size(), 5u) << sys.name;
    ASSERT_GE(planes.size(), size_t(kDvWidth) * sys.lines * 3 / 2) << sys.name;
    EXPECT_GE(dv_psnr_against_planes(ours.maps[0], sys.lines, sys.is625, planes.data()), 40.0)
        << sys.name;
    // Read back in place: our decode against the source's own luma and chroma.
    std::vector<uint32_t> expected(source);
    // The source takes the same conversion as in write_stream, so the error measured below comes
    // from coding and decoding, not from the change of colour space.
    dv_rgb_to_ycrcb(expected.data(), int64_t(expected.size()));
    double se = 0;
    for (size_t i = 0; i < expected.size(); ++i)
      for (int shift : {8, 16, 24}) {
        // Luma (shift 8) counts at every pixel, Cr and Cb (16 and 24) at every second or fourth
        // column, where the map holds real chroma samples. The running index serves as the column
        // because 720 divides by both 2 and 4.
        if (shift != 8 && i % (sys.is625 ? 2 : 4) != 0) continue;
        const double d = double((expected[i] >> shift) & 0xFF) - ((ours.maps[0][i] >> shift) & 0xFF);
        se += d * d;
      }
    EXPECT_GE(psnr_of(se, int64_t(expected.size()) * 3 / (sys.is625 ? 2 : 2)), 30.0) << sys.name;
  }
}

}  // namespace

namespace {

// The source is built to favour the field-wise transform; the test first counts the blocks that
// chose it, since a good PSNR alone would not show that the mode was used.
TEST(DvEncode, InterlacedPictureCodes248BlocksThatFfmpegReads) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  DvTempDir dir;
  // Two fields that differ: the odd lines darker, both carrying a soft horizontal ramp.
  const System pal{"pal", true, false, 576};
  std::vector<uint32_t> source(size_t(720) * 576);
  for (int y = 0; y < 576; ++y)
    for (int x = 0; x < 720; ++x) {
      // Even lines are 50 brighter than their odd neighbours. The largest value is 60 + 119 + 50 +
      // 19 = 248, so v and the channels made from it fit in a byte without spilling into the next.
      const uint32_t v = uint32_t(60 + x / 6 + (y % 2 ? 0 : 50) + (y / 8) % 20);
      source[size_t(y) * 720 + x] = 0xFF000000u | v << 16 | (v * 3 / 4) << 8 | (255 - v);
    }
  const std::vector<uint8_t> stream = write_stream(pal, source, 1);
  int blocks248 = 0;
  // Walks the 80-byte blocks; a top three bits value of 4 marks video. Bit 0x40 of a coded block's
  // second byte, just after the nine DC bits, is its 2-4-8 flag.
  for (size_t at = 0; at < stream.size(); at += 80)
    if ((stream[at] >> 5) == 4)
      for (int j = 0; j < 6; ++j) blocks248 += (stream[at + kDvBlockStart[j] + 1] & 0x40) != 0;
  // The frame has 12 x 135 video blocks of six coded blocks, 9,720 in all, so this asks for a
  // little over a tenth.
  EXPECT_GT(blocks248, 1000);
  const std::string dv = dir / "fields.dv", raw = dir / "fields.yuv";
  {
    FILE* f = std::fopen(dv.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(stream.data(), 1, stream.size(), f);
    std::fclose(f);
  }
  ASSERT_EQ(shell("ffmpeg -v error -y -i '" + dv + "' -an -f rawvideo '" + raw + "'"), 0);
  const std::vector<uint8_t> planes = file_bytes(raw);
  ASSERT_GE(planes.size(), size_t(720) * 576 * 3 / 2);
  DvDecoded ours = dv_decode_bytes(stream);
  ASSERT_EQ(ours.maps.size(), 1u);
  // Both decoders must put the two fields back on the same lines: a swap would shift luma by about
  // 50 and fall far below 40 dB.
  EXPECT_GE(dv_psnr_against_planes(ours.maps[0], 576, true, planes.data()), 40.0);
}

}  // namespace
