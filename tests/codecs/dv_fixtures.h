// DV test fixtures: ffmpeg makes DV files and decodes them into raw planes; our parser decodes
// the same bytes into luma/chroma maps; planes are compared by PSNR.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/dv_audio.h"
#include "codecs/dv_block_parser.h"
#include "codecs/dv_video_decoder.h"
#include "tests/support/image_tools.h"

// A folder of its own for one test's files, removed at the end.
struct DvTempDir {
  std::string path;
  DvTempDir() {
    char name[] = "/tmp/tamlo_dv_XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~DvTempDir() {
    if (!path.empty()) shell("rm -rf '" + path + "'");
  }
  std::string operator/(const std::string& leaf) const { return path + "/" + leaf; }
};

// The luma/chroma maps of every completed frame of a stream, with the state's flags.
struct DvDecoded {
  std::vector<std::vector<uint32_t>> maps;
  uint32_t flags = 0;
  int lines = 0;
  int refused = 0;
};

inline void dv_capture_frame(DvState* s) {
  dv_segment_decode(s);
  auto* out = static_cast<DvDecoded*>(static_cast<void*>(s->target));
  if (!s->map.buffer) return;
  out->maps.emplace_back(s->map.buffer, s->map.buffer + int64_t(kDvWidth) * s->lines);
  out->flags = s->flags;
  out->lines = int(s->lines);
}

inline DvDecoded dv_decode_bytes(const std::vector<uint8_t>& bytes) {
  DvDecoded out;
  DvState* s = new DvState;
  dv_state_init(s, dv_capture_frame);
  s->target = static_cast<uint32_t*>(static_cast<void*>(&out));
  for (size_t at = 0; at + kDvBlockBytes <= bytes.size(); at += kDvBlockBytes) {
    Status status = dv_block_parse(s, bytes.data() + at);
    if (status == STATUS_NONE) ++out.refused;
    EXPECT_TRUE(status == STATUS_OK || status == STATUS_NONE) << status;
  }
  dv_state_release(s);
  delete s;
  return out;
}

inline double psnr_of(double squared_error, int64_t count) {
  if (squared_error == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * double(count) / squared_error);
}

// PSNR of our map's Y, Cr and Cb samples against ffmpeg's planar frame (yuv420p or yuv411p),
// worst of the three. 4:2:0 chroma rows of a macroblock are laid out field by field in the
// map: row r of the chroma block is on line 2r (even r) or 2r - 1 (odd r) of the 16.
inline double dv_psnr_against_planes(const std::vector<uint32_t>& map, int lines, bool is420,
                                     const uint8_t* planes) {
  double se[3] = {0, 0, 0};
  int64_t count[3] = {0, 0, 0};
  for (int y = 0; y < lines; ++y)
    for (int x = 0; x < kDvWidth; ++x) {
      double d = double((map[int64_t(y) * kDvWidth + x] >> 8) & 0xFF) - planes[y * kDvWidth + x];
      se[0] += d * d;
      ++count[0];
    }
  const int cw = is420 ? kDvWidth / 2 : kDvWidth / 4, ch = is420 ? lines / 2 : lines;
  const uint8_t* cb = planes + kDvWidth * lines;
  const uint8_t* cr = cb + cw * ch;
  for (int r = 0; r < ch; ++r)
    for (int c = 0; c < cw; ++c) {
      int line = r;
      if (is420) {
        const int rr = r % 8;
        line = 16 * (r / 8) + (rr % 2 == 0 ? 2 * rr : 2 * rr - 1);
      }
      const uint32_t w = map[int64_t(line) * kDvWidth + c * (is420 ? 2 : 4)];
      double dr = double((w >> 16) & 0xFF) - cr[r * cw + c];
      double db = double(w >> 24) - cb[r * cw + c];
      se[1] += dr * dr;
      se[2] += db * db;
      ++count[1];
      ++count[2];
    }
  double worst = 99.0;
  for (int i = 0; i < 3; ++i) worst = std::min(worst, psnr_of(se[i], count[i]));
  return worst;
}

// The 16-bit stereo sound of a stream, frame after frame, interleaved left, right.
inline std::vector<int16_t> dv_sound_bytes(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> out;
  DvState* s = new DvState;
  dv_state_init(s, nullptr);
  std::vector<int64_t> left(kDvSoundSlots), right(kDvSoundSlots);
  size_t at = 0;
  auto frame_end = [&] {
    int n = dv_audio_frame_take(s, 0, left.data(), right.data());
    for (int i = 0; i < n; ++i) {
      out.push_back(int16_t(left[i]));
      out.push_back(int16_t(right[i]));
    }
  };
  for (; at + kDvBlockBytes <= bytes.size(); at += kDvBlockBytes) {
    const uint8_t before = s->sequence;
    dv_block_parse(s, bytes.data() + at);
    if (before != 0 && s->sequence == 0 && s->block == 255) frame_end();
  }
  dv_state_release(s);
  delete s;
  return out;
}

// A DV file of `frames` frames made by ffmpeg (625/50 4:2:0 or 525/60 4:1:1, 48 kHz stereo);
// empty when ffmpeg fails.
inline std::vector<uint8_t> dv_ffmpeg_stream(const DvTempDir& dir, bool pal, int frames) {
  const std::string dv = dir / (pal ? "pal.dv" : "ntsc.dv");
  const std::string size = pal ? "720x576:rate=25" : "720x480:rate=30000/1001";
  const double seconds = pal ? frames / 25.0 + 0.01 : frames * 1.001 / 30.0 + 0.01;
  if (shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size +
            " -f lavfi -i sine=frequency=440:sample_rate=48000 -t " + std::to_string(seconds) +
            " -pix_fmt " + (pal ? "yuv420p" : "yuv411p") + " -ac 2 -f dv '" + dv + "'") != 0)
    return {};
  return file_bytes(dv);
}
