// SWF files: tag headers, records, the queue with its temporary-file spill, PlaceObject2's
// choice of fields, and whole files checked by a tag walker written from the published format,
// by ffprobe and by ffmpeg's swf demuxer (JPEG bitmaps); then the coding of pictures as JPEG
// bitmaps or vector shapes, and the despeckle test.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "codecs/jpeg_handler.h"
#include "formats/swf_shape.h"
#include "formats/swf_writer.h"
#include "tests/formats/format_fixture.h"
#include "tests/formats/swf_walk.h"
#include "tests/support/image_tools.h"

namespace {

class Swf : public FormatTest {
 protected:
  void SetUp() override {
    FormatTest::SetUp();
    out_path = path("out.swf");
    fd = open(out_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0664);
    ASSERT_GE(fd, 0);
    swf_export_init(&s, fd, 320, 200, 25 * 256, 0xFFFFFFFFu);
  }
  void TearDown() override {
    if (jpeg_registered) class_unregister(&jpeg_record);
    swf_export_release(&s);
    if (fd >= 0) close(fd);
    FormatTest::TearDown();
  }
  void register_jpeg() {
    jpeg_record = ClassRecord{};
    ASSERT_EQ(file_handler_register(&jpeg_record, &kJpegHandler, "JPEG"), STATUS_OK);
    jpeg_registered = true;
  }
  // Header, then the queue, into the file; answers its bytes.
  std::vector<uint8_t> finish() {
    EXPECT_EQ(swf_end_queue(&s), STATUS_OK);
    EXPECT_EQ(swf_file_header_write(&s), STATUS_OK);
    Status status;
    while ((status = swf_flush_step(&s)) == STATUS_CONTINUE) {
    }
    EXPECT_EQ(status, STATUS_OK);
    close(fd);
    fd = -1;
    return read_all(out_path);
  }
  std::string walk() { return command_output(swf_walker() + " '" + out_path + "'"); }
  // One frame showing the character at depth 1, scaled to twips.
  void show(uint16_t character) {
    SwfDepthState depth{};
    const int32_t matrix[6] = {0, 0, 20 << 16, 20 << 16, 0, 0};
    ASSERT_EQ(swf_place_object(&s, &depth, 1, character, matrix, nullptr, 0), STATUS_OK);
    ASSERT_EQ(swf_show_frame(&s), STATUS_OK);
  }

  SwfExport s;
  int fd = -1;
  std::string out_path;
  ClassRecord jpeg_record{};
  bool jpeg_registered = false;
};

TEST_F(Swf, TagHeadersAreShortUpTo62BytesAndLongFrom63) {
  std::vector<uint8_t> body(63, 0xAB);
  ASSERT_EQ(swf_tag_queue(&s, 9, body.data(), 62 * 8), STATUS_OK);
  ASSERT_EQ(swf_tag_queue(&s, 9, body.data(), 63 * 8), STATUS_OK);
  ASSERT_EQ(swf_tag_queue(&s, 9, body.data(), 3), STATUS_OK);  // bits round up to a byte
  EXPECT_EQ(s.queued, 2u + 62 + 6 + 63 + 2 + 1);
  const std::vector<uint8_t> f = finish();
  const size_t at = f.size() - s.flushed;
  EXPECT_EQ(le16_read(&f[at]), 9 * 64 + 62);
  EXPECT_EQ(le16_read(&f[at + 64]), 9 * 64 + 63);
  EXPECT_EQ(le32_read(&f[at + 66]), 63u);
  EXPECT_EQ(le16_read(&f[at + 64 + 69]), 9 * 64 + 1);
}

TEST_F(Swf, RecordsUseTheSmallestSignedWidths) {
  uint8_t buffer[32] = {};
  const uint64_t end = swf_rect_write(buffer, 0, 6400, 0, 4000);
  EXPECT_EQ(buffer[8] >> 3, 14) << "6400 needs 14 bits with its sign";
  EXPECT_EQ(end, 64u + 5 + 4 * 14);
  const struct {
    std::vector<int32_t> values;
    int32_t width;
  } cases[] = {{{0, 0}, 0}, {{1}, 2}, {{-1}, 1}, {{-2}, 2}, {{255, -256}, 9}, {{6400}, 14}};
  for (const auto& c : cases) {
    EXPECT_EQ(swf_signed_width(c.values.data(), int32_t(c.values.size())), c.width);
  }
  // A matrix of identity scale and no rotation is the translation alone.
  uint8_t m[16] = {};
  const int32_t identity[6] = {0, 0, 0x10000, 0x10000, 0, 0};
  EXPECT_EQ(swf_matrix_write(m, identity, 0), 8u);
  EXPECT_EQ(m[0], 0);
}

// The bits of a record as a text of 0s and 1s, from the buffer's start to the position.
std::string bits_text(const uint8_t* buffer, uint64_t end) {
  std::string t;
  for (uint64_t i = 0; i < end; ++i) t += (buffer[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
  return t;
}

TEST_F(Swf, StraightEdgesTakeTheirKindsAndSmallestWidths) {
  // Edge and straight flags, NumBits (width - 2), then the general flag and both deltas, or the
  // vertical flag and the one delta.
  const struct {
    std::vector<int32_t> values;
    int32_t kind;
    const char* bits;
  } cases[] = {
      {{5}, kSwfEdgeHorizontal, "11" "0010" "00" "0101"},
      {{-3}, kSwfEdgeVertical, "11" "0001" "01" "101"},
      {{1}, kSwfEdgeHorizontal, "11" "0000" "00" "01"},  // at least 2 bits
      {{3, -4}, kSwfEdgeGeneral, "11" "0001" "1" "011" "100"},
  };
  for (const auto& c : cases) {
    uint8_t buffer[16] = {};
    const uint64_t end = swf_edge_write(buffer, c.values.data(), c.kind, 0);
    EXPECT_EQ(bits_text(buffer, end), c.bits) << c.kind;
  }
  // Written after other bits, the record or-s into the byte it starts in.
  uint8_t buffer[16] = {0xA0};
  const int32_t dx = 5;
  EXPECT_EQ(swf_edge_write(buffer, &dx, kSwfEdgeHorizontal, 3), 3u + 12);
  EXPECT_EQ(bits_text(buffer, 15), "101" "11" "0010" "00" "0101");
}

TEST_F(Swf, TheTemporaryFileIsMadeWithoutANameOrNotAtAll) {
  const std::string dir = testing::TempDir() + "tamlo_swf_temp_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  std::strcpy(s.temp_dir, dir.c_str());
  swf_temp_file_create(&s);
  EXPECT_GE(s.temp_fd, 0);
  EXPECT_TRUE(s.flags & kSwfTempFileHeld);
  EXPECT_FALSE(s.temp_failed);
  EXPECT_EQ(rmdir(dir.c_str()), 0) << "the file has no name in the folder";
  SwfExport missing;
  swf_export_init(&missing, -1, 320, 200, 25 * 256, 0);
  std::strcpy(missing.temp_dir, (dir + "/gone").c_str());
  swf_temp_file_create(&missing);
  EXPECT_LT(missing.temp_fd, 0);
  EXPECT_TRUE(missing.temp_failed) << "every tag stays in memory";
  EXPECT_FALSE(missing.flags & kSwfTempFileHeld);
  swf_export_release(&missing);
}

TEST_F(Swf, APlacementThatChangesNothingQueuesNothing) {
  SwfDepthState depth{};
  const int32_t matrix[6] = {100, 200, 20 << 16, 20 << 16, 0, 0};
  ASSERT_EQ(swf_place_object(&s, &depth, 3, 7, matrix, nullptr, 0), STATUS_OK);
  const uint32_t after_first = s.queued;
  EXPECT_GT(after_first, 0u);
  ASSERT_EQ(swf_place_object(&s, &depth, 3, 7, matrix, nullptr, 0), STATUS_OK);
  EXPECT_EQ(s.queued, after_first);
  const int32_t moved[6] = {120, 200, 20 << 16, 20 << 16, 0, 0};
  ASSERT_EQ(swf_place_object(&s, &depth, 3, 7, moved, nullptr, 0), STATUS_OK);
  EXPECT_GT(s.queued, after_first);
}

TEST_F(Swf, AOneFrameFileHasItsTagsInOrderAndItsLengthInTheHeader) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  ASSERT_EQ(swf_background_queue(&s), STATUS_OK);
  ASSERT_EQ(swf_picture_define(&s, nullptr, 0, 0, false), STATUS_OK);
  EXPECT_EQ(s.next_id, 2u);
  show(1);
  const std::vector<uint8_t> f = finish();
  EXPECT_EQ(std::string(f.begin(), f.begin() + 3), "FWS");
  EXPECT_EQ(f[3], 3);
  EXPECT_EQ(le32_read(&f[4]), f.size());
  const std::string walked = walk();
  EXPECT_NE(walked.find("\"errors\": []"), std::string::npos) << walked;
  EXPECT_NE(walked.find("\"sequence\": \"9,22,26,1,0\""), std::string::npos) << walked;
  EXPECT_NE(walked.find("\"rect\": [0, 6400, 0, 4000]"), std::string::npos) << walked;
  EXPECT_NE(walked.find("\"frames\": 1,"), std::string::npos) << walked;
  EXPECT_NE(walked.find("\"rate\": 6400"), std::string::npos) << walked;
}

TEST_F(Swf, TheFrameCountCountsEveryFrameShown) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  ASSERT_EQ(swf_picture_define(&s, nullptr, 0, 0, false), STATUS_OK);
  show(1);
  for (int i = 0; i < 25 + 2; ++i) ASSERT_EQ(swf_show_frame(&s), STATUS_OK);  // a clapper second
  finish();
  EXPECT_NE(walk().find("\"frames\": 28,"), std::string::npos);
}

// Bodies above 100 bytes go to the temporary file once the memory limit is passed; the file
// is unlinked from the start, and the output is the same as from memory.
TEST_F(Swf, SpilledTagsComeBackInQueueOrderAndLeaveNoFile) {
  const std::string dir = testing::TempDir() + "tamlo_swf_spill_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  auto files_in = [&] {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) n += e->d_name[0] != '.';
    if (d) closedir(d);
    return n;
  };
  auto build = [&](SwfExport* e) {
    for (int i = 0; i < 40; ++i) {
      std::vector<uint8_t> body(size_t(20 + i * 7), uint8_t(i));
      EXPECT_EQ(swf_tag_queue(e, uint16_t(9 + i % 3), body.data(), body.size() * 8), STATUS_OK);
    }
  };
  std::strcpy(s.temp_dir, dir.c_str());
  s.memory_limit = 300;
  build(&s);
  EXPECT_TRUE(s.flags & kSwfTempFileHeld);
  EXPECT_GE(s.temp_fd, 0);
  EXPECT_EQ(files_in(), 0) << "the temporary file has no name";
  const std::vector<uint8_t> spilled = finish();

  const std::string plain = path("plain.swf");
  SwfExport m;
  const int pfd = open(plain.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0664);
  swf_export_init(&m, pfd, 320, 200, 25 * 256, 0xFFFFFFFFu);
  build(&m);
  EXPECT_FALSE(m.flags & kSwfTempFileHeld);
  ASSERT_EQ(swf_end_queue(&m), STATUS_OK);
  ASSERT_EQ(swf_file_header_write(&m), STATUS_OK);
  while (swf_flush_step(&m) == STATUS_CONTINUE) {
  }
  swf_export_release(&m);
  close(pfd);
  EXPECT_EQ(spilled, read_all(plain));
  rmdir(dir.c_str());
}

// A picture with a gradient: opaque, and with a transparent hole.
std::vector<uint32_t> gradient(int32_t w, int32_t h, bool hole) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      px[size_t(y * w + x)] = 0xFF000000u | uint32_t(x * 255 / w) << 16 | uint32_t(y * 255 / h) << 8 | 0x40;
      if (hole && x > w / 3 && x < w / 2 && y > h / 3 && y < h / 2) px[size_t(y * w + x)] = 0x0000FFFF;
    }
  }
  return px;
}

TEST_F(Swf, AnOpaquePictureBecomesAJpegBitmapThatFfmpegExtracts) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  register_jpeg();
  s.quality = 128;
  const int32_t w = 320, h = 240;
  std::vector<uint32_t> px = gradient(w, h, false);
  const std::vector<uint32_t> source = px;
  ASSERT_EQ(swf_background_queue(&s), STATUS_OK);
  ASSERT_EQ(swf_picture_define(&s, px.data(), w, h, false), STATUS_OK);
  EXPECT_EQ(s.next_id, 3u);
  show(1);
  finish();
  const std::string walked = walk();
  EXPECT_NE(walked.find("\"errors\": []"), std::string::npos) << walked;
  EXPECT_NE(walked.find("\"sequence\": \"9,21,22,26,1,0\""), std::string::npos) << walked;
  EXPECT_NE(walked.find("\"code\": 21, \"length\""), std::string::npos);
  EXPECT_NE(walked.find("\"id\": 2, \"tables\": \"ffd8ffd9\", \"jpeg_start\": \"ffd8\""),
            std::string::npos) << walked;
  EXPECT_NE(walked.find("\"bitmap\": 2"), std::string::npos) << walked;
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string probe = command_output("ffprobe -v error -show_streams '" + out_path + "'");
  EXPECT_NE(probe.find("codec_name=mjpeg"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=25/1"), std::string::npos) << probe;
  const std::string raw = out_path + ".rgba";
  ASSERT_EQ(shell("ffmpeg -v error -y -i '" + out_path + "' -frames:v 1 -f rawvideo -pix_fmt rgba '" +
                  raw + "'"),
            0);
  const Rgba decoded = rgba_from_bytes(w, h, file_bytes(raw), 0);
  std::remove(raw.c_str());
  ASSERT_EQ(decoded.pixels.size(), source.size());
  double error = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      error += std::abs(int((source[i] >> shift) & 0xFF) - int((decoded.pixels[i] >> shift) & 0xFF));
    }
  }
  EXPECT_LT(error / double(source.size() * 3), 3.0) << "within JPEG tolerance";
}

// A noisy picture of many colours with a transparent hole: traced, never a JPEG.
std::vector<uint32_t> noisy(int32_t w, int32_t h) {
  std::vector<uint32_t> px = gradient(w, h, true);
  uint32_t seed = 5;
  for (uint32_t& p : px) {
    seed = seed * 1103515245 + 12345;
    if (p >> 24) p ^= (seed >> 16) & 0x1F1F1F;
  }
  return px;
}

TEST_F(Swf, APictureDefinedInStepsIsTheOneDefinedInOneGoWhateverItsBufferBecomes) {
  const int32_t w = 160, h = 120;
  const std::vector<uint32_t> picture = noisy(w, h);
  // In one go, into a file of its own.
  const std::string whole_path = path("whole.swf");
  const int whole_fd = open(whole_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0664);
  ASSERT_GE(whole_fd, 0);
  SwfExport whole;
  swf_export_init(&whole, whole_fd, 320, 200, 25 * 256, 0xFFFFFFFFu);
  whole.quality = 255;
  ASSERT_EQ(swf_picture_define(&whole, picture.data(), w, h, false), STATUS_OK);
  SwfDepthState depth{};
  const int32_t matrix[6] = {0, 0, 20 << 16, 20 << 16, 0, 0};
  ASSERT_EQ(swf_place_object(&whole, &depth, 1, 1, matrix, nullptr, 0), STATUS_OK);
  ASSERT_EQ(swf_show_frame(&whole), STATUS_OK);
  ASSERT_EQ(swf_end_queue(&whole), STATUS_OK);
  ASSERT_EQ(swf_file_header_write(&whole), STATUS_OK);
  while (swf_flush_step(&whole) == STATUS_CONTINUE) {
  }
  swf_export_release(&whole);
  close(whole_fd);

  // In steps, the caller's buffer scribbled over once the definition has started (the
  // compositor composes the next frame into it).
  s.quality = 255;
  std::vector<uint32_t> buffer = picture;
  ASSERT_EQ(swf_picture_start(&s, buffer.data(), w, h, false), STATUS_CONTINUE);
  std::fill(buffer.begin(), buffer.end(), 0xFF123456u);
  std::vector<int32_t> progress{swf_picture_progress(&s)};
  Status status;
  while ((status = swf_picture_step(&s)) == STATUS_CONTINUE) {
    progress.push_back(swf_picture_progress(&s));
  }
  ASSERT_EQ(status, STATUS_OK);
  EXPECT_EQ(swf_picture_progress(&s), 255);
  EXPECT_GT(progress.size(), 8u) << "the definition ran in one step";
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  show(1);
  EXPECT_EQ(finish(), read_all(whole_path));
}

TEST_F(Swf, ADefinitionGivenUpPartWayLeavesNothingQueued) {
  const int32_t w = 160, h = 120;
  const std::vector<uint32_t> picture = noisy(w, h);
  s.quality = 255;
  const uint32_t queued = s.queued;
  ASSERT_EQ(swf_picture_start(&s, picture.data(), w, h, false), STATUS_CONTINUE);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(swf_picture_step(&s), STATUS_CONTINUE);
  swf_picture_drop(&s);
  EXPECT_EQ(s.picture_work, nullptr);
  EXPECT_EQ(s.queued, queued);
  EXPECT_EQ(s.next_id, 1u);
  // A definition left under way goes with the export's release (the sanitizer sees no leak).
  ASSERT_EQ(swf_picture_start(&s, picture.data(), w, h, false), STATUS_CONTINUE);
  ASSERT_EQ(swf_picture_step(&s), STATUS_CONTINUE);
}

TEST_F(Swf, PicturesThatAreNotOpaqueOrFewColouredBecomeVectorShapes) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  register_jpeg();
  const int32_t w = 64, h = 48;
  // Transparent pixels: never a JPEG, at any quality.
  s.quality = 100;
  std::vector<uint32_t> holes = gradient(w, h, true);
  ASSERT_EQ(swf_picture_define(&s, holes.data(), w, h, false), STATUS_OK);
  // A few colours at a high quality: a shape without the clean-up.
  s.quality = 240;
  std::vector<uint32_t> flags(size_t(w) * h);
  for (int32_t i = 0; i < w * h; ++i) flags[size_t(i)] = (i % w) < w / 2 ? 0xFFFF0000u : 0xFF0000FFu;
  ASSERT_EQ(swf_picture_define(&s, flags.data(), w, h, false), STATUS_OK);
  EXPECT_EQ(s.next_id, 3u);
  show(1);
  finish();
  const std::string walked = walk();
  EXPECT_NE(walked.find("\"errors\": []"), std::string::npos) << walked;
  EXPECT_EQ(walked.find("\"code\": 21"), std::string::npos) << walked;
  EXPECT_NE(walked.find("\"sequence\": \"22,22,26,1,0\""), std::string::npos) << walked;
  EXPECT_NE(walked.find("\"solid\": [255, 0, 0]"), std::string::npos) << walked;
  EXPECT_NE(walked.find("\"solid\": [0, 0, 255]"), std::string::npos) << walked;
}

TEST_F(Swf, MoreThan254FillStylesUseTheCountEscape) {
  if (!python_present()) GTEST_SKIP() << "python missing";
  swf_segments_reuse(&s);
  SwfShape shape{nullptr, 1, kSwfDefineShape2};
  SwfSegment** link = &shape.paths;
  for (int32_t i = 1; i <= 300; ++i) {
    s.colour_table[(i - 1) % 256] = 0xFF000000u | uint32_t(i);
    SwfSegment* path = swf_segment_alloc(&s);
    ASSERT_NE(path, nullptr);
    path->fill = uint16_t(i > 256 ? 256 : i);
    path->x = i;
    SwfSegment* p = swf_segment_alloc(&s);
    ASSERT_NE(p, nullptr);
    p->x = p->cx = i;
    p->y = p->cy = 1;
    path->first_point = p;
    *link = path;
    link = &path->next;
  }
  ASSERT_EQ(swf_shape_write(&s, &shape, false), STATUS_OK);
  show(1);
  finish();
  const std::string walked = walk();
  EXPECT_NE(walked.find("\"errors\": []"), std::string::npos) << walked;
  EXPECT_NE(walked.find("\"largest_fill_used\": 256"), std::string::npos) << walked;
  EXPECT_NE(walked.find("\"fill_bits\": 9"), std::string::npos) << walked;
}

TEST_F(Swf, TheDespeckleTestKeepsOnlyColoursBetweenTheirNeighbours) {
  s.colour_table[0] = 0xFF000000u;  // 1 black
  s.colour_table[1] = 0xFFFFFFFFu;  // 2 white
  s.colour_table[2] = 0xFF808080u;  // 3 grey
  s.colour_table[3] = 0xFFFF0000u;  // 4 red
  s.colour_table[4] = 0x80808080u;  // 5 half-transparent grey
  s.colour_table[5] = 0xFF204080u;  // 6 blue ordered b > g > r
  const struct {
    uint32_t left, right, middle;
    int32_t answer;
  } cases[] = {
      {1, 2, 3, 0},        // grey between black and white: the left one
      {3, 2, 4, 2},        // red is not between grey and white
      {1, 2, 5, 2},        // nor is a translucent grey
      {0, 2, 5, 1},        // alpha between nothing and white: the right one
      {0, 6, 6, 1},
      {6, 0, 4, 41487},    // red is not ordered like the blue
  };
  for (const auto& c : cases) {
    EXPECT_EQ(swf_colour_between(&s, c.left, c.right, c.middle), c.answer)
        << c.left << " " << c.right << " " << c.middle;
  }
  // A grey speck between black and white goes; grey and red between unlike neighbours stay;
  // the last pixel meets nothing beyond the row and follows its neighbour.
  std::vector<uint32_t> row = {1, 1, 3, 2, 2, 3, 4, 2};
  swf_despeckle(&s, row.data(), 8, 1);
  EXPECT_EQ(row, (std::vector<uint32_t>{1, 1, 1, 2, 2, 3, 4, 4}));
}

TEST_F(Swf, TheEdgeCleanUpFilterTakesTheMajority) {
  const uint32_t a = 0xFF102030u, b = 0xFFF0E0D0u;
  // A lone pixel of b inside a: it takes a; a 2 x 2 block of b stays.
  std::vector<uint32_t> px(8 * 6, a);
  px[2 * 8 + 2] = b;
  for (int y : {2, 3}) {
    for (int x : {5, 6}) px[size_t(y * 8 + x)] = b;
  }
  ASSERT_EQ(swf_outline_trace(px.data(), 8, 6), STATUS_OK);
  EXPECT_EQ(px[2 * 8 + 2], a);
  EXPECT_EQ(px[2 * 8 + 5], b);
  EXPECT_EQ(px[3 * 8 + 6], b);
  // Smaller than 2 x 2: untouched.
  std::vector<uint32_t> line = {a, b, a};
  ASSERT_EQ(swf_outline_trace(line.data(), 3, 1), STATUS_OK);
  EXPECT_EQ(line[1], b);
}

}  // namespace
