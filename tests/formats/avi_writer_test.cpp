// The AVI writer: the delta coder checked by an RLE8 decoder of the test's own and against the
// edge cases of its skip rules; whole movies read by ffprobe (codec, palette, sound, frame count)
// and decoded by ffmpeg frame by frame against a BMP sequence of the same scene, over key, delta
// and empty frames; the clapper lead, the temporary file, and the index.
#include "tests/formats/timeline_fixture.h"  // first: gtest before the X headers

#include <dirent.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>

#include "formats/avi_writer.h"
#include "formats/image_sequence.h"
#include "formats/sibm_module.h"
#include "tests/support/log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Applies an RLE8 picture onto a copy of the previous one; false on a malformed stream.
bool rle8_apply(const Bytes& code, std::vector<uint8_t>* picture, int32_t w, int32_t h) {
  int32_t x = 0, y = h - 1;  // bottom row first
  size_t i = 0;
  while (i + 1 < code.size()) {
    const uint8_t a = code[i], b = code[i + 1];
    i += 2;
    if (a > 0) {
      for (int k = 0; k < a; ++k) {
        if (x >= w || y < 0) return false;
        (*picture)[size_t(y) * w + x++] = b;
      }
    } else if (b == 0) {
      x = 0;
      --y;
    } else if (b == 1) {
      return i == code.size();
    } else if (b == 2) {
      if (i + 1 >= code.size()) return false;
      x += code[i];
      y -= code[i + 1];
      i += 2;
    } else {
      if (b < 3 || i + b > code.size()) return false;
      for (int k = 0; k < b; ++k) {
        if (x >= w || y < 0) return false;
        (*picture)[size_t(y) * w + x++] = code[i + k];
      }
      i += b + (b & 1);
    }
  }
  return false;
}

Bytes delta(const std::vector<uint8_t>& now, const std::vector<uint8_t>& before, int32_t w,
            int32_t h, uint32_t q) {
  std::vector<uint32_t> words(now.size());
  for (size_t i = 0; i < now.size(); ++i) words[i] = 0x80000000u | now[i];
  Bytes out(avi_delta_capacity(w, h));
  out.resize(avi_delta_code(words.data(), before.data(), w, h, q, out.data()));
  return out;
}

// The runs and absolute runs of a stream keep within 254 (and absolute runs hold 3 or more).
void runs_check(const Bytes& code) {
  for (size_t i = 0; i + 1 < code.size();) {
    if (code[i] > 0) {
      EXPECT_LE(code[i], 254);
      i += 2;
    } else if (code[i + 1] == 2) {
      i += 4;
    } else if (code[i + 1] >= 3) {
      EXPECT_LE(code[i + 1], 254);
      i += 2 + code[i + 1] + (code[i + 1] & 1);
    } else {
      i += 2;
    }
  }
}

TEST(AviDelta, RandomChangesDecodeToThePicture) {
  std::mt19937 random(7);
  for (int32_t w : {1, 2, 3, 9, 40, 300, 600}) {
    for (uint32_t q : {0u, 62u, 63u, 255u}) {
      const int32_t h = 7;
      std::vector<uint8_t> before(size_t(w) * h), now;
      for (uint8_t& v : before) v = uint8_t(random() % 4);
      now = before;
      for (size_t i = 0; i < now.size(); ++i) {
        if (random() % 3 == 0) now[i] = uint8_t(random() % 6);
        if (i / size_t(w) == 3) now[i] = before[i];  // one row unchanged
      }
      const Bytes code = delta(now, before, w, h, q);
      std::vector<uint8_t> shown = before;
      ASSERT_TRUE(rle8_apply(code, &shown, w, h)) << w << " " << q;
      EXPECT_EQ(shown, now) << w << " " << q;
      runs_check(code);
    }
  }
}

TEST(AviDelta, SkipRules) {
  // An unchanged picture of one index in every row: runs and end of line, no skips.
  std::vector<uint8_t> flat(16 * 3, 5);
  EXPECT_EQ(delta(flat, flat, 16, 3, 0), (Bytes{16, 5, 0, 0, 16, 5, 0, 0, 16, 5, 0, 1}));
  // A wholly unchanged picture at quality 62: vertical skips of at most 255 rows.
  std::vector<uint8_t> striped(4 * 300);
  for (size_t i = 0; i < striped.size(); ++i) striped[i] = uint8_t(i % 4);
  EXPECT_EQ(delta(striped, striped, 4, 300, 62), (Bytes{0, 2, 0, 255, 0, 2, 0, 45, 0, 1}));
  // At 63 a row becomes a horizontal skip of 255 pixels and the rest coded.
  {
    std::vector<uint8_t> row(striped.begin(), striped.begin() + 300);
    const Bytes code = delta(row, row, 300, 1, 63);
    EXPECT_EQ(Bytes(code.begin(), code.begin() + 4), (Bytes{0, 2, 255, 0}));
    std::vector<uint8_t> shown(300, 77);
    std::copy(row.begin(), row.begin() + 255, shown.begin());
    ASSERT_TRUE(rle8_apply(code, &shown, 300, 1));
    EXPECT_EQ(shown, row);
  }
  // Nine unchanged pixels that differ among themselves are skipped, eight are not.
  for (int32_t u : {8, 9}) {
    std::vector<uint8_t> before(12), now;
    for (int i = 0; i < 12; ++i) before[size_t(i)] = uint8_t(i);
    now = before;
    for (int i = u; i < 12; ++i) now[size_t(i)] = 200;
    const Bytes code = delta(now, before, 12, 1, 255);
    if (u == 9) {
      EXPECT_EQ(code, (Bytes{0, 2, 9, 0, 3, 200, 0, 1}));
    } else {
      EXPECT_NE(code[0] == 0 && code[1] == 2, true) << "no skip for 8";
    }
  }
  // A row after a vertical skip whose first 20 pixels are unchanged merges them into the skip.
  std::vector<uint8_t> before(24 * 3), now;
  for (size_t i = 0; i < before.size(); ++i) before[i] = uint8_t(i % 7);
  now = before;
  for (int x = 20; x < 24; ++x) now[size_t(x)] = 99;  // the top row changes after pixel 20
  const Bytes code = delta(now, before, 24, 3, 0);
  EXPECT_EQ(Bytes(code.begin(), code.begin() + 4), (Bytes{0, 2, 20, 2}));
  // Width 1 and 2.
  EXPECT_EQ(delta({1, 2}, {0, 0}, 1, 2, 255), (Bytes{1, 2, 0, 0, 1, 1, 0, 1}));
  EXPECT_EQ(delta({3, 3, 4, 5}, {0, 0, 0, 0}, 2, 2, 255), (Bytes{1, 4, 1, 5, 0, 0, 2, 3, 0, 1}));
}

constexpr int32_t kAviW = 32, kAviH = 24;

class AviMovie : public TimelineTest {
 public:
  void SetUp() override {
    TimelineTest::SetUp();
    for (HandlerOptions* o : {&bmps_options, &tgas_options}) handler_options_init(o);
    format(kAviW, kAviH, square(kAviW, kAviH), 6400);
  }

  // Twelve frames: five drawings, one held for four frames, one for three; a quiet stretch and
  // a tone on level 1.
  void scene_fill(bool with_sound) {
    const uint32_t colours[5] = {0xFF102030, 0xFFE0C040, 0xFF3080F0, 0xFF20A020, 0xFF800080};
    std::vector<ExposureRun> runs;
    const uint32_t lengths[5] = {1, 4, 1, 3, 3};
    for (int i = 0; i < 5; ++i) {
      const std::string name = "d" + std::string(size_t(i + 1), 'y');
      runs.push_back({lengths[i], solid(name.c_str(), kAviW, kAviH, colours[i])});
    }
    expose(0, runs);
    if (with_sound) expose(1, {{4, 0}, {8, sound("tone", {sine(22050, 50, 9000)}, 22050)}});
  }

  Status movie(const std::string& name, uint32_t flags, int32_t quality,
               uint64_t memory_limit = UINT64_MAX,
               const std::function<void(AviWriter*)>& each_step = nullptr) {
    const int fd = open(file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    FileTransfer t = request(&kAviHandler, fd, flags);
    t.quality_word = quality;
    t.frame_size_word = kAviW << 16 | kAviH;
    Status status = kAviHandler.create(&t);
    if (status == STATUS_OK) {
      static_cast<AviWriter*>(t.state)->memory_limit = memory_limit;
      while ((status = kAviHandler.run(&t)) == STATUS_CONTINUE) {
        if (each_step) each_step(static_cast<AviWriter*>(t.state));
      }
      kAviHandler.destroy(&t);
    }
    close(fd);
    return status;
  }

  // The per-frame hashes ffmpeg gives for the decoded pictures, as 24-bit RGB.
  static std::vector<std::string> frame_hashes(const std::string& input) {
    const std::string out = command_output("ffmpeg -v error " + input +
                                           " -map 0:v -pix_fmt rgb24 -f framemd5 -");
    std::vector<std::string> hashes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '#') continue;
      hashes.push_back(line.substr(line.rfind(',') + 1));
    }
    return hashes;
  }

  // The list without its repeats.
  static std::vector<std::string> changes(std::vector<std::string> list) {
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
  }

  static bool tree_empty(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return true;
    int n = 0;
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n == 0;
  }

};

TEST_F(AviMovie, FfmpegDecodesTheComposedFramesOverKeyDeltaAndEmptyFrames) {
  if (!tool_present("ffprobe") || !tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  scene_fill(true);
  // The composed frames: a BMP sequence of the same scene with a file for every frame.
  ASSERT_EQ(export_to(&kBmpsHandler, "seq.btx", [&](FileTransfer& t) {
              t.flags |= 0x2000000;
              t.frame_size_word = kAviW << 16 | kAviH;
              std::snprintf(t.path, sizeof t.path, "%s", file("seq.btx").c_str());
            }),
            STATUS_OK);
  std::vector<std::string> want = frame_hashes("-start_number 1 -i '" + folder + "/A%07d.bmp'");
  ASSERT_EQ(want.size(), 12u);
  const struct {
    uint32_t flags;
    int32_t quality;
    const char* audio;
  } cases[] = {{0, 100, "pcm_u8"}, {0x80000000, 255, "pcm_s16le"}, {0x80000000, 40, "pcm_u8"},
               {0x40000000 | 0x80000000, 200, "pcm_s16le"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    ASSERT_EQ(movie("m.avi", c.flags, c.quality), STATUS_OK);
    EXPECT_EQ(probe(file("m.avi"), "v:0", "stream=codec_name,pix_fmt,width,height,nb_frames"),
              "codec_name=msrle width=32 height=24 pix_fmt=pal8 nb_frames=12 ");
    EXPECT_EQ(probe(file("m.avi"), "a:0", "stream=codec_name,sample_rate,channels"),
              std::string("codec_name=") + c.audio + " sample_rate=22050 channels=1 ");
    const std::string duration = command_output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file("m.avi") + "'");
    EXPECT_NEAR(std::atof(duration.c_str()), 0.48, 0.05);
    if (c.flags & 0x40000000) continue;  // dithered: colours may spread
    // Empty chunks keep the picture before, so the decoded pictures change where the composed
    // frames change.
    EXPECT_EQ(changes(frame_hashes("-i '" + file("m.avi") + "'")), changes(want));
  }
}

TEST_F(AviMovie, HeldFramesAreEmptyChunksOrRepeatsAndSizesAgree) {
  scene_fill(false);
  for (int32_t quality : {100, 255}) {
    ASSERT_EQ(movie("h.avi", 0, quality), STATUS_OK);
    const Bytes file_data = file_bytes(file("h.avi"));
    ASSERT_GT(file_data.size(), 1300u);
    EXPECT_EQ(le32_read(file_data.data() + 4), file_data.size() - 8) << "RIFF size";
    EXPECT_EQ(le32_read(file_data.data() + 16), 1216u) << "hdrl without sound";
    EXPECT_EQ(le32_read(file_data.data() + 44), 0x10u) << "indexed, no sound";
    EXPECT_EQ(le32_read(file_data.data() + 56), 1u) << "one stream";
    const std::vector<std::string> ids = movi_ids(file_data);
    ASSERT_EQ(ids.size(), 12u);
    const int keys = int(std::count(ids.begin(), ids.end(), "00db"));
    EXPECT_EQ(keys, quality > 192 ? 12 : 5);
  }
}

TEST_F(AviMovie, ClapperLeadPutsTheSoundFirst) {
  scene_fill(true);
  ASSERT_EQ(movie("c.avi", 0x20000000, 100), STATUS_OK);
  const Bytes data = file_bytes(file("c.avi"));
  ASSERT_GT(data.size(), 100u);
  EXPECT_EQ(le32_read(data.data() + 48), 12u + 25) << "frame count";
  std::vector<std::string> ids = movi_ids(data);
  size_t sound = 0;
  while (sound < ids.size() && ids[sound] == "01wb") ++sound;
  EXPECT_GE(sound, 2u);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "01wb"), long(sound)) << "all sound chunks first";
  ASSERT_GT(ids.size(), sound + 26);
  EXPECT_EQ(ids[sound], "00db") << "the clapper picture";
  for (size_t i = sound + 1; i < sound + 25; ++i) EXPECT_EQ(ids[i], "00dc") << i;
  EXPECT_EQ(ids[sound + 25], "00db") << "the first frame of the range";
  if (tool_present("ffprobe")) {
    EXPECT_EQ(probe(file("c.avi"), "v:0", "stream=nb_frames"), "nb_frames=37 ");
  }
}

// Every picture goes to the temporary file; in the second run its descriptor is swapped, once two
// pictures lie in it, for a read-only one of the same file, so every later spill write fails and
// those pictures stay in memory while the earlier ones are still read back from the file.
TEST_F(AviMovie, TheTemporaryFileGivesTheSameBytesAndIsGone) {
  scene_fill(true);
  const std::string temp = folder + "/tmp";
  mkdir(temp.c_str(), 0700);
  setenv("TMPDIR", temp.c_str(), 1);
  ASSERT_EQ(movie("memory.avi", 0x80000000, 255), STATUS_OK);
  for (const bool fail_later_writes : {false, true}) {
    SCOPED_TRACE(fail_later_writes);
    bool swapped = false;
    auto fail_writes = [&](AviWriter* w) {
      if (swapped || w->temp_fd < 0 || !w->video_head || !w->video_head->next) return;
      const std::string self = "/proc/self/fd/" + std::to_string(w->temp_fd);
      const int reading = open(self.c_str(), O_RDONLY);
      ASSERT_GE(reading, 0);
      ASSERT_EQ(dup2(reading, w->temp_fd), w->temp_fd);
      close(reading);
      swapped = true;
    };
    std::function<void(AviWriter*)> each_step;
    if (fail_later_writes) each_step = fail_writes;
    ASSERT_EQ(movie("spilled.avi", 0x80000000, 255, 1, each_step), STATUS_OK);
    EXPECT_EQ(swapped, fail_later_writes);
    EXPECT_EQ(file_bytes(file("memory.avi")), file_bytes(file("spilled.avi")));
    EXPECT_TRUE(tree_empty(temp));
  }
  unsetenv("TMPDIR");
}

TEST_F(AviMovie, IndexEntriesPointAtTheirChunks) {
  scene_fill(true);
  ASSERT_EQ(movie("i.avi", 0x80000000, 160), STATUS_OK);
  const Bytes data = file_bytes(file("i.avi"));
  const size_t movi = find(data, "movi");
  const size_t idx = find(data, "idx1");
  ASSERT_NE(movi, std::string::npos);
  ASSERT_NE(idx, std::string::npos);
  const uint32_t entries = le32_read(data.data() + idx + 4) / 16;
  EXPECT_EQ(entries, movi_ids(data).size());
  for (uint32_t e = 0; e < entries; ++e) {
    const uint8_t* p = data.data() + idx + 8 + 16 * e;
    const size_t at = movi + le32_read(p + 8);
    ASSERT_LT(at + 8, data.size());
    EXPECT_EQ(std::memcmp(data.data() + at, p, 4), 0) << e;
    EXPECT_EQ(le32_read(data.data() + at + 4), le32_read(p + 12)) << e;
  }
}

// A movie whose chunks would carry the RIFF sizes past 32 bits is refused with an error while
// it is being coded: nothing is written, rather than a file whose sizes wrapped around.
TEST_F(AviMovie, AMovieTooLongForTheSizeFieldsIsRefusedBeforeAnythingIsWritten) {
  scene_fill(true);
  for (const uint64_t kept : {uint64_t(0xFFFFFFFF) - 3000, uint64_t(0xFFFFFFFF) + 5}) {
    SCOPED_TRACE(kept);
    LogCapture log;
    bool grown = false;
    auto grow = [&](AviWriter* w) {
      // As if hours of pictures were coded already: the first coding step of the pass.
      if (grown || (w->phase != kAviCodeCensus && w->phase != kAviCodeRamp)) return;
      w->movi_size = kept;
      grown = true;
    };
    EXPECT_EQ(movie("long.avi", 0, 100, UINT64_MAX, grow), STATUS_DENIED);
    EXPECT_TRUE(grown);
    EXPECT_EQ(file_bytes(file("long.avi")).size(), 0u);
    EXPECT_NE(log.text().find("too long for an AVI file"), std::string::npos) << log.text();
  }
}

TEST_F(AviMovie, RefusalsAndAFailedWrite) {
  scene_fill(false);
  FileTransfer load = request(&kAviHandler, -1);
  load.flags &= ~kFileWrites;
  EXPECT_EQ(kAviHandler.create(&load), STATUS_DENIED);
  scene->flags |= kSceneLoading;
  FileTransfer busy = request(&kAviHandler, -1);
  EXPECT_EQ(kAviHandler.create(&busy), STATUS_REFUSED);
  scene->flags &= ~kSceneLoading;
  const int full = open("/dev/full", O_WRONLY);
  FileTransfer t = request(&kAviHandler, full);
  t.frame_size_word = kAviW << 16 | kAviH;
  ASSERT_EQ(kAviHandler.create(&t), STATUS_OK);
  Status status;
  while ((status = kAviHandler.run(&t)) == STATUS_CONTINUE) {
  }
  EXPECT_EQ(status, STATUS_IO);
  kAviHandler.destroy(&t);
  close(full);
  EXPECT_EQ(scene->handler_use_count, 0u);
}

}  // namespace
