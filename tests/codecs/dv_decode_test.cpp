// The DV parser and video decoder against ffmpeg's encoder and decoder, the decoder's tables
// and rules, and damaged streams.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/dv_audio.h"
#include "codecs/dv_tables.h"
#include "tests/codecs/dv_fixtures.h"

namespace {

// One ffmpeg run's settings beside the answers expected from our parser: the strings go into the
// shell command as they stand, while lines, is420 and aspect are checked against the decoded
// stream.
struct FfmpegCase {
  const char* name;
  const char* size;
  const char* rate;
  const char* pix_fmt;
  const char* aspect;
  const char* seconds;  // three frames
  int lines;
  bool is420;
};

const FfmpegCase kFfmpegCases[] = {
    {"pal420", "720x576", "25", "yuv420p", "4:3", "0.12", 576, true},
    {"ntsc411", "720x480", "30000/1001", "yuv411p", "4:3", "0.11", 480, false},
    {"pal_wide", "720x576", "25", "yuv420p", "16:9", "0.12", 576, true},
};

// ffmpeg writes the DV file and decodes it to raw planes, then our parser reads the same file.
// Both decoders start from identical bits, so the encoder's own loss stays out of the PSNR.
TEST(DvDecode, FfmpegFilesDecodeAsFfmpegDoes) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  DvTempDir dir;
  for (const FfmpegCase& c : kFfmpegCases) {
    const std::string dv = dir / (std::string(c.name) + ".dv");
    const std::string raw = dir / (std::string(c.name) + ".yuv");
    ASSERT_EQ(shell(std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=") + c.size +
                    ":rate=" + c.rate + " -f lavfi -i sine=frequency=440:sample_rate=48000" +
                    " -t " + c.seconds + " -pix_fmt " + c.pix_fmt + " -aspect " + c.aspect +
                    " -ac 2 -f dv '" + dv + "'"),
              0)
        << c.name;
    ASSERT_EQ(shell("ffmpeg -v error -y -i '" + dv + "' -an -f rawvideo '" + raw + "'"), 0);
    const std::vector<uint8_t> planes = file_bytes(raw);
    DvDecoded ours = dv_decode_bytes(file_bytes(dv));
    ASSERT_EQ(ours.maps.size(), 3u) << c.name;
    EXPECT_EQ(ours.lines, c.lines);
    EXPECT_EQ((ours.flags & kDvFlag420) != 0, c.is420) << c.name;
    EXPECT_EQ((ours.flags & kDvFlagWide) != 0, std::string(c.aspect) == "16:9") << c.name;
    EXPECT_EQ(ours.refused, 0);
    // Either chroma layout adds half a luma plane: two planes of half width and half height in
    // 4:2:0, two of quarter width and full height in 4:1:1. For 720 x 576 that is 414,720 * 3 / 2
    // = 622,080 bytes.
    const size_t frame = size_t(kDvWidth) * c.lines * 3 / 2;
    ASSERT_GE(planes.size(), frame * 3);
    for (size_t f = 0; f < 3; ++f)
      EXPECT_GE(dv_psnr_against_planes(ours.maps[f], c.lines, c.is420, planes.data() + f * frame),
                40.0)
          << c.name << " frame " << f;
  }
}

}  // namespace

namespace {

TEST(DvAudio, FfmpegSoundReadsSampleForSample) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  DvTempDir dir;
  struct Case {
    const char* name;
    const char* video;
    const char* seconds;
    const char* pix_fmt;
  };
  const Case cases[] = {{"pal", "size=720x576:rate=25", "0.2", "yuv420p"},
                        {"ntsc", "size=720x480:rate=30000/1001", "0.2", "yuv411p"}};
  for (const Case& c : cases) {
    const std::string dv = dir / (std::string(c.name) + ".dv");
    const std::string raw = dir / (std::string(c.name) + ".s16");
    // The single quotes keep the shell from taking the | between the two channel expressions as a
    // pipe. The channels differ, so swapped left and right would fail the comparison.
    ASSERT_EQ(shell(std::string("ffmpeg -v error -y -f lavfi -i testsrc2=") + c.video +
                    " -f lavfi -i 'aevalsrc=sin(440*2*PI*t)*0.6|0.5*sin(1234*t)*sin(7*t):s=48000'" +
                    " -t " + c.seconds + " -pix_fmt " + c.pix_fmt + " -ac 2 -f dv '" + dv + "'"),
              0);
    ASSERT_EQ(shell("ffmpeg -v error -y -i '" + dv + "' -vn -f s16le -c:a pcm_s16le '" + raw + "'"),
              0);
    const std::vector<uint8_t> theirs_bytes = file_bytes(raw);
    std::vector<int16_t> theirs(theirs_bytes.size() / 2);
    // Both sides are interleaved left, right; copying s16le bytes straight into int16_t relies on
    // a little-endian host.
    std::memcpy(theirs.data(), theirs_bytes.data(), theirs.size() * 2);
    const std::vector<int16_t> ours = dv_sound_bytes(file_bytes(dv));
    // Without this, two empty results would compare equal and the test would pass having read no
    // sound.
    ASSERT_FALSE(ours.empty()) << c.name;
    ASSERT_EQ(ours.size(), theirs.size()) << c.name;
    EXPECT_TRUE(ours == theirs) << c.name;
  }
}

}  // namespace
